#pragma once
// Control characters (line feeds, escapes, DEL, C1) in texts that come from outside: a file name
// typed into a shell runs as a command at its first line feed, and a label breaks its row.

#include <QString>

bool containsControlCharacter(const QString &text);
// The text with each control character shown as U+FFFD, for a message or a row.
QString withControlsShown(const QString &text);
