#pragma once
// Follows, from the bytes handed to libvterm, the modes that change what a printable ASCII
// character does there besides being drawn with the pen at the cursor: the character set it is
// decoded with (designations, locking and single shifts), insert mode, left/right margins and
// origin mode.
// When none is in effect, the emulator may place a run of ASCII straight into its grid.
//
// libvterm 0.1.4, as observed: RIS resets all of them; DECSTR none (the engine does not take it
// for a soft reset); DECSC/DECRC leave the sets alone. When unsure, a mode is taken to be in
// effect: the text then simply goes through the engine.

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
        return m_sets[m_lockedSet] == 'B' && !m_singleShift && !m_insert && !m_leftRightMargins && !m_origin;
    }

    // In origin mode the engine clamps its cursor into the margins after every control sequence.
    bool originMode() const { return m_origin; }
    // A line may have been made double-width or double-height (DECDWL, DECDHL) since the start:
    // it keeps that until it is erased or scrolled away, which is not followed here.
    bool doubleWidthLinesSeen() const { return m_doubleWidthLines; }

private:
    void reset();
    void setModes(const char *params, size_t length, bool isPrivate, bool enabled);

    char m_sets[4] = {'B', 'B', 'B', 'B'}; // G0..G3, by their final byte
    int m_lockedSet = 0;                   // the set shifted into GL
    bool m_singleShift = false;
    bool m_insert = false;
    bool m_leftRightMargins = false;
    bool m_origin = false;
    bool m_doubleWidthLines = false;
};

} // namespace terminal
