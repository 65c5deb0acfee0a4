/*
 * Keeps the screen as one flat array of 16-byte cells plus per-row information: an extent, a
 * wrapped flag, and the row's combining marks stored beside the cells by column. Scrolling
 * permutes only the row map in rotate, while resize builds new arrays and resets the map to
 * identity. Erasing with a default blank relies on the extent: it fills only the cells before it
 * and pulls the extent back. Moving or cutting cells keeps a wide character's two halves together
 * by blanking any half left alone, and drops or carries the marks of the cells involved.
 */
#include "terminal/core/screen_grid.h"

#include <algorithm>
#include <cstring>

namespace terminal {

static_assert(sizeof(TerminalCell) == 16, "cells are kept at 16 bytes");

ScreenGrid::ScreenGrid(int columns, int rows, const TerminalCell &blank)
    : m_columns(columns), m_rows(rows), m_cells(size_t(columns) * size_t(rows), blank),
      m_rowMap(size_t(rows)), m_info(size_t(rows))
{
    for (int i = 0; i < rows; ++i)
        m_rowMap[size_t(i)] = i;
}

namespace {
// Only a blank like this lets clearing and erasing stop at the row's extent and move it back; any
// other blank is written across the row and widens the extent.
bool isDefault(const TerminalCell &c)
{
    return c.ch == 0 && c.fg.packed == 0 && c.bg.packed == 0 && c.attrs == 0 && c.width == 1 && c.combining == 0;
}
} // namespace

void ScreenGrid::clearRow(int r, const TerminalCell &blank)
{
    TerminalCell *cells = row(r);
    RowInfo &ri = info(r);
    if (isDefault(blank)) {
        // The min guards against an extent wider than the current column count.
        std::fill(cells, cells + std::min<int>(ri.extent, m_columns), blank);
        ri.extent = 0;
    } else {
        std::fill(cells, cells + m_columns, blank);
        ri.extent = uint16_t(m_columns);
    }
    ri.wrapped = false;
    ri.marks.clear();
}

void ScreenGrid::clearAll(const TerminalCell &blank)
{
    for (int r = 0; r < m_rows; ++r)
        clearRow(r, blank);
}

void ScreenGrid::erase(int r, int c0, int c1, const TerminalCell &blank)
{
    c0 = std::max(c0, 0);
    c1 = std::min(c1, m_columns);
    if (c0 >= c1)
        return;
    TerminalCell *cells = row(r);
    // Widens the range to whole wide characters. Example: erasing 3 to 5 when column 3 is a
    // continuation starts at 2; when column 5 is a continuation, the end moves to 6 so its first
    // half at 4 goes with it.
    if (c0 > 0 && cells[c0].ch == TerminalCell::kWideContinuation)
        --c0;
    if (c1 < m_columns && cells[c1].ch == TerminalCell::kWideContinuation)
        ++c1;
    RowInfo &rowInfo = info(r);
    if (!isDefault(blank)) {
        rowInfo.extent = uint16_t(std::max<int>(rowInfo.extent, c1));
    } else if (c0 >= rowInfo.extent) {
        return; // already blank
    } else if (c1 >= rowInfo.extent) {
        const int end = rowInfo.extent;
        rowInfo.extent = uint16_t(c0);
        c1 = end;
    }
    std::fill(cells + c0, cells + c1, blank);
    if (c0 == 0 && c1 == m_columns) {
        RowInfo &ri = info(r);
        ri.wrapped = false;
        ri.marks.clear();
    } else {
        dropMarks(r, c0, c1);
    }
}

void ScreenGrid::rotate(int top, int bottom, int n)
{
    // Example with top 0, bottom 5 and n 2: the map 0 1 2 3 4 becomes 2 3 4 0 1, so rows move up
    // and the first two come round at the bottom. A negative n moves rows down the same way.
    if (n > 0)
        std::rotate(m_rowMap.begin() + top, m_rowMap.begin() + top + n, m_rowMap.begin() + bottom);
    else if (n < 0)
        std::rotate(m_rowMap.begin() + top, m_rowMap.begin() + bottom + n, m_rowMap.begin() + bottom);
}

void ScreenGrid::moveRect(int destRow, int destCol, int srcRow, int srcCol, int height, int width)
{
    if (height <= 0 || width <= 0)
        return;
    // Marks travel with their cells; gather them first since the copy may overlap.
    struct Moved {
        int row;
        int col;
        std::u32string marks;
    };
    std::vector<Moved> moved;
    for (int i = 0; i < height; ++i) {
        const RowInfo &ri = info(srcRow + i);
        for (const CombiningMarks &m : ri.marks)
            if (m.column >= srcCol && m.column < srcCol + width)
                moved.push_back({destRow + i, destCol + (m.column - srcCol), m.marks});
    }
    // Moving down copies the bottom row first, so overlapping source rows are read before they are
    // overwritten; memmove covers overlap within a row.
    const bool downward = destRow > srcRow;
    for (int k = 0; k < height; ++k) {
        const int i = downward ? height - 1 - k : k;
        std::memmove(static_cast<void *>(row(destRow + i) + destCol), row(srcRow + i) + srcCol,
                     size_t(width) * sizeof(TerminalCell));
    }
    for (int i = 0; i < height; ++i) {
        RowInfo &ri = info(destRow + i);
        ri.extent = uint16_t(std::max(int(ri.extent), destCol + width));
        dropMarks(destRow + i, destCol, destCol + width);
        // The columns just outside the rectangle are checked too, because the copy may have split
        // a wide character there.
        repairWideCharacters(destRow + i, destCol - 1, destCol + width + 1);
    }
    // Applied after dropMarks has emptied the destination, so the source's marks replace whatever
    // was there.
    for (const Moved &m : moved)
        setMarks(m.row, m.col, reinterpret_cast<const uint32_t *>(m.marks.data()), int(m.marks.size()));
}

void ScreenGrid::resize(int columns, int rows, int firstKept, const TerminalCell &blank)
{
    std::vector<TerminalCell> cells(size_t(columns) * size_t(rows), blank);
    std::vector<RowInfo> infos(static_cast<size_t>(rows));
    const int copyCols = std::min(columns, m_columns);
    for (int i = 0; i < rows; ++i) {
        // firstKept picks the old row that becomes new row 0; new rows with no old row behind them
        // stay blank.
        const int old = firstKept + i;
        if (old < 0 || old >= m_rows)
            continue;
        TerminalCell *dest = cells.data() + size_t(i) * size_t(columns);
        std::memcpy(static_cast<void *>(dest), row(old), size_t(copyCols) * sizeof(TerminalCell));
        // A wide character cut in half by the new right edge goes away whole.
        if (copyCols < m_columns && copyCols > 0 && dest[copyCols - 1].width == 2)
            dest[copyCols - 1] = blank;
        RowInfo &ri = infos[size_t(i)];
        // Moved out of the old info, which is replaced below and never read again.
        ri = std::move(info(old));
        ri.extent = uint16_t(std::min<int>(ri.extent, columns));
        // On a narrower screen every kept row loses its wrap flag, and the marks of the removed
        // columns are dropped.
        if (columns < m_columns) {
            ri.wrapped = false;
            std::erase_if(ri.marks, [columns](const CombiningMarks &m) { return m.column >= columns; });
        }
    }
    m_columns = columns;
    m_rows = rows;
    m_cells = std::move(cells);
    m_info = std::move(infos);
    m_rowMap.resize(size_t(rows));
    for (int i = 0; i < rows; ++i)
        m_rowMap[size_t(i)] = i;
}

void ScreenGrid::repairWideCharacters(int r, int c0, int c1)
{
    c0 = std::max(c0, 0);
    c1 = std::min(c1, m_columns);
    TerminalCell *cells = row(r);
    for (int c = c0; c < c1; ++c) {
        TerminalCell &cell = cells[c];
        // A first half without its continuation, or a continuation without its first half, becomes
        // an empty one-column cell that keeps its colours and attributes.
        const bool orphanFirst = cell.width == 2
                                 && (c + 1 >= m_columns || cells[c + 1].ch != TerminalCell::kWideContinuation);
        const bool orphanSecond = cell.ch == TerminalCell::kWideContinuation && (c == 0 || cells[c - 1].width != 2);
        if (orphanFirst || orphanSecond) {
            cell.ch = 0;
            cell.width = 1;
        }
    }
}

const std::u32string *ScreenGrid::marksAt(int r, int c) const
{
    for (const CombiningMarks &m : info(r).marks)
        if (m.column == c)
            return &m.marks;
    return nullptr;
}

void ScreenGrid::setMarks(int r, int c, const uint32_t *marks, int count)
{
    // Marks beyond kMaxMarksPerCell are dropped; a column has at most one entry, which is replaced
    // if it already exists.
    count = std::min(count, kMaxMarksPerCell);
    RowInfo &ri = info(r);
    for (CombiningMarks &m : ri.marks) {
        if (m.column == c) {
            m.marks.assign(reinterpret_cast<const char32_t *>(marks), size_t(count));
            return;
        }
    }
    ri.marks.push_back({uint16_t(c), std::u32string(reinterpret_cast<const char32_t *>(marks), size_t(count))});
}

void ScreenGrid::dropMarks(int r, int c0, int c1)
{
    RowInfo &ri = info(r);
    if (ri.marks.empty())
        return;
    std::erase_if(ri.marks, [c0, c1](const CombiningMarks &m) { return m.column >= c0 && m.column < c1; });
}

} // namespace terminal
