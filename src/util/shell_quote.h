#pragma once
#include <QString>

// A value placed in a shell script (a path, a session name) between single quotes, each inner
// single quote written as '\'' so that no folder or session name can end the quoting.
QString shellQuote(const QString &value);

// A script placed between double quotes: backslashes, double quotes, dollar signs and backquotes
// escaped so that the outer shell hands it over unchanged.
QString escapeForDoubleQuotes(const QString &script);
