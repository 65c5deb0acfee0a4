#pragma once
// Helpers for tests that drive an interactive login through its terminal.

#include "terminal/core/terminal_emulator.h"

#include <QString>

// Everything the terminal shows, history included, one line per row.
inline QString terminalText(const TerminalEmulator *terminal)
{
    QString text;
    for (int line = -terminal->scrollbackCount(); line < terminal->rows(); ++line)
        text += terminal->lineText(line) + u'\n';
    return text;
}
