#pragma once
// The line icons of the connections dialog that the sidebar has no use for, drawn like the
// sidebar's (QPainter, no image files).

#include <QColor>
#include <QIcon>

enum class DialogIcon {
    Lightning,
    Close,
    Check,
    More, // three dots in a column
};

QIcon dialogIcon(DialogIcon icon, const QColor &color, int size = 16);
