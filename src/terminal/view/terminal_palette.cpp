/*
 * Builds the fixed default palette and maps the 256 indexed colours: 0-15 read the ansi array,
 * 16-231 the 6x6x6 cube, and 232-255 a grey ramp. resolve picks among these by the colour's kind.
 */
#include "terminal/view/terminal_palette.h"

namespace {
QColor argb(QRgb value) { return QColor::fromRgba(value); }

// Levels of the 6x6x6 colour cube used by every xterm-compatible terminal.
constexpr std::array<int, 6> kCubeLevels{0x00, 0x5f, 0x87, 0xaf, 0xd7, 0xff};
} // namespace

TerminalPalette TerminalPalette::standard()
{
    TerminalPalette p;
    p.cursor = argb(0xAAAEAFAD);
    p.selection = argb(0xAAAEAFAD);
    p.foreground = argb(0xFFCCCCCC);
    p.background = argb(0xFF1E1E1E);
    p.ansi = {argb(0xFF000000), argb(0xFFCD3131), argb(0xFF0DBC79), argb(0xFFE5E510),
              argb(0xFF2472C8), argb(0xFFBC3FBC), argb(0xFF11A8CD), argb(0xFFE5E5E5),
              argb(0xFF666666), argb(0xFFF14C4C), argb(0xFF23D18B), argb(0xFFF5F543),
              argb(0xFF3B8EEA), argb(0xFFD670D6), argb(0xFF29B8DB), argb(0xFFFFFFFF)};
    return p;
}

QColor TerminalPalette::indexed(int index) const
{
    if (index < 16)
        return ansi[size_t(std::max(index, 0))];
    if (index < 232) {
        const int i = index - 16;
        // The base-6 digits of i pick red, green and blue: index 196 gives i 180, levels 5, 0, 0,
        // so (0xff, 0, 0).
        return QColor(kCubeLevels[size_t(i / 36)], kCubeLevels[size_t(i / 6 % 6)], kCubeLevels[size_t(i % 6)]);
    }
    // Greys step by 10 from 8: index 232 gives 8 and 255 gives 238; larger indices clamp to 255.
    const int grey = 8 + 10 * (std::min(index, 255) - 232);
    return QColor(grey, grey, grey);
}

QColor TerminalPalette::resolve(TerminalColor color, bool foregroundRole) const
{
    switch (color.kind()) {
    case TerminalColor::Indexed:
        return indexed(color.index());
    case TerminalColor::Rgb: {
        const uint32_t v = color.rgbValue();
        // Red sits in bits 16-23, green in 8-15 and blue in 0-7.
        return QColor(int(v >> 16 & 0xff), int(v >> 8 & 0xff), int(v & 0xff));
    }
    case TerminalColor::Default:
        break;
    }
    return foregroundRole ? foreground : background;
}
