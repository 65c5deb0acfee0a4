#pragma once
// The cells of one screen (primary or alternate). Rows live in one block of 16-byte cells and are
// reached through a row map, so scrolling a region rotates row indices instead of moving cells.

#include "terminal/core/terminal_emulator.h"

#include <cstdint>
#include <string>
#include <vector>

namespace terminal {

struct CombiningMarks {
    uint16_t column = 0;
    std::u32string marks;
};

struct RowInfo {
    bool wrapped = false; // the text continues on the next row because it wrapped
    // Every cell from this column on is a default blank: clearing and storing a row of short
    // output (a shell, `seq`) then touches only the columns it used.
    uint16_t extent = 0;
    std::vector<CombiningMarks> marks;
};

class ScreenGrid {
public:
    static constexpr int kMaxMarksPerCell = 15;

    ScreenGrid(int columns, int rows, const TerminalCell &blank);

    int columns() const { return m_columns; }
    int rows() const { return m_rows; }

    TerminalCell *row(int r) { return m_cells.data() + size_t(m_rowMap[size_t(r)]) * size_t(m_columns); }
    const TerminalCell *row(int r) const
    {
        return m_cells.data() + size_t(m_rowMap[size_t(r)]) * size_t(m_columns);
    }
    RowInfo &info(int r) { return m_info[size_t(m_rowMap[size_t(r)])]; }
    const RowInfo &info(int r) const { return m_info[size_t(m_rowMap[size_t(r)])]; }
    int physical(int r) const { return m_rowMap[size_t(r)]; }

    void clearRow(int r, const TerminalCell &blank);
    // Marks row r as holding arbitrary cells (after a bulk copy into it).
    void touchRow(int r) { info(r).extent = uint16_t(m_columns); }
    void clearAll(const TerminalCell &blank);
    // Blanks [c0, c1) of row r; a wide character cut by either edge is blanked whole.
    void erase(int r, int c0, int c1, const TerminalCell &blank);
    // Rows [top, bottom) move up by n (down when n < 0); the rows that come in keep their old cells.
    void rotate(int top, int bottom, int n);
    // Copies the cells of a rectangle onto another one of the same size (overlap allowed); a wide
    // character whose halves end up apart is blanked.
    void moveRect(int destRow, int destCol, int srcRow, int srcCol, int height, int width);

    // New geometry: new row i takes old row (firstKept + i) when it exists, otherwise a blank row.
    void resize(int columns, int rows, int firstKept, const TerminalCell &blank);

    const std::u32string *marksAt(int r, int c) const;
    void setMarks(int r, int c, const uint32_t *marks, int count);
    void dropMarks(int r, int c0, int c1);

private:
    void repairWideCharacters(int r, int c0, int c1);

    int m_columns;
    int m_rows;
    std::vector<TerminalCell> m_cells;
    std::vector<int> m_rowMap;
    std::vector<RowInfo> m_info;
};

} // namespace terminal
