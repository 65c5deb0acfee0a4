#pragma once
#include <QString>

// Kestrune's version (the build's project version) and its name on the desktop: the .desktop
// file and the icon are both called "kestrune", so notifications and the launcher find them.
QString appVersion();
inline QString appDesktopEntry()
{
    return QStringLiteral("kestrune");
}
