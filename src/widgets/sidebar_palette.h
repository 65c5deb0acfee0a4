#pragma once
// The sidebar's colours. The marks' colours are fixed; the greys only need to read well on the
// dark panel.

#include <QColor>

namespace sidebar_palette {
inline const QColor background{0x1C, 0x1C, 0x1E};
inline const QColor divider{0x33, 0x33, 0x36};
inline const QColor activeRow{0x2A, 0x2A, 0x2A};
inline const QColor text{0xCC, 0xCC, 0xCC};
inline const QColor activeText{0xFF, 0xFF, 0xFF};
inline const QColor subText{0xA8, 0xA8, 0xA8};
inline const QColor dimText{0x80, 0x80, 0x84};
inline const QColor faintText{0x6A, 0x6A, 0x6E};
inline const QColor folderGrey{0x90, 0x90, 0x94};
inline const QColor gold{0xFF, 0xC8, 0x3D};
inline const QColor dirtyAmber{0xE0, 0xA0, 0x30};
inline const QColor attentionOrange{0xFF, 0x9F, 0x0A};
} // namespace sidebar_palette
