#pragma once
// Control characters (line feeds, escapes, DEL, C1) in a text that comes from outside: a file
// name typed into a shell runs as a command at its first line feed.

#include <QString>

bool containsControlCharacter(const QString &text);