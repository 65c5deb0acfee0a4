/*
 * Turns the emulator's key and character events into input bytes through libvterm's keyboard
 * layer, which writes them to the instance's output callback. encodeKey maps named keys to
 * libvterm keys and sends nothing for a key without one. encodeChar handles Ctrl combinations that
 * have a traditional control byte by sending that byte, preceded by ESC when Alt is held too.
 * Everything else is left to libvterm together with its modifiers.
 */
#include "terminal/core/key_encoding.h"

#include <optional>

namespace terminal {

namespace {
VTermModifier modifiersOf(TerminalKeyModifiers mods)
{
    // Built as an int because OR-ing the flags gives an int; it is converted back to VTermModifier
    // only once, at the end.
    int m = VTERM_MOD_NONE;
    if (mods.shift)
        m |= VTERM_MOD_SHIFT;
    if (mods.alt)
        m |= VTERM_MOD_ALT;
    if (mods.ctrl)
        m |= VTERM_MOD_CTRL;
    return VTermModifier(m);
}

VTermKey vtermKeyOf(TerminalKey key)
{
    switch (key) {
    case TerminalKey::Enter: return VTERM_KEY_ENTER;
    case TerminalKey::Tab: return VTERM_KEY_TAB;
    case TerminalKey::Backspace: return VTERM_KEY_BACKSPACE;
    case TerminalKey::Escape: return VTERM_KEY_ESCAPE;
    case TerminalKey::Up: return VTERM_KEY_UP;
    case TerminalKey::Down: return VTERM_KEY_DOWN;
    case TerminalKey::Left: return VTERM_KEY_LEFT;
    case TerminalKey::Right: return VTERM_KEY_RIGHT;
    case TerminalKey::Insert: return VTERM_KEY_INS;
    case TerminalKey::Delete: return VTERM_KEY_DEL;
    case TerminalKey::Home: return VTERM_KEY_HOME;
    case TerminalKey::End: return VTERM_KEY_END;
    case TerminalKey::PageUp: return VTERM_KEY_PAGEUP;
    case TerminalKey::PageDown: return VTERM_KEY_PAGEDOWN;
    case TerminalKey::F1: return VTermKey(VTERM_KEY_FUNCTION(1));
    case TerminalKey::F2: return VTermKey(VTERM_KEY_FUNCTION(2));
    case TerminalKey::F3: return VTermKey(VTERM_KEY_FUNCTION(3));
    case TerminalKey::F4: return VTermKey(VTERM_KEY_FUNCTION(4));
    case TerminalKey::F5: return VTermKey(VTERM_KEY_FUNCTION(5));
    case TerminalKey::F6: return VTermKey(VTERM_KEY_FUNCTION(6));
    case TerminalKey::F7: return VTermKey(VTERM_KEY_FUNCTION(7));
    case TerminalKey::F8: return VTermKey(VTERM_KEY_FUNCTION(8));
    case TerminalKey::F9: return VTermKey(VTERM_KEY_FUNCTION(9));
    case TerminalKey::F10: return VTermKey(VTERM_KEY_FUNCTION(10));
    case TerminalKey::F11: return VTermKey(VTERM_KEY_FUNCTION(11));
    case TerminalKey::F12: return VTermKey(VTERM_KEY_FUNCTION(12));
    case TerminalKey::KeypadEnter: return VTERM_KEY_KP_ENTER;
    }
    // Reached for a value outside the listed enumerators; encodeKey then sends nothing.
    return VTERM_KEY_NONE;
}

// Control bytes that shells and editors have always received for these keys. libvterm would
// send CSI-u forms for Ctrl+I/J/M/[ and the punctuation keys, which most programs do not read
// (Ctrl+J as a line feed matters to agents that take it as "new line").
std::optional<unsigned char> legacyControl(char32_t c)
{
    // Called with the character already lower-cased. Examples: Ctrl+2 and Ctrl+Space both give
    // NUL, Ctrl+[ and Ctrl+3 give ESC, and Ctrl+8 and Ctrl+? give DEL.
    switch (c) {
    case 'i': return 0x09;
    case 'j': return 0x0a;
    case 'm': return 0x0d;
    case ' ':
    case '@':
    case '2': return 0x00;
    case '[':
    case '3': return 0x1b;
    case '\\':
    case '4': return 0x1c;
    case ']':
    case '5': return 0x1d;
    case '^':
    case '6': return 0x1e;
    case '_':
    case '/':
    case '7': return 0x1f;
    case '?':
    case '8': return 0x7f;
    default: return std::nullopt;
    }
}
} // namespace

void encodeKey(VTerm *vt, TerminalKey key, TerminalKeyModifiers mods)
{
    const VTermKey k = vtermKeyOf(key);
    if (k != VTERM_KEY_NONE)
        vterm_keyboard_key(vt, k, modifiersOf(mods));
}

void encodeChar(VTerm *vt, char32_t ch, TerminalKeyModifiers mods)
{
    if (mods.ctrl) {
        if (ch >= 'A' && ch <= 'Z')
            ch += 'a' - 'A'; // Ctrl+Shift+C is still ETX, not a CSI-u sequence
        if (const auto control = legacyControl(ch)) {
            if (mods.alt)
                vterm_keyboard_unichar(vt, 0x1b, VTERM_MOD_NONE);
            vterm_keyboard_unichar(vt, *control, VTERM_MOD_NONE);
            return;
        }
        // Example: Ctrl+Shift+A has no legacy byte, so it reaches libvterm as 'a' with Ctrl alone
        // and encodes the same as Ctrl+A.
        mods.shift = false;
    }
    vterm_keyboard_unichar(vt, uint32_t(ch), modifiersOf(mods));
}

} // namespace terminal
