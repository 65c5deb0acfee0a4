/*
 * Finds, in one line's cells, an emoji sequence that the view draws as one glyph. It is either two
 * lone regional indicators paired from the left, or a pictograph followed by a skin-tone modifier
 * or by further pictographs after zero-width joiners. emojiSequenceAt reads code points and mark
 * flags from the cells and asks the emulator for each cell's text, which it joins into the
 * sequence's text. It answers only when more than the first cell is joined.
 */
#include "terminal/core/emoji_sequences.h"

namespace terminal {

namespace {
constexpr char32_t kZeroWidthJoiner = 0x200d;

bool isRegionalIndicator(char32_t c) { return c >= 0x1f1e6 && c <= 0x1f1ff; }
bool isSkinToneModifier(char32_t c) { return c >= 0x1f3fb && c <= 0x1f3ff; }

// An indicator that already carries marks is taken as joined to them, and never pairs into a flag.
bool isLoneRegionalIndicator(const TerminalCell &cell)
{
    return isRegionalIndicator(cell.ch) && !cell.combining;
}

// Any width other than 2 counts as one cell, so the scan always moves forward.
int widthOf(const TerminalCell &cell) { return cell.width == 2 ? 2 : 1; }
} // namespace

// The pictographic ranges of Unicode's emoji data, with the regional indicators and the
// modifiers (components, not pictographs) left out.
bool isExtendedPictographic(char32_t c)
{
    if (c >= 0x1f000 && c <= 0x1faff)
        return !isRegionalIndicator(c) && !isSkinToneModifier(c);
    return (c >= 0x2190 && c <= 0x21ff) || (c >= 0x2300 && c <= 0x23ff) || (c >= 0x2600 && c <= 0x27bf)
           || (c >= 0x2b00 && c <= 0x2bff) || c == 0xa9 || c == 0xae || c == 0x203c || c == 0x2049
           || c == 0x2122 || c == 0x2139 || c == 0x3030 || c == 0x303d || c == 0x3297 || c == 0x3299;
}

std::optional<EmojiSequence> emojiSequenceAt(const TerminalEmulator &terminal, int line,
                                             const std::vector<TerminalCell> &cells, int column)
{
    const int count = int(cells.size());
    if (column < 0 || column >= count)
        return std::nullopt;
    const TerminalCell &first = cells[size_t(column)];

    if (isLoneRegionalIndicator(first)) {
        // Indicators pair from the left: this one opens a flag when an even number precede it.
        int before = 0;
        // Example: with indicators in columns 0 to 3, column 2 has two before it and opens a flag
        // with column 3; column 1 has one before it, so it is the second half of the pair at 0.
        for (int c = column - 1; c >= 0 && isLoneRegionalIndicator(cells[size_t(c)]); --c)
            ++before;
        if (before % 2 == 1 || column + 1 >= count || !isLoneRegionalIndicator(cells[size_t(column) + 1]))
            return std::nullopt;
        return EmojiSequence{column, 2, terminal.cellText(line, column) + terminal.cellText(line, column + 1)};
    }
    if (!isExtendedPictographic(first.ch))
        return std::nullopt;

    QString text = terminal.cellText(line, column);
    bool modifiable = !first.combining; // a modifier follows its base directly
    int end = column + widthOf(first);
    while (end < count) {
        const TerminalCell &next = cells[size_t(end)];
        // The joiner is stored as a mark on the cell before, so it shows up as the last code unit
        // of the text gathered so far. Only then may a pictograph extend the sequence.
        const bool afterJoiner = !text.isEmpty() && text.back() == QChar(char16_t(kZeroWidthJoiner));
        if (isSkinToneModifier(next.ch) && modifiable) {
            modifiable = false;
        } else if (afterJoiner && isExtendedPictographic(next.ch)) {
            // A pictograph joined this way may take its own modifier unless it already carries
            // marks.
            modifiable = !next.combining;
        } else {
            break;
        }
        text += terminal.cellText(line, end);
        end += widthOf(next);
    }
    // Nothing joined the first cell: a lone pictograph is drawn as usual.
    if (end == column + widthOf(first))
        return std::nullopt;
    return EmojiSequence{column, end - column, text};
}

} // namespace terminal
