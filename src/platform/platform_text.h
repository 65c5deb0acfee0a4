#pragma once
// The French texts are written for macOS. On Linux, a text that names the Mac speaks of this
// computer instead; every such substitution lives in the one table of platform_text.cpp.

#include <QString>

// The text as this platform shows it: unchanged on macOS, adapted elsewhere.
QString platformText(const QString &macText);
