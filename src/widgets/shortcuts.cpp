/*
 * Holds the one table of keyboard shortcuts, with a row per Command giving its macOS and its Linux
 * key sequences, and the lookups built on it. shortcutsFor picks the column for the platform the
 * program is built for, and shortcutText turns that column's first sequence into the platform's
 * native notation.
 */
#include "widgets/shortcuts.h"

namespace {
QKeySequence keys(const char *text)
{
    // PortableText reads the fixed English spelling, so these strings parse the same on every
    // platform; on macOS Qt maps Ctrl to Command and Meta to Control.
    return QKeySequence(QString::fromLatin1(text), QKeySequence::PortableText);
}
} // namespace

const QList<ShortcutRow> &shortcutTable()
{
    // A function-local static, built once on the first call. An empty list means the command has
    // no shortcut on that platform.
    static const QList<ShortcutRow> table{
        {Command::Preferences, {keys("Ctrl+,")}, {keys("Ctrl+,")}},
        {Command::Quit, {keys("Ctrl+Q")}, {keys("Ctrl+Shift+Q")}},
        {Command::Copy, {keys("Ctrl+C")}, {keys("Ctrl+Shift+C")}},
        {Command::Paste, {keys("Ctrl+V")}, {keys("Ctrl+Shift+V")}},
        {Command::SelectAll, {keys("Ctrl+A")}, {keys("Ctrl+Shift+A")}},
        {Command::GrowFont, {keys("Ctrl+=")}, {keys("Ctrl+="), keys("Ctrl++")}},
        {Command::ShrinkFont, {keys("Ctrl+-")}, {keys("Ctrl+-")}},
        {Command::ResetFont, {keys("Ctrl+0")}, {keys("Ctrl+0")}},
        {Command::ToggleSidebar, {keys("Meta+Ctrl+S")}, {keys("Ctrl+Shift+S")}},
        {Command::ToggleRightSidebar, {keys("Meta+Ctrl+D")}, {keys("Ctrl+Shift+D")}},
        {Command::NextTab, {keys("Ctrl+Shift+]")}, {keys("Ctrl+PgDown")}},
        {Command::PreviousTab, {keys("Ctrl+Shift+[")}, {keys("Ctrl+PgUp")}},
        {Command::Tab1, {keys("Ctrl+1")}, {keys("Alt+1")}},
        {Command::Tab2, {keys("Ctrl+2")}, {keys("Alt+2")}},
        {Command::Tab3, {keys("Ctrl+3")}, {keys("Alt+3")}},
        {Command::Tab4, {keys("Ctrl+4")}, {keys("Alt+4")}},
        {Command::Tab5, {keys("Ctrl+5")}, {keys("Alt+5")}},
        {Command::Tab6, {keys("Ctrl+6")}, {keys("Alt+6")}},
        {Command::Tab7, {keys("Ctrl+7")}, {keys("Alt+7")}},
        {Command::Tab8, {keys("Ctrl+8")}, {keys("Alt+8")}},
        {Command::LastTab, {keys("Ctrl+9")}, {keys("Alt+9")}},
        {Command::ReopenTab, {keys("Ctrl+Shift+T")}, {keys("Ctrl+Shift+T")}},
        {Command::CloseTab, {keys("Ctrl+W")}, {keys("Ctrl+Shift+W")}},
        // Ctrl+M is Return in a terminal; the desktop minimises and maximises with its own keys.
        {Command::Minimize, {keys("Ctrl+M")}, {}},
        {Command::Zoom, {}, {}},
        {Command::FullScreen, {keys("Meta+Ctrl+F")}, {keys("F11")}},
    };
    return table;
}

QList<QKeySequence> shortcutsFor(Command command)
{
    // A linear search; a command absent from the table gets an empty list.
    for (const ShortcutRow &row : shortcutTable())
        if (row.command == command) {
#ifdef Q_OS_MACOS
            return row.mac;
#else
            return row.linux;
#endif
        }
    return {};
}

QString shortcutText(Command command)
{
    const QList<QKeySequence> sequences = shortcutsFor(command);
    // Only the first sequence is shown, so GrowFont on Linux reads as Ctrl+= even though Ctrl++
    // works too.
    return sequences.isEmpty() ? QString() : sequences.first().toString(QKeySequence::NativeText);
}

Command tabCommand(int index)
{
    // Adds index to Tab1's enum value: index 0 gives Command::Tab1, and larger indexes step
    // through the values that follow Tab1.
    return Command(int(Command::Tab1) + index);
}
