#pragma once
// Kestrune's look in one place: a dark scheme generated from one seed colour, and the fixed
// colours of the workspace window.

#include <QColor>

class QApplication;

namespace theme {
inline const QColor kSeed{0x4C, 0x8D, 0xFF};
inline const QColor kWindow{0x0D, 0x0D, 0x0D};
inline const QColor kStrip{0x16, 0x16, 0x16};        // top strip, status line, inactive tabs
inline const QColor kActiveTab{0x2A, 0x2A, 0x2A};
inline const QColor kDivider{0x26, 0x26, 0x26};
inline const QColor kText{0xFF, 0xFF, 0xFF};
inline const QColor kDimText{0xFF, 0xFF, 0xFF, 0x8C};
inline const QColor kRemoteTmuxBanner{0x1E, 0x27, 0x30};
inline const QColor kOrphanBanner{0x33, 0x2A, 0x1E};
inline const QColor kWarning{0xE0, 0xA0, 0x30};
inline const QColor kToast{0x32, 0x32, 0x36};
inline const QColor kFailure{0x5A, 0x1A, 0x1A};     // failures of the connections dialogs
inline constexpr double kInactiveBorderOpacity = 0.35;

// Palette and style of the whole application.
void apply(QApplication &app);
QString rgba(const QColor &color);
}
