#pragma once
#include <QString>

// French typography for a text Kestrune shows: the space before "?", "!" and ";" becomes a
// narrow no-break space, the one before ":" a no-break space, and the spaces just inside « »
// no-break spaces (added when missing), so a line never wraps before the sign or inside the
// quotes. The words stay as they are: a sign with no space before it ("https://", "12:30")
// gets none.
QString frenchTypography(const QString &text);
