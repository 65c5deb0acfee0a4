#pragma once
// Whether a chunk of terminal output ends in a shell prompt: the sign that a program in the tab
// has handed the terminal back. Escape sequences (colours, cursor moves, titles) do not count.

#include <QStringView>

// Looks only at the chunk's last line (after its last line feed, then its last carriage return,
// escape sequences removed): it is a prompt when it begins with "➜", or ends with "$", "%" or "#"
// followed by at least one space, or with "❯", "➜", "»" or "λ" followed by any spaces. Work is
// proportional to that last line, never to the whole chunk.
bool endsWithShellPrompt(QStringView text);
