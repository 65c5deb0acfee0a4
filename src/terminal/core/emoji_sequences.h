#pragma once
// Emoji sequences that the escape-sequence engine keeps in separate cells, as the programs in the
// terminal count them (each part with its own width): a skin-tone modifier after its base, emoji
// joined by zero-width joiners (the joiner is a mark on the cell before), and a flag made of two
// regional indicators. The view draws each as one glyph over two cells, as current terminals do,
// while the cells, the cursor and the text stay where the program put them.

#include "terminal/core/terminal_emulator.h"

#include <QString>
#include <optional>
#include <vector>

namespace terminal {

struct EmojiSequence {
    int column = 0;    // its first cell
    int cellCount = 0; // the cells it covers in the line; the glyph is drawn over the first two
    QString text;
};

bool isExtendedPictographic(char32_t c);

// The sequence that starts at `column` of `line` (whose cells are `cells`) and joins more than
// one cell, if there is one.
std::optional<EmojiSequence> emojiSequenceAt(const TerminalEmulator &terminal, int line,
                                             const std::vector<TerminalCell> &cells, int column);

// Whether the cell may start such a sequence (a cheap test before emojiSequenceAt).
inline bool mayStartEmojiSequence(const TerminalCell &cell)
{
    return cell.ch >= 0x1f1e6 || (cell.combining && cell.ch >= 0xa9);
}

} // namespace terminal
