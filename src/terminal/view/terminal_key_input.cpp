#include "terminal/view/terminal_key_input.h"

#include "terminal/core/terminal_emulator.h"

#include <QKeyEvent>
#include <optional>

namespace {

// On macOS Qt reports the Command key as Control and the Control key as Meta: what a terminal
// calls Ctrl is the physical Control key on both systems.
constexpr Qt::KeyboardModifier kTerminalCtrl =
#ifdef Q_OS_MACOS
    Qt::MetaModifier;
#else
    Qt::ControlModifier;
#endif

TerminalKeyModifiers modifiersOf(const QKeyEvent &event)
{
    const Qt::KeyboardModifiers m = event.modifiers();
    return {m.testFlag(Qt::ShiftModifier), m.testFlag(Qt::AltModifier), m.testFlag(kTerminalCtrl)};
}

std::optional<TerminalKey> specialKey(const QKeyEvent &event)
{
    switch (event.key()) {
    case Qt::Key_Return: return TerminalKey::Enter;
    case Qt::Key_Enter:
        return event.modifiers().testFlag(Qt::KeypadModifier) ? TerminalKey::KeypadEnter : TerminalKey::Enter;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return TerminalKey::Tab;
    case Qt::Key_Backspace: return TerminalKey::Backspace;
    case Qt::Key_Escape: return TerminalKey::Escape;
    case Qt::Key_Up: return TerminalKey::Up;
    case Qt::Key_Down: return TerminalKey::Down;
    case Qt::Key_Left: return TerminalKey::Left;
    case Qt::Key_Right: return TerminalKey::Right;
    case Qt::Key_Insert: return TerminalKey::Insert;
    case Qt::Key_Delete: return TerminalKey::Delete;
    case Qt::Key_Home: return TerminalKey::Home;
    case Qt::Key_End: return TerminalKey::End;
    case Qt::Key_PageUp: return TerminalKey::PageUp;
    case Qt::Key_PageDown: return TerminalKey::PageDown;
    default: break;
    }
    if (event.key() >= Qt::Key_F1 && event.key() <= Qt::Key_F12)
        return TerminalKey(int(TerminalKey::F1) + (event.key() - Qt::Key_F1));
    return std::nullopt;
}

// The byte Ctrl+key has always produced on terminals, for the keys that have one.
std::optional<char> controlByte(int key)
{
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return char(key - Qt::Key_A + 1);
    switch (key) {
    case Qt::Key_Space:
    case Qt::Key_At:
    case Qt::Key_2: return '\0';
    case Qt::Key_BracketLeft:
    case Qt::Key_3: return '\x1b';
    case Qt::Key_Backslash:
    case Qt::Key_4: return '\x1c';
    case Qt::Key_BracketRight:
    case Qt::Key_5: return '\x1d';
    case Qt::Key_AsciiCircum:
    case Qt::Key_6: return '\x1e';
    case Qt::Key_Underscore:
    case Qt::Key_Minus:
    case Qt::Key_Slash:
    case Qt::Key_7: return '\x1f';
    case Qt::Key_Question:
    case Qt::Key_8: return '\x7f';
    default: return std::nullopt;
    }
}

bool altSendsEscape()
{
#ifdef Q_OS_MACOS
    return false; // Option composes characters on macOS, as the system's own terminal does by default
#else
    return true;
#endif
}

} // namespace

bool sendKeyToTerminal(TerminalEmulator &emulator, const QKeyEvent &event)
{
    TerminalKeyModifiers mods = modifiersOf(event);
    if (event.key() == Qt::Key_Backtab)
        mods.shift = true;
    if (const auto key = specialKey(event)) {
        emulator.sendKey(*key, mods);
        return true;
    }
    const bool alt = mods.alt && altSendsEscape();
    if (mods.ctrl) {
        if (const auto byte = controlByte(event.key())) {
            const QString control{QChar(char16_t(uchar(*byte)))};
            emulator.sendText(alt ? QStringLiteral("\x1b") + control : control);
            return true;
        }
    }
    const QString text = event.text();
    if (text.isEmpty() || (text.size() == 1 && text.at(0).isNull()))
        return false;
    const QList<uint> ucs4 = text.toUcs4();
    if (alt && ucs4.size() == 1 && !mods.ctrl) {
        emulator.sendChar(char32_t(ucs4.front()), {false, true, false});
        return true;
    }
    if (mods.ctrl && ucs4.size() == 1 && ucs4.front() >= 0x20) {
        emulator.sendChar(char32_t(ucs4.front()), {false, alt, true});
        return true;
    }
    emulator.sendText(text);
    return true;
}

bool terminalClaimsKey(const QKeyEvent &event)
{
    const Qt::KeyboardModifiers m = event.modifiers() & ~Qt::KeypadModifier;
    // Ctrl+letter belongs to the program (Ctrl+C, Ctrl+W, Ctrl+R...); Ctrl+Shift and the
    // command key stay free for the application's own shortcuts.
    if (m == kTerminalCtrl || m == (kTerminalCtrl | Qt::AltModifier))
        return controlByte(event.key()).has_value() && event.key() != Qt::Key_Minus
            && !(event.key() >= Qt::Key_0 && event.key() <= Qt::Key_9);
    // Alt+digit selects a tab on Linux: the application keeps it.
    if (m == Qt::AltModifier && event.key() >= Qt::Key_1 && event.key() <= Qt::Key_9)
        return false;
    return m == Qt::NoModifier || m == Qt::ShiftModifier || m == Qt::AltModifier;
}
