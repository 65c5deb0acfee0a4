/*
 * Builds a line's text from the emulator's cells along with two index tables: positionOf per
 * column, and columnOf per UTF-16 position plus one final entry for the end. columnAt and
 * positionAt clamp their argument into these tables.
 */
#include "terminal/view/terminal_line_text.h"

#include "terminal/core/terminal_emulator.h"

#include <algorithm>

int TerminalLineText::columnAt(int position) const
{
    if (columnOf.empty())
        return 0;
    return columnOf[size_t(std::clamp(position, 0, int(columnOf.size()) - 1))];
}

int TerminalLineText::positionAt(int column) const
{
    if (positionOf.empty())
        return 0;
    return positionOf[size_t(std::clamp(column, 0, int(positionOf.size()) - 1))];
}

TerminalLineText terminalLineText(const TerminalEmulator &emulator, int line)
{
    std::vector<TerminalCell> cells;
    emulator.lineCells(line, cells);
    TerminalLineText out;
    out.positionOf.resize(cells.size());
    out.text.reserve(int(cells.size()));
    for (size_t col = 0; col < cells.size(); ++col) {
        const TerminalCell &cell = cells[col];
        if (cell.ch == TerminalCell::kWideContinuation) {
            // A continuation shares its wide cell's position, so both columns of the wide
            // character map to it.
            out.positionOf[col] = col > 0 ? out.positionOf[col - 1] : int(out.text.size());
            continue;
        }
        out.positionOf[col] = int(out.text.size());
        if (cell.ch == 0)
            out.text += QLatin1Char(' ');
        else if (cell.combining)
            out.text += emulator.cellText(line, int(col));
        else
            out.text += QString::fromUcs4(&cell.ch, 1);
        // Every code unit just appended maps back to this column; a cell with combining marks, or
        // a character beyond the BMP, adds several.
        out.columnOf.resize(size_t(out.text.size()), int(col));
    }
    out.columnOf.push_back(int(cells.size()));
    return out;
}
