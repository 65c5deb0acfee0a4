#pragma once
// Draws terminal lines. Each row is drawn once into an image of its own, kept while what the row
// shows (its cells, the text of cells with marks, the selected columns) stays the same: a repaint
// copies pixels, and when the screen scrolls, the rows that moved are found among those drawn
// lately, so only the rows that are new get drawn. A row where a few cells changed (an echo) is
// drawn again only around them, over a copy of its image. Drawing a row costs one glyph lookup
// per cell: characters the primary face lacks (CJK, most symbols) are shaped through the font's
// fallback once per character and then drawn as glyphs of the face that has them.

#include "terminal/core/terminal_emulator.h"
#include "terminal/view/terminal_palette.h"

#include <QFont>
#include <QGlyphRun>
#include <QRawFont>
#include <QRectF>
#include <QSize>
#include <QHash>
#include <QSet>
#include <QImage>
#include <QString>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <utility>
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
    // Rows start on whole pixels, so that a row's image fits wherever the row moves.
    qreal rowTop(int row) const { return std::round(_padding + row * _cellSize.height()); }

    void setRowCount(int rows);
    // The rows must be read again from the emulator before they are next painted.
    void invalidateAll();
    void invalidateRow(int row);
    // Forgets every row's image (the view is hidden).
    void releaseImages();

    // Cells either side of a change that are drawn again with it, for glyphs that reach into
    // their neighbours' cells.
    static constexpr int kOverhangCells = 2;
    // The columns [first, last) where the cells of emulator line `line` differ from those the
    // image of viewport row `row` shows, when drawing that row again would change its image only
    // there and `kOverhangCells` around; none when it would be drawn whole (no image yet, another
    // selection, combining marks).
    std::optional<std::pair<int, int>> changedColumns(const TerminalEmulator &emulator, int row, int line,
                                                      int selectedFirst, int selectedLast);
    // A paint begins: characters met for the first time are shaped within this paint's budget,
    // or all of them when `whole`.
    void beginPaint(bool whole = false);
    // The viewport rows painted without some of their characters (the budget ran out), to be
    // painted again at the next frame.
    std::vector<int> takeUnfinishedRows();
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
    // A character drawn from a fallback face: which face (an index into _fallbackFaces), which
    // glyph, and where in its cells (centred as text would be).
    struct FallbackGlyph {
        int face = -1; // -1: drawn as text (several glyphs, or too wide for its cells)
        quint32 glyph = 0;
        qreal offset = 0;
    };
    struct Run {
        int face; // a Variant for the primary faces, kFallbackFace + index for fallback faces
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
    // What a row is drawn from.
    struct RowCache {
        std::vector<Fill> backgrounds;
        std::vector<Run> runs;
        std::vector<Single> singles;
        std::vector<Fill> decorations;
    };
    // A row as drawn, and what it was drawn from.
    struct RowImage {
        std::vector<TerminalCell> cells;
        QString marks; // the text of the cells that carry combining marks, in order
        int selectedFirst = 0;
        int selectedLast = 0;
        size_t hash = 0;
        QImage pixels;
        bool unfinished = false; // drawn without characters still to be shaped: never reused
        bool shows(const RowImage &other) const;
        bool drawnAt(QSize size, qreal pixelRatio) const
        {
            return pixels.size() == size && pixels.devicePixelRatio() == pixelRatio;
        }
    };
    struct RowSlot {
        std::shared_ptr<const RowImage> image;
        int line = 0;
        bool valid = false;
    };
    struct CellColors {
        QColor fg;
        QColor bg;
    };

    static std::pair<int, int> _selectedOrNone(int selectedFirst, int selectedLast);
    // What viewport row showing emulator line `line` with the `selected` columns must look like.
    static RowImage _wantedRow(const TerminalEmulator &emulator, int line, std::pair<int, int> selected);
    // `shown`: the image the row showed until now, drawn again in part when only a few cells changed.
    std::shared_ptr<const RowImage> _imageFor(const TerminalEmulator &emulator, int line, std::pair<int, int> selected,
                                              QSize size, qreal pixelRatio, const RowImage *shown);
    // The cells [first, last) that differ between two drawings of a row, when the change can be
    // drawn over `shown` in part.
    static std::optional<std::pair<int, int>> changedCells(const RowImage &shown, const RowImage &wanted);
    QImage _drawRow(const RowImage &row, const TerminalEmulator &emulator, int line, QSize size, qreal pixelRatio);
    // `previous` with the cells [first, last) of `row` drawn again (and kOverhangCells around).
    QImage _redrawColumns(const QImage &previous, const RowImage &row, const TerminalEmulator &emulator, int line,
                          std::pair<int, int> columns);
    // Backgrounds and lines of every cell, characters of the cells in `inkedColumns` only.
    // Keeps the pixels of a row image that is forgotten, for the next one drawn.
    void _keepPixels(std::shared_ptr<const RowImage> forgotten);
    // An image of `size` whose pixels are to be drawn over.
    QImage _blankImage(QSize size, qreal pixelRatio);
    void _paintCells(QPainter &painter, const RowImage &row, const TerminalEmulator &emulator, int line, qreal height,
                     std::pair<int, int> inkedColumns = {0, std::numeric_limits<int>::max()});
    void _buildRow(RowCache &cache, const TerminalEmulator &emulator, int line, const std::vector<TerminalCell> &cells,
                   std::pair<int, int> inkedColumns = {0, std::numeric_limits<int>::max()});
    CellColors _colorsOf(const TerminalCell &cell) const;
    quint32 _glyphFor(int variant, char32_t ch);
    quint32 _lookUpGlyph(int variant, char32_t ch) const;
    // None when the character is new and this paint's shaping budget is spent.
    const FallbackGlyph *_fallbackGlyphFor(int variant, char32_t ch, int span);
    FallbackGlyph _shapeFallback(int variant, char32_t ch, int span);
    bool _noFaceHas(int variant, char32_t ch) const;
    FallbackGlyph _missingGlyph(int variant, int span) const;
    const QRawFont &_faceOf(int face) const;
    Run &_runFor(std::vector<Run> &runs, int face, const QColor &color);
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
    static constexpr int kFallbackFace = 4;
    QHash<quint64, FallbackGlyph> _fallbackGlyphs; // by variant, span and character
    QHash<quint64, quint32> _primaryGlyphs;        // by variant and character, beyond ASCII
    QSet<quint64> _scriptsWithoutFace;             // by variant and script
    static constexpr qint64 kShapingBudgetNs = 8'000'000;
    bool _wholePaint = false;
    int _shapedThisPaint = 0;
    qint64 _shapingSpentNs = 0;
    bool _rowUnfinished = false;
    std::vector<int> _rowsLeftUnfinished;
    std::vector<QRawFont> _fallbackFaces;
    std::vector<RowSlot> _rows;
    // Images of rows no longer shown, newest last: a row that scrolls back in is found here.
    std::vector<std::shared_ptr<const RowImage>> _recent;
    std::vector<TerminalCell> _cells; // scratch
    QImage _spare; // the pixels of a forgotten row image, held by nothing else
};
