#pragma once
#include <QString>

// A name as a one-line label: folder names, tab labels and session names may hold control
// characters (a newline in a folder's name) that would break a row or a tab in two. Each one is
// shown as a visible symbol instead: C0 controls and DEL as their Unicode control pictures
// (a newline as "␊", a tab as "␉"), the line and paragraph separators as "␤" and "¶", the C1
// controls as "�". Every other character stays as it is.
QString visibleLabel(const QString &text);
