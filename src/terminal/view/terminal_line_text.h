#pragma once
// A terminal line as text, with the correspondence between cell columns and text positions:
// a wide character takes two columns but one position, a cell with combining marks takes one
// column but several positions, so neither can stand for the other.

#include <QString>
#include <vector>

class TerminalEmulator;

struct TerminalLineText {
    QString text;                  // one entry per drawn cell; an empty cell reads as a space
    std::vector<int> positionOf;   // column -> position of the cell's first character
    std::vector<int> columnOf;     // position -> column of the cell it belongs to; size text.size() + 1

    // The column where `position` (0 ... text.size()) starts; text.size() maps past the last cell.
    int columnAt(int position) const;
    int positionAt(int column) const;
};

TerminalLineText terminalLineText(const TerminalEmulator &emulator, int line);
