#include "terminal/view/terminal_renderer.h"

#include "terminal/core/emoji_sequences.h"
#include "terminal/view/box_drawing.h"

#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <tuple>
#include <type_traits>

// Rows are compared and hashed as bytes.
static_assert(std::has_unique_object_representations_v<TerminalCell>);

namespace {
QColor mixed(const QColor &a, const QColor &b, qreal t)
{
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t));
}
} // namespace

TerminalRenderer::TerminalRenderer()
{
    setFont(QFont(QStringLiteral("monospace")), _cellSize);
}

void TerminalRenderer::setFont(const QFont &font, QSizeF cellSize)
{
    _cellSize = cellSize;
    for (int v = 0; v < 4; ++v) {
        QFont f = font;
        f.setBold(v & Bold);
        f.setItalic(v & Italic);
        f.setKerning(false);
        FontVariant &variant = _variants[size_t(v)];
        variant.font = f;
        variant.raw = QRawFont::fromFont(f);
        for (char16_t c = 0; c < 128; ++c) {
            const QChar ch(c);
            int count = 1;
            quint32 glyph = 0;
            if (c >= 0x20 && variant.raw.isValid() && variant.raw.glyphIndexesForChars(&ch, 1, &glyph, &count))
                variant.asciiGlyphs[c] = glyph;
            else
                variant.asciiGlyphs[c] = 0;
        }
    }
    const QFontMetricsF metrics(font);
    // The extra line height is shared equally above and below the text.
    _baseline = std::round((_cellSize.height() - (metrics.ascent() + metrics.descent())) / 2 + metrics.ascent());
    _lineWidth = std::max<qreal>(1, std::round(metrics.lineWidth()));
    _underlineOffset = std::max<qreal>(1, std::round(metrics.underlinePos()));
    _strikeOffset = std::round(metrics.strikeOutPos());
    _fallbackGlyphs.clear();
    _fallbackFaces.clear();
    _primaryGlyphs.clear();
    _scriptsWithoutFace.clear();
    releaseImages();
}

void TerminalRenderer::setPalette(const TerminalPalette &palette)
{
    _palette = palette;
    releaseImages();
}

void TerminalRenderer::setPadding(qreal padding)
{
    _padding = padding;
    releaseImages();
}

QRectF TerminalRenderer::cellRect(int column, int row, int span) const
{
    return QRectF(_padding + column * _cellSize.width(), rowTop(row), span * _cellSize.width(), _cellSize.height());
}

void TerminalRenderer::setRowCount(int rows)
{
    _rows.resize(size_t(std::max(rows, 0)));
    invalidateAll();
}

void TerminalRenderer::invalidateAll()
{
    for (RowSlot &row : _rows)
        row.valid = false;
}

void TerminalRenderer::invalidateRow(int row)
{
    if (row >= 0 && row < int(_rows.size()))
        _rows[size_t(row)].valid = false;
}

void TerminalRenderer::releaseImages()
{
    for (RowSlot &row : _rows)
        row = RowSlot{};
    _recent.clear();
    _spare = QImage();
}

int TerminalRenderer::_variantOf(uint16_t attrs)
{
    return (attrs & CellAttr::Bold ? Bold : 0) | (attrs & CellAttr::Italic ? Italic : 0);
}

TerminalRenderer::CellColors TerminalRenderer::_colorsOf(const TerminalCell &cell) const
{
    CellColors c{_palette.resolve(cell.fg, true), _palette.resolve(cell.bg, false)};
    if (cell.attrs & CellAttr::Inverse)
        std::swap(c.fg, c.bg);
    if (cell.attrs & CellAttr::Dim)
        c.fg = mixed(c.fg, c.bg, 0.5);
    return c;
}

quint32 TerminalRenderer::_glyphFor(int variant, char32_t ch)
{
    FontVariant &v = _variants[size_t(variant)];
    if (ch < 128)
        return v.asciiGlyphs[ch];
    if (ch > 0xFFFF || !v.raw.isValid())
        return 0;
    // Looked up once per character: the face's character map and advances cost more than the
    // drawing of the glyph.
    const quint64 key = quint64(ch) | quint64(variant) << 32;
    auto found = _primaryGlyphs.constFind(key);
    if (found == _primaryGlyphs.constEnd())
        found = _primaryGlyphs.insert(key, _lookUpGlyph(variant, ch));
    return *found;
}

quint32 TerminalRenderer::_lookUpGlyph(int variant, char32_t ch) const
{
    const FontVariant &v = _variants[size_t(variant)];
    const QChar c{char16_t(ch)};
    quint32 glyph = 0;
    int count = 1;
    if (!v.raw.glyphIndexesForChars(&c, 1, &glyph, &count) || !glyph)
        return 0;
    // Some monospace faces draw a few symbols (double arrows, some dingbats) two cells wide;
    // those go through the path that fits a glyph into its cell.
    const QList<QPointF> advances = v.raw.advancesForGlyphIndexes(QList<quint32>{glyph});
    if (!advances.isEmpty() && advances.front().x() > _cellSize.width() * 1.1)
        return 0;
    return glyph;
}

void TerminalRenderer::beginPaint(bool whole)
{
    _wholePaint = whole;
    _shapingSpentNs = 0;
    _shapedThisPaint = 0;
    _rowsLeftUnfinished.clear();
}

std::vector<int> TerminalRenderer::takeUnfinishedRows()
{
    return std::exchange(_rowsLeftUnfinished, {});
}

const TerminalRenderer::FallbackGlyph *TerminalRenderer::_fallbackGlyphFor(int variant, char32_t ch, int span)
{
    const quint64 key = quint64(ch) | quint64(variant) << 32 | quint64(span) << 40;
    auto found = _fallbackGlyphs.constFind(key);
    if (found == _fallbackGlyphs.constEnd()) {
        // Finding the face of a character no face seen so far has goes through the system's
        // font fallback, up to milliseconds per character: a screen of new characters (binary
        // output) would hold the window for a second. Past the budget (one character at least
        // is shaped per paint), the character waits for the next frame.
        if (!_wholePaint && _shapedThisPaint > 0 && _shapingSpentNs >= kShapingBudgetNs) {
            _rowUnfinished = true;
            return nullptr;
        }
        QElapsedTimer clock;
        clock.start();
        found = _fallbackGlyphs.insert(key, _shapeFallback(variant, ch, span));
        _shapingSpentNs += clock.nsecsElapsed();
        ++_shapedThisPaint;
    }
    return &*found;
}

namespace {
bool drawnByNoFace(char32_t ch)
{
    // Emoji newer than Qt's Unicode tables may already be in the emoji face: their blocks are
    // left to the fallback.
    const bool emojiBlocks = ch >= 0x1f000 && ch <= 0x1faff;
    const QChar::Category category = QChar::category(ch);
    return (category == QChar::Other_NotAssigned && !emojiBlocks) || category == QChar::Other_PrivateUse
        || category == QChar::Other_Surrogate;
}
} // namespace

bool TerminalRenderer::_noFaceHas(int variant, char32_t ch) const
{
    // No face draws what Unicode has not assigned, nor private or surrogate code points; and a
    // script none of the system's faces had for an earlier character (binary output meets
    // hundreds of those) is only looked for in the faces met since.
    if (drawnByNoFace(ch))
        return true;
    const QChar::Script script = QChar::script(ch);
    if (script <= QChar::Script_Common || !_scriptsWithoutFace.contains(quint64(script) | quint64(variant) << 32))
        return false;
    if (_variants[size_t(variant)].raw.supportsCharacter(ch))
        return false;
    return std::none_of(_fallbackFaces.begin(), _fallbackFaces.end(),
                        [ch](const QRawFont &face) { return face.supportsCharacter(ch); });
}

TerminalRenderer::FallbackGlyph TerminalRenderer::_missingGlyph(int variant, int span) const
{
    // What drawing such a character as text shows: the primary face's missing-glyph box.
    const QList<QPointF> advances = _variants[size_t(variant)].raw.advancesForGlyphIndexes(QList<quint32>{0});
    const qreal advance = advances.isEmpty() ? 0 : advances.front().x();
    return {variant, 0, std::max<qreal>(0, (span * _cellSize.width() - advance) / 2)};
}

TerminalRenderer::FallbackGlyph TerminalRenderer::_shapeFallback(int variant, char32_t ch, int span)
{
    if (_noFaceHas(variant, ch))
        return _missingGlyph(variant, span);
    // Shaped as drawing the character as text would shape it, so that the glyph and the face
    // are the same; what does not come out as one glyph stays text.
    const QFont &font = _variants[size_t(variant)].font;
    const QString text = QString::fromUcs4(&ch, 1);
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    if (runs.size() != 1 || runs.front().glyphIndexes().size() != 1)
        return {};
    if (runs.front().glyphIndexes().front() == 0 && QChar::script(ch) > QChar::Script_Common)
        _scriptsWithoutFace.insert(quint64(QChar::script(ch)) | quint64(variant) << 32);
    const qreal advance = QFontMetricsF(font).horizontalAdvance(text);
    const qreal width = span * _cellSize.width();
    if (advance > width * 1.05)
        return {}; // narrowed to fit when drawn as text
    const QRawFont face = runs.front().rawFont();
    auto known = std::find(_fallbackFaces.begin(), _fallbackFaces.end(), face);
    if (known == _fallbackFaces.end())
        known = _fallbackFaces.insert(known, face);
    return {kFallbackFace + int(known - _fallbackFaces.begin()), runs.front().glyphIndexes().front(),
            std::max<qreal>(0, (width - advance) / 2) + runs.front().positions().front().x()};
}

const QRawFont &TerminalRenderer::_faceOf(int face) const
{
    return face < kFallbackFace ? _variants[size_t(face)].raw : _fallbackFaces[size_t(face - kFallbackFace)];
}

TerminalRenderer::Run &TerminalRenderer::_runFor(std::vector<Run> &runs, int face, const QColor &color)
{
    for (Run &run : runs)
        if (run.face == face && run.color == color)
            return run;
    runs.push_back(Run{face, color, {}, {}, {}});
    return runs.back();
}

void TerminalRenderer::_addDecorations(RowCache &cache, const TerminalCell &cell, const QRectF &rect, const QColor &color)
{
    const qreal underlineY = _baseline + _underlineOffset;
    if (cell.attrs & (CellAttr::Underline | CellAttr::CurlyUnderline | CellAttr::DoubleUnderline))
        cache.decorations.push_back({QRectF(rect.left(), underlineY, rect.width(), _lineWidth), color});
    if (cell.attrs & CellAttr::DoubleUnderline)
        cache.decorations.push_back({QRectF(rect.left(), underlineY + 2 * _lineWidth, rect.width(), _lineWidth), color});
    if (cell.attrs & CellAttr::Strike)
        cache.decorations.push_back({QRectF(rect.left(), _baseline - _strikeOffset, rect.width(), _lineWidth), color});
}

void TerminalRenderer::_buildRow(RowCache &cache, const TerminalEmulator &emulator, int line,
                                 const std::vector<TerminalCell> &cells, std::pair<int, int> inkedColumns)
{
    const qreal w = _cellSize.width();
    const auto inked = [&](int col) { return col >= inkedColumns.first && col < inkedColumns.second; };
    int joinedUntil = 0; // cells drawn by an emoji sequence that starts before them
    for (int col = 0; col < int(cells.size()); ++col) {
        const TerminalCell &cell = cells[size_t(col)];
        if (cell.ch == TerminalCell::kWideContinuation)
            continue;
        const int span = cell.width == 2 ? 2 : 1;
        const QRectF rect(_padding + col * w, 0, span * w, _cellSize.height());
        const CellColors colors = _colorsOf(cell);
        if (colors.bg != _palette.background) {
            Fill *last = cache.backgrounds.empty() ? nullptr : &cache.backgrounds.back();
            if (last && last->color == colors.bg && qFuzzyCompare(last->rect.right(), rect.left()))
                last->rect.setRight(rect.right());
            else
                cache.backgrounds.push_back({rect, colors.bg});
        }
        if (cell.attrs & CellAttr::Hidden)
            continue;
        _addDecorations(cache, cell, rect, colors.fg);
        if (cell.ch == 0 || cell.ch == U' ' || col < joinedUntil)
            continue;
        const int variant = _variantOf(cell.attrs);
        if (terminal::mayStartEmojiSequence(cell)) {
            if (const auto sequence = terminal::emojiSequenceAt(emulator, line, cells, col)) {
                const QRectF area(rect.left(), 0, 2 * w, _cellSize.height());
                if (inked(col))
                    cache.singles.push_back({area, sequence->text, colors.fg, variant, 0, true});
                joinedUntil = col + sequence->cellCount;
                continue;
            }
        }
        if (!inked(col))
            continue;
        if (isDrawnAsGeometry(cell.ch)) {
            cache.singles.push_back({rect, {}, colors.fg, variant, cell.ch});
            continue;
        }
        const quint32 glyph = (span == 1 && !cell.combining) ? _glyphFor(variant, cell.ch) : 0;
        if (glyph) {
            Run &run = _runFor(cache.runs, variant, colors.fg);
            run.glyphs.push_back(glyph);
            run.positions.push_back(QPointF(rect.left(), 0));
            continue;
        }
        // Code points past the emoji's start that Unicode has not assigned (binary output is full
        // of them) are missing glyphs, not emoji to fit through the text path.
        const bool emoji = cell.ch >= 0x1f000 && !drawnByNoFace(cell.ch);
        if (!cell.combining && !emoji) {
            const FallbackGlyph *fallback = _fallbackGlyphFor(variant, cell.ch, span);
            if (!fallback)
                continue;
            if (fallback->face >= 0) {
                Run &run = _runFor(cache.runs, fallback->face, colors.fg);
                run.glyphs.push_back(fallback->glyph);
                run.positions.push_back(QPointF(rect.left() + fallback->offset, 0));
                continue;
            }
        }
        const QString text = cell.combining ? emulator.cellText(line, col) : QString::fromUcs4(&cell.ch, 1);
        cache.singles.push_back({rect, text, colors.fg, variant, 0, emoji});
    }
    for (Run &run : cache.runs) {
        run.prepared.setRawFont(_faceOf(run.face));
        run.prepared.setGlyphIndexes(run.glyphs);
        run.prepared.setPositions(run.positions);
    }
}

void TerminalRenderer::_drawSingle(QPainter &painter, const Single &single, qreal top, const QColor *override)
{
    const QColor &color = override ? *override : single.color;
    const QRectF rect = single.rect.translated(0, top);
    if (single.geometry) {
        drawGeometryChar(painter, single.geometry, rect, color, _lineWidth);
        return;
    }
    const QFont &font = _variants[size_t(single.variant)].font;
    painter.setFont(font);
    painter.setPen(color);
    if (single.emoji) {
        // Sized to its cells whatever the emoji font's own size, keeping its proportions.
        const QRectF ink = QFontMetricsF(font).tightBoundingRect(single.text);
        if (ink.width() > 0 && ink.height() > 0) {
            const qreal scale = std::min({rect.width() / ink.width(), rect.height() / ink.height(), 1.0});
            painter.save();
            painter.translate(rect.center());
            painter.scale(scale, scale);
            painter.drawText(-ink.center(), single.text);
            painter.restore();
            return;
        }
    }
    const qreal advance = QFontMetricsF(font).horizontalAdvance(single.text);
    const QPointF origin(rect.left() + std::max<qreal>(0, (rect.width() - advance) / 2), top + _baseline);
    if (advance > rect.width() * 1.05 && advance > 0) {
        // A fallback glyph wider than its cells (some symbols and emoji) is narrowed to fit
        // rather than spilling over its neighbours.
        painter.save();
        painter.translate(rect.left(), top + _baseline);
        painter.scale(rect.width() / advance, 1);
        painter.drawText(QPointF(0, 0), single.text);
        painter.restore();
        return;
    }
    painter.drawText(origin, single.text);
}

bool TerminalRenderer::RowImage::shows(const RowImage &other) const
{
    return hash == other.hash && selectedFirst == other.selectedFirst && selectedLast == other.selectedLast
        && cells.size() == other.cells.size()
        && std::memcmp(cells.data(), other.cells.data(), cells.size() * sizeof(TerminalCell)) == 0
        && marks == other.marks;
}

std::pair<int, int> TerminalRenderer::_selectedOrNone(int selectedFirst, int selectedLast)
{
    // No selection, however the caller said it.
    return selectedFirst < selectedLast ? std::pair{selectedFirst, selectedLast} : std::pair{0, 0};
}

TerminalRenderer::RowImage TerminalRenderer::_wantedRow(const TerminalEmulator &emulator, int line,
                                                        std::pair<int, int> selected)
{
    RowImage wanted;
    emulator.lineCells(line, wanted.cells);
    for (int col = 0; col < int(wanted.cells.size()); ++col) {
        if (wanted.cells[size_t(col)].combining)
            wanted.marks += emulator.cellText(line, col) + QChar(0);
    }
    std::tie(wanted.selectedFirst, wanted.selectedLast) = selected;
    wanted.hash = qHashBits(wanted.cells.data(), wanted.cells.size() * sizeof(TerminalCell),
                            qHashMulti(0, wanted.marks, wanted.selectedFirst, wanted.selectedLast));
    return wanted;
}

std::shared_ptr<const TerminalRenderer::RowImage> TerminalRenderer::_imageFor(const TerminalEmulator &emulator, int line,
                                                                              std::pair<int, int> selected,
                                                                              QSize size, qreal pixelRatio,
                                                                              const RowImage *shown)
{
    RowImage wanted = _wantedRow(emulator, line, selected);
    const auto fits = [&](const std::shared_ptr<const RowImage> &image) {
        return image && !image->unfinished && image->drawnAt(size, pixelRatio) && image->shows(wanted);
    };
    for (const RowSlot &slot : _rows)
        if (fits(slot.image))
            return slot.image;
    for (auto it = _recent.rbegin(); it != _recent.rend(); ++it)
        if (fits(*it))
            return *it;
    const std::optional<std::pair<int, int>> changed
        = shown && shown->drawnAt(size, pixelRatio) ? changedCells(*shown, wanted) : std::nullopt;
    // Past half the row, drawing it whole costs no more than copying it and drawing the change.
    _rowUnfinished = false;
    if (changed && changed->second - changed->first <= int(wanted.cells.size()) / 2)
        wanted.pixels = _redrawColumns(shown->pixels, wanted, emulator, line, *changed);
    else
        wanted.pixels = _drawRow(wanted, emulator, line, size, pixelRatio);
    wanted.unfinished = _rowUnfinished;
    return std::make_shared<const RowImage>(std::move(wanted));
}

std::optional<std::pair<int, int>> TerminalRenderer::changedColumns(const TerminalEmulator &emulator, int row, int line,
                                                                    int selectedFirst, int selectedLast)
{
    if (row < 0 || row >= int(_rows.size()) || !_rows[size_t(row)].image)
        return std::nullopt;
    return changedCells(*_rows[size_t(row)].image,
                        _wantedRow(emulator, line, _selectedOrNone(selectedFirst, selectedLast)));
}

std::optional<std::pair<int, int>> TerminalRenderer::changedCells(const RowImage &shown, const RowImage &wanted)
{
    if (shown.unfinished || shown.cells.size() != wanted.cells.size() || shown.selectedFirst != wanted.selectedFirst
        || shown.selectedLast != wanted.selectedLast || !shown.marks.isEmpty() || !wanted.marks.isEmpty())
        return std::nullopt; // the marks' text lives outside the cells
    const auto same = [](const TerminalCell &a, const TerminalCell &b) {
        return std::memcmp(&a, &b, sizeof(TerminalCell)) == 0;
    };
    const std::vector<TerminalCell> &was = shown.cells;
    const std::vector<TerminalCell> &is = wanted.cells;
    int first = 0;
    int last = int(is.size());
    while (first < last && same(was[size_t(first)], is[size_t(first)]))
        ++first;
    while (last > first && same(was[size_t(last - 1)], is[size_t(last - 1)]))
        --last;
    return std::pair{first, last};
}

QImage TerminalRenderer::_drawRow(const RowImage &row, const TerminalEmulator &emulator, int line, QSize size,
                                  qreal pixelRatio)
{
    QImage image = _blankImage(size, pixelRatio);
    image.fill(_palette.background);
    QPainter painter(&image);
    _paintCells(painter, row, emulator, line, size.height() / pixelRatio);
    return image;
}

void TerminalRenderer::_keepPixels(std::shared_ptr<const RowImage> forgotten)
{
    // Only pixels no one else holds, so that drawing into them copies nothing.
    if (forgotten.use_count() == 1 && forgotten->pixels.isDetached())
        _spare = forgotten->pixels;
}

QImage TerminalRenderer::_blankImage(QSize size, qreal pixelRatio)
{
    // Reusing a forgotten row's pixels spares the allocation, and the page faults of memory the
    // allocator had given back, on every row drawn while text comes in.
    QImage image = std::exchange(_spare, QImage());
    if (image.size() != size || image.format() != QImage::Format_RGB32)
        image = QImage(size, QImage::Format_RGB32);
    image.setDevicePixelRatio(pixelRatio);
    return image;
}

QImage TerminalRenderer::_redrawColumns(const QImage &previous, const RowImage &row, const TerminalEmulator &emulator,
                                        int line, std::pair<int, int> columns)
{
    QImage image = _blankImage(previous.size(), previous.devicePixelRatio());
    std::memcpy(image.bits(), previous.constBits(), size_t(previous.sizeInBytes()));
    QPainter painter(&image);
    const int count = int(row.cells.size());
    const int first = std::max(0, columns.first - kOverhangCells);
    const int last = std::min(count, columns.second + kOverhangCells);
    const qreal pixelRatio = image.devicePixelRatio();
    const qreal height = image.height() / pixelRatio;
    // The row's edges (the padding) go with its first and last cells.
    const qreal left = first == 0 ? 0 : cellRect(first, 0).left();
    const qreal right = last == count ? image.width() / pixelRatio : cellRect(last, 0).left();
    const QRect area = QRectF(left, 0, right - left, height).toAlignedRect();
    painter.setClipRect(area);
    painter.fillRect(area, _palette.background);
    // The row is drawn again through the clip, with the characters of the cells around the area
    // that may reach into it, so that it comes out as in a whole drawing.
    _paintCells(painter, row, emulator, line, height,
                {columns.first - 2 * kOverhangCells, columns.second + 2 * kOverhangCells});
    return image;
}

void TerminalRenderer::_paintCells(QPainter &painter, const RowImage &row, const TerminalEmulator &emulator, int line,
                                   qreal height, std::pair<int, int> inkedColumns)
{
    RowCache cache;
    _buildRow(cache, emulator, line, row.cells, inkedColumns);
    // Backgrounds fill the image's height: a row whose top was rounded down meets the next row.
    for (const Fill &bg : cache.backgrounds)
        painter.fillRect(QRectF(bg.rect.left(), 0, bg.rect.width(), height), bg.color);
    if (row.selectedFirst < row.selectedLast) {
        const QRectF cells = cellRect(row.selectedFirst, 0, row.selectedLast - row.selectedFirst);
        painter.fillRect(QRectF(cells.left(), 0, cells.width(), height), _palette.selection);
    }
    for (const Run &run : cache.runs) {
        painter.setPen(run.color);
        painter.drawGlyphRun(QPointF(0, _baseline), run.prepared);
    }
    for (const Single &single : cache.singles)
        _drawSingle(painter, single, 0);
    for (const Fill &deco : cache.decorations)
        painter.fillRect(deco.rect, deco.color);
}

void TerminalRenderer::paintRow(QPainter &painter, const TerminalEmulator &emulator, int row, int line,
                                int selectedFirst, int selectedLast)
{
    if (row < 0 || row >= int(_rows.size()))
        return;
    RowSlot &slot = _rows[size_t(row)];
    const qreal pixelRatio = painter.device()->devicePixelRatio();
    // As wide as the widget, and as tall as the tallest of the rows (whose tops are rounded).
    const QSize size(int(std::ceil(painter.device()->width() * pixelRatio)),
                     int(std::ceil(std::ceil(_cellSize.height()) * pixelRatio)));
    const std::pair<int, int> selected = _selectedOrNone(selectedFirst, selectedLast);
    const RowImage *shown = slot.image.get();
    if (!slot.valid || slot.line != line || !shown || shown->selectedFirst != selected.first
        || shown->selectedLast != selected.second || !shown->drawnAt(size, pixelRatio)) {
        std::shared_ptr<const RowImage> image = _imageFor(emulator, line, selected, size, pixelRatio, shown);
        if (slot.image && slot.image != image && !slot.image->unfinished) {
            _recent.push_back(std::move(slot.image));
            // Enough to find the rows of a screen scrolled back by half its height.
            if (_recent.size() > _rows.size() / 2 + 1) {
                _keepPixels(std::move(_recent.front()));
                _recent.erase(_recent.begin());
            }
        }
        slot = RowSlot{std::move(image), line, true};
    }
    if (slot.image->unfinished) {
        // Drawn again, with the characters it still lacks, at the next frame.
        slot.valid = false;
        _rowsLeftUnfinished.push_back(row);
    }
    painter.drawImage(QPointF(0, rowTop(row)), slot.image->pixels);
}

void TerminalRenderer::paintCursor(QPainter &painter, const TerminalEmulator &emulator, int row, int line, int column,
                                   bool focused)
{
    emulator.lineCells(line, _cells);
    if (column < 0 || column >= int(_cells.size()))
        return;
    const TerminalCell &cell = _cells[size_t(column)];
    const int span = cell.width == 2 ? 2 : 1;
    const QRectF rect = cellRect(column, row, span);
    if (!focused) {
        painter.save();
        painter.setPen(QPen(_palette.cursor, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(rect.adjusted(0.5, 0.5, -0.5, -0.5));
        painter.restore();
        return;
    }
    painter.fillRect(rect, _palette.cursor);
    if (cell.ch == 0 || cell.ch == U' ' || cell.ch == TerminalCell::kWideContinuation || (cell.attrs & CellAttr::Hidden))
        return;
    // The character stays readable on the block, in the background colour.
    const int variant = _variantOf(cell.attrs);
    const QColor ink = _palette.background;
    const QString text = cell.combining ? emulator.cellText(line, column) : QString::fromUcs4(&cell.ch, 1);
    Single single{QRectF(rect.left(), 0, rect.width(), rect.height()), text, ink, variant,
                  isDrawnAsGeometry(cell.ch) ? cell.ch : 0};
    _drawSingle(painter, single, rect.top(), &ink);
}

void TerminalRenderer::paintUnderline(QPainter &painter, int row, int firstColumn, int lastColumn, const QColor &color)
{
    if (lastColumn <= firstColumn)
        return;
    const QRectF cells = cellRect(firstColumn, row, lastColumn - firstColumn);
    painter.fillRect(QRectF(cells.left(), cells.top() + _baseline + _underlineOffset, cells.width(), _lineWidth), color);
}

void TerminalRenderer::paintPreedit(QPainter &painter, int row, int column, const QString &text)
{
    if (text.isEmpty())
        return;
    const QFont &font = _variants[Regular].font;
    const qreal advance = QFontMetricsF(font).horizontalAdvance(text);
    const QRectF cells = cellRect(column, row);
    const QRectF area(cells.left(), cells.top(), std::max(advance, cells.width()), cells.height());
    painter.fillRect(area, _palette.background);
    painter.setFont(font);
    painter.setPen(_palette.foreground);
    painter.drawText(QPointF(area.left(), area.top() + _baseline), text);
    painter.fillRect(QRectF(area.left(), area.top() + _baseline + _underlineOffset, advance, _lineWidth), _palette.foreground);
}
