/*
 * Draws box-drawing, arc, diagonal and block-element characters as filled rectangles and painter
 * paths sized to the cell, instead of font glyphs. The caller asks isDrawnAsGeometry whether a
 * code point takes this path, then calls drawGeometryChar. That function snaps the stroke width
 * once and dispatches: line characters are looked up by armsFor and drawn by drawArms, and the
 * other ranges go to drawArc, drawDiagonal or drawBlock. No state is shared between calls.
 */
#include "terminal/view/box_drawing.h"

#include <QPainter>
#include <QPainterPath>
#include <array>
#include <cmath>

namespace {

// Weight of each arm leaving the centre of the cell: 0 none, 1 light, 2 heavy, 3 double.
struct Arms {
    // Each field holds 0 to 3, with the meanings listed above.
    uint8_t up, right, down, left;
};

// U+2500..U+254B, one entry per character, in code point order (from the Unicode names).
constexpr std::array<Arms, 0x4C> kLines{{
    {0, 1, 0, 1}, {0, 2, 0, 2}, {1, 0, 1, 0}, {2, 0, 2, 0}, // ─ ━ │ ┃
    {0, 1, 0, 1}, {0, 2, 0, 2}, {1, 0, 1, 0}, {2, 0, 2, 0}, // dashed, drawn solid
    {0, 1, 0, 1}, {0, 2, 0, 2}, {1, 0, 1, 0}, {2, 0, 2, 0}, // dashed, drawn solid
    {0, 1, 1, 0}, {0, 2, 1, 0}, {0, 1, 2, 0}, {0, 2, 2, 0}, // ┌ ┍ ┎ ┏
    {0, 0, 1, 1}, {0, 0, 1, 2}, {0, 0, 2, 1}, {0, 0, 2, 2}, // ┐ ┑ ┒ ┓
    {1, 1, 0, 0}, {1, 2, 0, 0}, {2, 1, 0, 0}, {2, 2, 0, 0}, // └ ┕ ┖ ┗
    {1, 0, 0, 1}, {1, 0, 0, 2}, {2, 0, 0, 1}, {2, 0, 0, 2}, // ┘ ┙ ┚ ┛
    {1, 1, 1, 0}, {1, 2, 1, 0}, {2, 1, 1, 0}, {1, 1, 2, 0}, // ├ ┝ ┞ ┟
    {2, 1, 2, 0}, {2, 2, 1, 0}, {1, 2, 2, 0}, {2, 2, 2, 0}, // ┠ ┡ ┢ ┣
    {1, 0, 1, 1}, {1, 0, 1, 2}, {2, 0, 1, 1}, {1, 0, 2, 1}, // ┤ ┥ ┦ ┧
    {2, 0, 2, 1}, {2, 0, 1, 2}, {1, 0, 2, 2}, {2, 0, 2, 2}, // ┨ ┩ ┪ ┫
    {0, 1, 1, 1}, {0, 1, 1, 2}, {0, 2, 1, 1}, {0, 2, 1, 2}, // ┬ ┭ ┮ ┯
    {0, 1, 2, 1}, {0, 1, 2, 2}, {0, 2, 2, 1}, {0, 2, 2, 2}, // ┰ ┱ ┲ ┳
    {1, 1, 0, 1}, {1, 1, 0, 2}, {1, 2, 0, 1}, {1, 2, 0, 2}, // ┴ ┵ ┶ ┷
    {2, 1, 0, 1}, {2, 1, 0, 2}, {2, 2, 0, 1}, {2, 2, 0, 2}, // ┸ ┹ ┺ ┻
    {1, 1, 1, 1}, {1, 1, 1, 2}, {1, 2, 1, 1}, {1, 2, 1, 2}, // ┼ ┽ ┾ ┿
    {2, 1, 1, 1}, {1, 1, 2, 1}, {2, 1, 2, 1}, {2, 1, 1, 2}, // ╀ ╁ ╂ ╃
    {2, 2, 1, 1}, {1, 1, 2, 2}, {1, 2, 2, 1}, {2, 2, 1, 2}, // ╄ ╅ ╆ ╇
    {1, 2, 2, 2}, {2, 1, 2, 2}, {2, 2, 2, 1}, {2, 2, 2, 2}, // ╈ ╉ ╊ ╋
}};

// U+2550..U+256C.
constexpr std::array<Arms, 0x1D> kDoubles{{
    {0, 3, 0, 3}, {3, 0, 3, 0},                             // ═ ║
    {0, 3, 1, 0}, {0, 1, 3, 0}, {0, 3, 3, 0},               // ╒ ╓ ╔
    {0, 0, 1, 3}, {0, 0, 3, 1}, {0, 0, 3, 3},               // ╕ ╖ ╗
    {1, 3, 0, 0}, {3, 1, 0, 0}, {3, 3, 0, 0},               // ╘ ╙ ╚
    {1, 0, 0, 3}, {3, 0, 0, 1}, {3, 0, 0, 3},               // ╛ ╜ ╝
    {1, 3, 1, 0}, {3, 1, 3, 0}, {3, 3, 3, 0},               // ╞ ╟ ╠
    {1, 0, 1, 3}, {3, 0, 3, 1}, {3, 0, 3, 3},               // ╡ ╢ ╣
    {0, 3, 1, 3}, {0, 1, 3, 1}, {0, 3, 3, 3},               // ╤ ╥ ╦
    {1, 3, 0, 3}, {3, 1, 0, 1}, {3, 3, 0, 3},               // ╧ ╨ ╩
    {1, 3, 1, 3}, {3, 1, 3, 1}, {3, 3, 3, 3},               // ╪ ╫ ╬
}};

// U+2574..U+257F: half lines.
constexpr std::array<Arms, 12> kHalves{{
    {0, 0, 0, 1}, {1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0},
    {0, 0, 0, 2}, {2, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 2, 0},
    {0, 2, 0, 1}, {1, 0, 2, 0}, {0, 1, 0, 2}, {2, 0, 1, 0},
}};

// The three ranges do not overlap, so each code point matches at most one table, indexed by its
// offset. For example, U+253C ┼ gives kLines[0x3C] = {1, 1, 1, 1}. Arcs, diagonals, blocks and
// U+254C..U+254F return false.
bool armsFor(char32_t ch, Arms &arms)
{
    if (ch >= 0x2500 && ch <= 0x254B) {
        arms = kLines[ch - 0x2500];
        return true;
    }
    if (ch >= 0x2550 && ch <= 0x256C) {
        arms = kDoubles[ch - 0x2550];
        return true;
    }
    if (ch >= 0x2574 && ch <= 0x257F) {
        arms = kHalves[ch - 0x2574];
        return true;
    }
    return false;
}

// Snaps a length to whole device-independent pixels so that strokes stay crisp.
qreal snapped(qreal v) { return std::max<qreal>(1, std::round(v)); }

// With light 1, heavy is 2, gap is 1 and a double arm spans 2 * 1 + 1 = 3. The centre is floored
// to a whole pixel so that arms from neighbouring cells line up.
void drawArms(QPainter &p, const Arms &a, const QRectF &r, const QColor &c, qreal light)
{
    const qreal heavy = snapped(light * 2);
    const qreal gap = snapped(light); // distance from the centre to each stroke of a double line
    const qreal cx = std::floor(r.center().x());
    const qreal cy = std::floor(r.center().y());
    auto width = [&](uint8_t w) -> qreal { return w == 0 ? 0 : w == 1 ? light : w == 2 ? heavy : 2 * gap + light; };
    // Extent of the crossing strokes, so that an arm reaches exactly to the far side of them.
    const qreal wV = std::max(width(a.up), width(a.down));
    const qreal wH = std::max(width(a.left), width(a.right));
    // A bar of width w starts floor(w / 2) before its axis. With w = 3 about cy, it covers cy - 1
    // to cy + 2.
    auto hbar = [&](qreal x0, qreal x1, qreal y, qreal w) {
        p.fillRect(QRectF(QPointF(x0, y - std::floor(w / 2)), QSizeF(x1 - x0, w)), c);
    };
    auto vbar = [&](qreal y0, qreal y1, qreal x, qreal w) {
        p.fillRect(QRectF(QPointF(x - std::floor(w / 2), y0), QSizeF(w, y1 - y0)), c);
    };
    // Splits the wider of the crossing width and the arm's own width into a part before the centre
    // (lowHalf) and a part after it (highHalf). For a light left arm crossing a heavy vertical, m
    // = 2, so the arm ends at cx + 1, the right edge of the heavy bar.
    auto lowHalf = [](qreal w, qreal own) { return std::floor(std::max(w, own) / 2); };
    auto highHalf = [](qreal w, qreal own) { const qreal m = std::max(w, own); return m - std::floor(m / 2); };
    // Light and heavy arms are drawn first. Double arms (3) are skipped here and drawn as two
    // strokes below.
    if (a.left == 1 || a.left == 2)
        hbar(r.left(), cx + highHalf(wV, width(a.left)), cy, width(a.left));
    if (a.right == 1 || a.right == 2)
        hbar(cx - lowHalf(wV, width(a.right)), r.right(), cy, width(a.right));
    if (a.up == 1 || a.up == 2)
        vbar(r.top(), cy + highHalf(wH, width(a.up)), cx, width(a.up));
    if (a.down == 1 || a.down == 2)
        vbar(cy - lowHalf(wH, width(a.down)), r.bottom(), cx, width(a.down));
    // Double arms: two strokes; where a perpendicular arm leaves on a side, that side's stroke
    // stops at the inner corner instead of crossing it.
    const qreal outer = gap + light; // from the centre to the far edge of a double line
    if (a.left == 3) {
        // With gap 1 and light 1, the upper stroke ends at cx when an up arm exists and at cx + 2
        // otherwise.
        hbar(r.left(), cx + (a.up ? -gap + light : outer), cy - gap, light);
        hbar(r.left(), cx + (a.down ? -gap + light : outer), cy + gap, light);
    }
    if (a.right == 3) {
        // For ╔ the upper stroke starts at cx - 1, the outer corner, and the lower one at cx + 1,
        // the inner corner. The down arm's strokes below start at cy - 1 and cy + 1 to match.
        hbar(cx + (a.up ? gap : -gap), r.right(), cy - gap, light);
        hbar(cx + (a.down ? gap : -gap), r.right(), cy + gap, light);
    }
    if (a.up == 3) {
        vbar(r.top(), cy + (a.left ? -gap + light : outer), cx - gap, light);
        vbar(r.top(), cy + (a.right ? -gap + light : outer), cx + gap, light);
    }
    if (a.down == 3) {
        vbar(cy + (a.left ? gap : -gap), r.bottom(), cx - gap, light);
        vbar(cy + (a.right ? gap : -gap), r.bottom(), cx + gap, light);
    }
}

void drawArc(QPainter &p, char32_t ch, const QRectF &r, const QColor &c, qreal light)
{
    // light is already a whole number here. An odd width adds half a pixel so the antialiased pen
    // fills whole pixels. For example, light 1 and light 3 shift by 0.5, and light 2 does not
    // shift.
    const qreal cx = std::floor(r.center().x()) + std::fmod(light, 2) / 2;
    const qreal cy = std::floor(r.center().y()) + std::fmod(light, 2) / 2;
    // Half the shorter side, so the curve fits inside the cell in both directions.
    const qreal radius = std::min(r.width(), r.height()) / 2;
    QPainterPath path;
    // Each arc joins the middle of two edges, rounding the corner between them.
    switch (ch) {
    case 0x256D: // ╭ down and right
        path.moveTo(cx, r.bottom());
        path.lineTo(cx, cy + radius);
        path.quadTo(cx, cy, cx + radius, cy);
        path.lineTo(r.right(), cy);
        break;
    case 0x256E: // ╮ down and left
        path.moveTo(cx, r.bottom());
        path.lineTo(cx, cy + radius);
        path.quadTo(cx, cy, cx - radius, cy);
        path.lineTo(r.left(), cy);
        break;
    case 0x256F: // ╯ up and left
        path.moveTo(cx, r.top());
        path.lineTo(cx, cy - radius);
        path.quadTo(cx, cy, cx - radius, cy);
        path.lineTo(r.left(), cy);
        break;
    // The dispatcher only passes U+256D..U+2570, so this case is ╰ (U+2570).
    default: // ╰ up and right
        path.moveTo(cx, r.top());
        path.lineTo(cx, cy - radius);
        path.quadTo(cx, cy, cx + radius, cy);
        path.lineTo(r.right(), cy);
        break;
    }
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    // A flat cap keeps the stroke ends at the cell edges instead of running past them.
    p.setPen(QPen(c, light, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
    p.restore();
}

void drawDiagonal(QPainter &p, char32_t ch, const QRectF &r, const QColor &c, qreal light)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(c, light));
    // U+2571 runs from the upper right to the lower left, U+2572 from the upper left to the lower
    // right, and U+2573 draws both.
    if (ch == 0x2571 || ch == 0x2573)
        p.drawLine(QPointF(r.right(), r.top()), QPointF(r.left(), r.bottom()));
    if (ch == 0x2572 || ch == 0x2573)
        p.drawLine(QPointF(r.left(), r.top()), QPointF(r.right(), r.bottom()));
    p.restore();
}

// U+2580..U+259F.
void drawBlock(QPainter &p, char32_t ch, const QRectF &r, const QColor &c)
{
    const qreal w = r.width(), h = r.height();
    // Takes fractions of the cell (0 to 1) for the left, top, right and bottom edges.
    auto part = [&](qreal x0, qreal y0, qreal x1, qreal y1) {
        p.fillRect(QRectF(r.left() + x0 * w, r.top() + y0 * h, (x1 - x0) * w, (y1 - y0) * h), c);
    };
    if (ch == 0x2580)
        return part(0, 0, 1, 0.5);
    // The fill height is (ch - 0x2580) eighths. For example, U+2584 fills the lower half and
    // U+2588 the whole cell.
    if (ch >= 0x2581 && ch <= 0x2588)
        return part(0, 1 - (ch - 0x2580) / 8.0, 1, 1); // lower eighths up to the full block
    // The fill width is (0x2590 - ch) eighths. For example, U+258C fills the left half and U+258F
    // one eighth.
    if (ch >= 0x2589 && ch <= 0x258F)
        return part(0, 0, (0x2590 - ch) / 8.0, 1); // left seven eighths down to one eighth
    if (ch == 0x2590)
        return part(0.5, 0, 1, 1);
    if (ch >= 0x2591 && ch <= 0x2593) { // light, medium and dark shade
        QColor shade = c;
        // The shades use 1/4, 2/4 and 3/4 of the colour's own alpha for U+2591, U+2592 and U+2593.
        shade.setAlphaF(c.alphaF() * (ch - 0x2590) / 4.0);
        p.fillRect(r, shade);
        return;
    }
    if (ch == 0x2594)
        return part(0, 0, 1, 1 / 8.0);
    if (ch == 0x2595)
        return part(7 / 8.0, 0, 1, 1);
    // Quadrants: upper-left, upper-right, lower-left, lower-right bits.
    static constexpr uint8_t kQuadrants[] = {4, 8, 1, 1 | 4 | 8, 1 | 8, 1 | 2 | 4, 1 | 2 | 8, 2, 2 | 4, 2 | 4 | 8};
    if (ch >= 0x2596 && ch <= 0x259F) {
        // The bits are 1 upper-left, 2 upper-right, 4 lower-left and 8 lower-right. For example,
        // U+2596 gives 4, a lower-left quadrant only.
        const uint8_t q = kQuadrants[ch - 0x2596];
        if (q & 1) part(0, 0, 0.5, 0.5);
        if (q & 2) part(0.5, 0, 1, 0.5);
        if (q & 4) part(0, 0.5, 0.5, 1);
        if (q & 8) part(0.5, 0.5, 1, 1);
    }
}

} // namespace

bool isDrawnAsGeometry(char32_t ch)
{
    // U+254C..U+254F are outside both ranges, so they are left to the font. Every accepted code
    // point has a drawer in drawGeometryChar.
    return (ch >= 0x2500 && ch <= 0x254B) || (ch >= 0x2550 && ch <= 0x259F);
}

void drawGeometryChar(QPainter &painter, char32_t ch, const QRectF &cell, const QColor &color, qreal lightWidth)
{
    // Snapped once, so every helper receives a whole width of at least 1 pixel.
    const qreal light = snapped(lightWidth);
    Arms arms{};
    if (armsFor(ch, arms))
        return drawArms(painter, arms, cell, color, light);
    if (ch >= 0x256D && ch <= 0x2570)
        return drawArc(painter, ch, cell, color, light);
    if (ch >= 0x2571 && ch <= 0x2573)
        return drawDiagonal(painter, ch, cell, color, light);
    // A code point outside all ranges falls through and draws nothing.
    if (ch >= 0x2580 && ch <= 0x259F)
        drawBlock(painter, ch, cell, color);
}
