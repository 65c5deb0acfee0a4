#pragma once
// Every command's keys, in one table. On macOS the menus use the ⌘ combinations; on Linux a
// terminal owns the plain Ctrl keys (Ctrl+C interrupts, Ctrl+D ends, Ctrl+W erases a word), so
// Kestrune follows the Linux terminal convention there (Ctrl+Shift+C, Alt+1, Ctrl+PgDown, ...).

#include <QKeySequence>
#include <QList>

enum class Command {
    Preferences,
    Quit,
    Copy,
    Paste,
    SelectAll,
    GrowFont,
    ShrinkFont,
    ResetFont,
    ToggleSidebar,
    ToggleRightSidebar,
    NextTab,
    PreviousTab,
    Tab1, Tab2, Tab3, Tab4, Tab5, Tab6, Tab7, Tab8,
    LastTab,
    ReopenTab,
    CloseTab,
    Minimize,
    Zoom,
    FullScreen,
};

struct ShortcutRow {
    Command command;
    QList<QKeySequence> mac;   // Qt's Ctrl is ⌘ and Meta is ⌃ on macOS
    QList<QKeySequence> linux; // first entry is the one shown
};

const QList<ShortcutRow> &shortcutTable();
// The keys of this platform for a command (empty when it has none).
QList<QKeySequence> shortcutsFor(Command command);
// The keys as this platform shows them, e.g. "Ctrl+Shift+W" or "⌘W".
QString shortcutText(Command command);
Command tabCommand(int index); // Tab1 .. Tab8 for 0 .. 7
