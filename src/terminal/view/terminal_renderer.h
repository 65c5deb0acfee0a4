#pragma once
// Draws terminal lines. Each visible row keeps what it needs to be drawn again (background
// rectangles, glyph runs of the primary font, the few cells that need a fallback font or are
// drawn as geometry, decorations), rebuilt only when the row changes: a full repaint of an
// unchanged screen reshapes nothing, and a changed row costs one glyph lookup per cell.

#include "terminal/core/terminal_emulator.h"
#include "terminal/view/terminal_palette.h"

#include <QFont>
#include <QGlyphRun>
#include <QRawFont>
#include <QRectF>
#include <QString>
#include <array>
#include <vector>

class QPainter;

class TerminalRenderer {
public:
    TerminalRenderer();

    void setFont(const QFont &font, QSizeF cellSize);
    void setPalette(const TerminalPalette &palette);
    void setPadding(qreal padding);

    const QFont &font() const { return _variants[0].font; }
    const TerminalPalette &palette() const { return _palette; }
    QSizeF cellSize() const { return _cellSize; }
    qreal padding() const { return _padding; }

    // Logical rectangle of `span` cells from (column, row) of the viewport.
    QRectF cellRect(int column, int row, int span = 1) const;
    qreal rowTop(int row) const { return _padding + row * _cellSize.height(); }

    void setRowCount(int rows);
    void invalidateAll();
    void invalidateRow(int row);

    // Paints viewport row `row`, which shows emulator line `line`. `selected` gives the
    // selected columns of that row, [first, last), or first >= last for none.
    void paintRow(QPainter &painter, const TerminalEmulator &emulator, int row, int line,
                  int selectedFirst, int selectedLast);
    // A block cursor over `span` cells: filled with the cell's character in the background
    // colour when focused, an outline otherwise.
    void paintCursor(QPainter &painter, const TerminalEmulator &emulator, int row, int line, int column,
                     bool focused);
    // A line under the given cells, in the foreground colour (the link under the pointer).
    void paintUnderline(QPainter &painter, int row, int firstColumn, int lastColumn, const QColor &color);
    // Text being composed by an input method, drawn at the cursor.
    void paintPreedit(QPainter &painter, int row, int column, const QString &text);

private:
    enum Variant { Regular = 0, Bold = 1, Italic = 2, BoldItalic = 3 };
    struct FontVariant {
        QFont font;         // with the fallback families
        QRawFont raw;       // the primary face, for direct glyph lookups
        std::array<quint32, 128> asciiGlyphs{};
    };
    struct Fill {
        QRectF rect;
        QColor color;
    };
    struct Run {
        int variant;
        QColor color;
        QVector<quint32> glyphs;
        QVector<QPointF> positions;
        QGlyphRun prepared; // made once the row is complete
    };
    struct Single {
        QRectF rect; // relative to the row's top
        QString text;
        QColor color;
        int variant;
        char32_t geometry; // non-zero: drawn as lines and blocks
        bool emoji = false; // scaled as a whole to fit its cells, centred
    };
    struct RowCache {
        bool valid = false;
        int line = 0;
        std::vector<Fill> backgrounds;
        std::vector<Run> runs;
        std::vector<Single> singles;
        std::vector<Fill> decorations;
    };
    struct CellColors {
        QColor fg;
        QColor bg;
    };

    void _buildRow(RowCache &cache, const TerminalEmulator &emulator, int line);
    CellColors _colorsOf(const TerminalCell &cell) const;
    quint32 _glyphFor(int variant, char32_t ch);
    Run &_runFor(std::vector<Run> &runs, int variant, const QColor &color);
    void _addDecorations(RowCache &cache, const TerminalCell &cell, const QRectF &rect, const QColor &color);
    void _drawSingle(QPainter &painter, const Single &single, qreal top, const QColor *override = nullptr);
    static int _variantOf(uint16_t attrs);

    TerminalPalette _palette = TerminalPalette::standard();
    std::array<FontVariant, 4> _variants;
    QSizeF _cellSize{8, 16};
    qreal _padding = 0;
    qreal _baseline = 12;
    qreal _underlineOffset = 2;
    qreal _strikeOffset = 4;
    qreal _lineWidth = 1;
    std::vector<RowCache> _rows;
    std::vector<TerminalCell> _cells; // scratch
};
