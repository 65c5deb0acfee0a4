/*
 * Draws the line icons with QPainter into any box. Three of them are handed to the sidebar's
 * painter; the rest are stroked here with a shared pen, inside the box inset by a tenth on each
 * side. lineIcon renders an icon into a double-density pixmap, and IconView repaints one at its
 * own size, so the same drawing serves button icons and live widgets.
 */
#include "widgets/line_icons.h"

#include "widgets/sidebar_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

// A closed six-point zigzag in fractions of the box, filled by the caller to make a lightning
// bolt; the middle steps at 0.58 and 0.40 of the height give the bolt its offset.
QPainterPath boltPath(const QRectF &b)
{
    const qreal w = b.width(), h = b.height();
    QPainterPath path;
    path.moveTo(b.left() + w * 0.58, b.top());
    path.lineTo(b.left() + w * 0.12, b.top() + h * 0.58);
    path.lineTo(b.left() + w * 0.48, b.top() + h * 0.58);
    path.lineTo(b.left() + w * 0.40, b.bottom());
    path.lineTo(b.left() + w * 0.88, b.top() + h * 0.40);
    path.lineTo(b.left() + w * 0.52, b.top() + h * 0.40);
    path.closeSubpath();
    return path;
}

// A two-stroke tick across the box: from a tenth in at mid-height, down to 40% across near the
// bottom, then up to the top right.
void checkMark(QPainter &p, const QRectF &b)
{
    p.drawPolyline(QPolygonF{{b.left() + b.width() * 0.1, b.center().y()},
                             {b.left() + b.width() * 0.4, b.bottom() - b.height() * 0.15},
                             {b.right() - b.width() * 0.05, b.top() + b.height() * 0.15}});
}

// A letter "A" standing on the box's bottom, as tall as `scale` of the box.
void letterA(QPainter &p, const QRectF &b, qreal scale)
{
    // The letter is 0.8 times as wide as it is tall, and its bar sits 38% of the way up; in a 12
    // px box at scale 0.95 the letter is 11.4 px tall and 9.12 px wide.
    const qreal h = b.height() * scale, w = h * 0.8;
    const QPointF foot(b.center().x(), b.bottom());
    const QPointF top(foot.x(), foot.y() - h);
    p.drawPolyline(QPolygonF{{foot.x() - w / 2, foot.y()}, top, {foot.x() + w / 2, foot.y()}});
    p.drawLine(QPointF(foot.x() - w * 0.28, foot.y() - h * 0.38), QPointF(foot.x() + w * 0.28, foot.y() - h * 0.38));
}

void drawMark(QPainter &p, const QRectF &circle, const QString &mark)
{
    QFont font = p.font();
    // The glyph's pixel size is 70% of the circle, truncated: a 12.8 px circle gives an 8 px
    // glyph.
    font.setPixelSize(int(circle.height() * 0.7));
    font.setBold(true);
    p.setFont(font);
    p.drawText(circle, Qt::AlignCenter, mark);
}

} // namespace

void paintLineIcon(QPainter &p, LineIcon icon, const QRectF &box, const QColor &color)
{
    // These three are drawn entirely by the sidebar painter and return before anything below runs.
    switch (icon) {
    case LineIcon::Server:
        return paintSidebarIcon(p, SidebarIcon::Server, box, color);
    case LineIcon::Folder:
        return paintSidebarIcon(p, SidebarIcon::FolderOutline, box, color);
    case LineIcon::Plus:
        return paintSidebarIcon(p, SidebarIcon::Plus, box, color);
    default:
        break;
    }
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // The pen and the inset are shared by every case below: a 16 px box gives a 1.33 px stroke and
    // a 12.8 px drawing area after the 1.6 px inset.
    p.setPen(QPen(color, qMax(1.2, box.width() / 12.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    const QRectF b = box.adjusted(box.width() * 0.1, box.height() * 0.1, -box.width() * 0.1, -box.height() * 0.1);
    const QPointF c = b.center();
    const qreal w = b.width(), h = b.height();
    switch (icon) {
    case LineIcon::Terminal: {
        // The window is shortened by 8% at the top and bottom; inside it go a prompt chevron on
        // the left and a short cursor line from the centre rightwards.
        const QRectF window = b.adjusted(0, h * 0.08, 0, -h * 0.08);
        p.drawRoundedRect(window, w * 0.1, w * 0.1);
        p.drawPolyline(QPolygonF{{window.left() + w * 0.18, window.top() + h * 0.28},
                                 {window.left() + w * 0.36, window.center().y()},
                                 {window.left() + w * 0.18, window.bottom() - h * 0.28}});
        p.drawLine(QPointF(c.x(), window.bottom() - h * 0.26), QPointF(window.right() - w * 0.18, window.bottom() - h * 0.26));
        break;
    }
    case LineIcon::Bolt:
        // Filled with the stroke colour; save and restore keep this brush from leaking out to the
        // caller.
        p.setBrush(color);
        p.drawPath(boltPath(b));
        break;
    case LineIcon::Check:
        checkMark(p, b.adjusted(w * 0.05, h * 0.1, -w * 0.05, -h * 0.1));
        break;
    case LineIcon::CheckCircle:
        p.drawEllipse(b);
        checkMark(p, b.adjusted(w * 0.25, h * 0.3, -w * 0.22, -h * 0.3));
        break;
    case LineIcon::Hourglass: {
        // The walls start 18% of the width in from each side and the caps only 60% of that, so the
        // caps overhang the walls; the waist narrows to a tenth of the width.
        const qreal inset = w * 0.18;
        p.drawLine(QPointF(b.left() + inset * 0.6, b.top()), QPointF(b.right() - inset * 0.6, b.top()));
        p.drawLine(QPointF(b.left() + inset * 0.6, b.bottom()), QPointF(b.right() - inset * 0.6, b.bottom()));
        QPainterPath glass;
        glass.moveTo(b.left() + inset, b.top());
        glass.lineTo(b.right() - inset, b.top());
        glass.lineTo(c.x() + w * 0.05, c.y());
        glass.lineTo(b.right() - inset, b.bottom());
        glass.lineTo(b.left() + inset, b.bottom());
        glass.lineTo(c.x() - w * 0.05, c.y());
        glass.closeSubpath();
        p.drawPath(glass);
        break;
    }
    case LineIcon::Warning: {
        QPainterPath triangle;
        triangle.moveTo(c.x(), b.top());
        triangle.lineTo(b.right(), b.bottom());
        triangle.lineTo(b.left(), b.bottom());
        triangle.closeSubpath();
        p.drawPath(triangle);
        p.drawLine(QPointF(c.x(), b.top() + h * 0.38), QPointF(c.x(), b.top() + h * 0.68));
        // With a round cap, a single point draws as a dot one pen width across, which serves as
        // the mark under the bar.
        p.drawPoint(QPointF(c.x(), b.top() + h * 0.84));
        break;
    }
    case LineIcon::Info:
        p.drawEllipse(b);
        p.drawLine(QPointF(c.x(), c.y() - h * 0.02), QPointF(c.x(), c.y() + h * 0.26));
        p.drawPoint(QPointF(c.x(), c.y() - h * 0.22));
        break;
    case LineIcon::FolderOpen: {
        // The back is an open outline whose tab rises at 36% of the width; the front is a closed,
        // slanted panel drawn over its lower part, which gives the open look.
        QPainterPath back;
        back.moveTo(b.left(), b.bottom());
        back.lineTo(b.left(), b.top() + h * 0.08);
        back.lineTo(b.left() + w * 0.36, b.top() + h * 0.08);
        back.lineTo(b.left() + w * 0.46, b.top() + h * 0.2);
        back.lineTo(b.right() - w * 0.08, b.top() + h * 0.2);
        back.lineTo(b.right() - w * 0.08, b.top() + h * 0.38);
        p.drawPath(back);
        QPainterPath front;
        front.moveTo(b.left(), b.bottom());
        front.lineTo(b.left() + w * 0.16, b.top() + h * 0.38);
        front.lineTo(b.right(), b.top() + h * 0.38);
        front.lineTo(b.right() - w * 0.16, b.bottom());
        front.closeSubpath();
        p.drawPath(front);
        break;
    }
    case LineIcon::Copy: {
        // Two squares two-thirds of the width across, one at the top right and one at the bottom
        // left, overlap in the middle.
        const qreal side = w * 0.66;
        p.drawRoundedRect(QRectF(b.right() - side, b.top(), side, side), w * 0.1, w * 0.1);
        p.drawRoundedRect(QRectF(b.left(), b.bottom() - side, side, side), w * 0.1, w * 0.1);
        break;
    }
    case LineIcon::Help:
        p.drawEllipse(b);
        drawMark(p, b, QStringLiteral("?"));
        break;
    case LineIcon::Close: {
        const QRectF x = b.adjusted(w * 0.15, h * 0.15, -w * 0.15, -h * 0.15);
        p.drawLine(x.topLeft(), x.bottomRight());
        p.drawLine(x.topRight(), x.bottomLeft());
        break;
    }
    case LineIcon::TextSmaller:
        // The small letter stands 10% above the box's bottom at 55% of its height; the large one
        // stands 5% above it at 95%.
        letterA(p, b.adjusted(0, 0, 0, -h * 0.1), 0.55);
        break;
    case LineIcon::TextLarger:
        letterA(p, b.adjusted(0, 0, 0, -h * 0.05), 0.95);
        break;
    case LineIcon::SidePanelWindow:
        p.drawRoundedRect(b.adjusted(0, h * 0.1, 0, -h * 0.1), w * 0.1, w * 0.1);
        p.drawLine(QPointF(b.left() + w * 0.36, b.top() + h * 0.1), QPointF(b.left() + w * 0.36, b.bottom() - h * 0.1));
        break;
    case LineIcon::Tab: {
        QPainterPath tab;
        // A trapezoid for the tab, open at the bottom, set on a baseline that spans the whole
        // width.
        tab.moveTo(b.left(), b.bottom() - h * 0.15);
        tab.lineTo(b.left() + w * 0.12, b.top() + h * 0.25);
        tab.lineTo(b.left() + w * 0.55, b.top() + h * 0.25);
        tab.lineTo(b.left() + w * 0.67, b.bottom() - h * 0.15);
        p.drawPath(tab);
        p.drawLine(QPointF(b.left(), b.bottom() - h * 0.15), QPointF(b.right(), b.bottom() - h * 0.15));
        break;
    }
    case LineIcon::DownloadTray:
        p.drawLine(QPointF(c.x(), b.top()), QPointF(c.x(), b.top() + h * 0.6));
        p.drawPolyline(QPolygonF{{c.x() - w * 0.22, b.top() + h * 0.4}, {c.x(), b.top() + h * 0.62},
                                 {c.x() + w * 0.22, b.top() + h * 0.4}});
        p.drawPolyline(QPolygonF{{b.left(), b.top() + h * 0.62}, {b.left(), b.bottom()}, {b.right(), b.bottom()},
                                 {b.right(), b.top() + h * 0.62}});
        break;
    case LineIcon::Microphone: {
        const QRectF capsule(c.x() - w * 0.18, b.top(), w * 0.36, h * 0.6);
        p.drawRoundedRect(capsule, w * 0.18, w * 0.18);
        QPainterPath cup;
        cup.moveTo(c.x() - w * 0.34, b.top() + h * 0.42);
        cup.cubicTo(QPointF(c.x() - w * 0.34, b.top() + h * 0.9), QPointF(c.x() + w * 0.34, b.top() + h * 0.9),
                    QPointF(c.x() + w * 0.34, b.top() + h * 0.42));
        p.drawPath(cup);
        p.drawLine(QPointF(c.x(), b.top() + h * 0.78), QPointF(c.x(), b.bottom()));
        break;
    }
    case LineIcon::Bell: {
        QPainterPath bell;
        bell.moveTo(b.left() + w * 0.08, b.top() + h * 0.78);
        bell.lineTo(b.left() + w * 0.2, b.top() + h * 0.62);
        bell.lineTo(b.left() + w * 0.2, b.top() + h * 0.4);
        // A single cubic curve forms the dome; with its control points at 2% of the height, its
        // highest point falls at about 11.5%.
        bell.cubicTo(QPointF(b.left() + w * 0.2, b.top() + h * 0.02), QPointF(b.right() - w * 0.2, b.top() + h * 0.02),
                     QPointF(b.right() - w * 0.2, b.top() + h * 0.4));
        bell.lineTo(b.right() - w * 0.2, b.top() + h * 0.62);
        bell.lineTo(b.right() - w * 0.08, b.top() + h * 0.78);
        bell.closeSubpath();
        p.drawPath(bell);
        // The clapper is the lower half of a small circle: a start of 180° and a span of 180°, in
        // Qt's sixteenths of a degree.
        p.drawArc(QRectF(c.x() - w * 0.12, b.top() + h * 0.72, w * 0.24, h * 0.24), 180 * 16, 180 * 16);
        break;
    }
    case LineIcon::Keyboard: {
        const QRectF board = b.adjusted(0, h * 0.18, 0, -h * 0.18);
        p.drawRoundedRect(board, w * 0.08, w * 0.08);
        // Two rows of four dots at 20%, 40%, 60% and 80% across, then a space bar from 30% to 70%.
        for (int row = 0; row < 2; ++row)
            for (int key = 0; key < 4; ++key)
                p.drawPoint(QPointF(board.left() + board.width() * (0.2 + 0.2 * key),
                                    board.top() + board.height() * (0.3 + 0.22 * row)));
        p.drawLine(QPointF(board.left() + board.width() * 0.3, board.bottom() - board.height() * 0.22),
                   QPointF(board.right() - board.width() * 0.3, board.bottom() - board.height() * 0.22));
        break;
    }
    case LineIcon::Message: {
        QPainterPath bubble;
        const QRectF body = b.adjusted(0, h * 0.08, 0, -h * 0.24);
        bubble.addRoundedRect(body, w * 0.16, w * 0.16);
        QPainterPath tail;
        // The tail starts 1 px up inside the body, so the two shapes overlap and the union merges
        // them into one outline.
        tail.moveTo(body.left() + w * 0.22, body.bottom() - 1);
        tail.lineTo(body.left() + w * 0.16, b.bottom() - h * 0.04);
        tail.lineTo(body.left() + w * 0.44, body.bottom() - 1);
        p.drawPath(bubble.united(tail));
        for (int line = 0; line < 2; ++line) {
            const qreal y = body.top() + body.height() * (0.38 + 0.26 * line);
            // The second line is shorter by 16% of the width.
            p.drawLine(QPointF(body.left() + w * 0.22, y), QPointF(body.right() - w * (0.22 + 0.16 * line), y));
        }
        break;
    }
    case LineIcon::More:
        p.setBrush(color);
        p.setPen(Qt::NoPen);
        for (int i = -1; i <= 1; ++i)
            p.drawEllipse(QPointF(b.center().x(), b.center().y() + i * h * 0.34), w * 0.09, w * 0.09);
        break;
    default:
        break;
    }
    p.restore();
}

QIcon lineIcon(LineIcon icon, const QColor &color, int size)
{
    QPixmap pixmap(size * 2, size * 2);
    // The ratio is set before the painter opens, so drawing happens in logical units: a 16 px icon
    // is painted into a 16×16 box on a 32×32 pixmap.
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paintLineIcon(painter, icon, QRectF(0, 0, size, size), color);
    return QIcon(pixmap);
}

IconView::IconView(LineIcon icon, const QColor &color, int size, QWidget *parent)
    : QWidget(parent), _icon(icon), _color(color)
{
    setFixedSize(size, size);
    // The view ignores the mouse, so clicks reach whatever holds it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void IconView::setIcon(LineIcon icon, const QColor &color)
{
    _icon = icon;
    _color = color;
    update();
}

void IconView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintLineIcon(painter, _icon, QRectF(rect()), _color);
}
