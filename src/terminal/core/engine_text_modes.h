#pragma once
// Follows, from the bytes handed to libvterm, the modes that change what a printable ASCII
// character does there besides being drawn with the pen at the cursor: the character set it is
// decoded with (designations, locking and single shifts), insert mode and left/right margins.
// When none is in effect, the emulator may place a run of ASCII straight into its grid.
//
// libvterm 0.1.4, as observed: RIS resets the sets, the shifts and insert mode; DECSTR resets
// neither; DECSC/DECRC leave the sets alone. Whatever is not known for sure here (the margins
// after a reset) stays on the safe side: the text then simply takes the engine's path.

#include <cstddef>

namespace terminal {

class EngineTextModes {
public:
    // A complete escape or control sequence (starting with ESC) or one C0 control.
    void sequence(const char *data, size_t length);
    void control(unsigned char c);
    // A character was decoded: a pending single shift is used up.
    void text() { m_singleShift = false; }

    bool asciiIsPlain() const
    {
        return m_sets[m_lockedSet] == 'B' && !m_singleShift && !m_insert && !m_leftRightMargins;
    }

private:
    void reset();
    void setModes(const char *params, size_t length, bool isPrivate, bool enabled);

    char m_sets[4] = {'B', 'B', 'B', 'B'}; // G0..G3, by their final byte
    int m_lockedSet = 0;                   // the set shifted into GL
    bool m_singleShift = false;
    bool m_insert = false;
    bool m_leftRightMargins = false;
};

} // namespace terminal
