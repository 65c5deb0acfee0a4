#pragma once
// The colours a terminal is drawn with: the 16 named ANSI colours, the default foreground and
// background, the cursor and the selection; the xterm 256-colour cube and grey ramp are derived.

#include "terminal/core/terminal_emulator.h"

#include <QColor>
#include <array>

struct TerminalPalette {
    QColor foreground;
    QColor background;
    QColor cursor;
    QColor selection;
    std::array<QColor, 16> ansi;

    // Kestrune's dark palette.
    static TerminalPalette standard();

    // The colour of entry 0..255 of the 256-colour palette.
    QColor indexed(int index) const;
    // A cell's colour; the default kind resolves to the foreground or the background.
    QColor resolve(TerminalColor color, bool foregroundRole) const;
};
