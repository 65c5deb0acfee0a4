#include "terminal/core/engine_text_modes.h"

namespace terminal {

namespace {
constexpr unsigned char kEsc = 0x1b;
constexpr unsigned char kShiftOut = 0x0e; // G1 into GL
constexpr unsigned char kShiftIn = 0x0f;  // G0 into GL
constexpr int kInsertMode = 4;
constexpr int kOriginMode = 6;
constexpr int kLeftRightMarginMode = 69;
} // namespace

void EngineTextModes::reset()
{
    const bool doubleWidthLines = m_doubleWidthLines; // the reset may leave the lines as they are
    *this = EngineTextModes();
    m_doubleWidthLines = doubleWidthLines;
}

void EngineTextModes::control(unsigned char c)
{
    if (c == kShiftOut)
        m_lockedSet = 1;
    else if (c == kShiftIn)
        m_lockedSet = 0;
}

void EngineTextModes::sequence(const char *data, size_t length)
{
    if (length < 2 || static_cast<unsigned char>(data[0]) != kEsc)
        return;
    const char second = data[1];
    if (second == '[') {
        const char final = data[length - 1];
        if ((final == 'h' || final == 'l') && length > 3) {
            const bool isPrivate = data[2] == '?';
            setModes(data + 2 + isPrivate, length - 3 - isPrivate, isPrivate, final == 'h');
        }
        return;
    }
    if (length == 2) {
        switch (second) {
        case 'c': reset(); break;
        case 'n': m_lockedSet = 2; break; // LS2
        case 'o': m_lockedSet = 3; break; // LS3
        case 'N': case 'O': m_singleShift = true; break;
        default: break;
        }
        return;
    }
    // SCS: ESC ( ) * + followed by the set's final byte. libvterm ignores the sets it does not
    // know, but counting them as not ASCII only costs the fast path.
    if (length == 3 && second >= '(' && second <= '+')
        m_sets[second - '('] = data[2];
    if (length == 3 && second == '#' && (data[2] == '3' || data[2] == '4' || data[2] == '6'))
        m_doubleWidthLines = true;
}

// SM/RM: of the ANSI modes only insert mode matters to text; of the DEC ones, left/right margins
// and origin mode (in which any cursor move, the one over placed text too, clamps to the margins).
void EngineTextModes::setModes(const char *params, size_t length, bool isPrivate, bool enabled)
{
    for (size_t i = 0; i < length; ++i)
        if (!((params[i] >= '0' && params[i] <= '9') || params[i] == ';' || params[i] == ':'))
            return; // intermediates: another sequence
    int value = 0;
    for (size_t i = 0; i <= length; ++i) {
        const char c = i < length ? params[i] : ';';
        if (c >= '0' && c <= '9') {
            value = value * 10 + (c - '0');
            if (value > 100000)
                value = 100000;
            continue;
        }
        if (!isPrivate && value == kInsertMode)
            m_insert = enabled;
        else if (isPrivate && value == kLeftRightMarginMode)
            m_leftRightMargins = enabled;
        else if (isPrivate && value == kOriginMode)
            m_origin = enabled;
        value = 0;
    }
}

} // namespace terminal
