#pragma once
// The application's menus and every command's shortcut. On macOS the menus go to the system menu
// bar (About, Preferences and Quit through Qt's menu roles); elsewhere a menu bar in the window.
// The actions are application-wide shortcuts, so they work whichever element has the focus.

#include "widgets/shortcuts.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class AppState;
class QAction;
class QMainWindow;
class QMenu;
class QMenuBar;
class QWidget;
class Settings;

enum class EditRequest { Copy, Paste, SelectAll };

class AppMenuBar : public QObject {
    Q_OBJECT
public:
    AppMenuBar(QMainWindow *window, AppState &state, Settings &settings);

    QMenuBar *menuBar() const { return _menuBar; }
    QAction *action(Command command) const { return _actions.value(command); }
    QList<QMenu *> menus() const;

    // Dialogs opened over whatever screen is shown; nothing while unset.
    std::function<void()> onPreferences;
    std::function<void()> onShowGuide;

    // The tab that cycling selects, or none with no tab.
    static std::optional<int> cycleTarget(int activeIndex, int count, int step);

private:
    // The menu commands.
    void _preferences();
    void _showGuide();
    void _copy();
    void _paste();
    // An image on the clipboard becomes an upload into the active project; else the focused
    // element pastes the clipboard's text.
    QCoro::Task<> _pasteImageOrText();
    void _selectAll();
    void _cycleTab(int step);
    void _selectTab(int index);
    void _lastTab();
    void _reopenTab();
    void _closeTab();
    // Hands an edit request to the focused element or the nearest ancestor that handles it.
    static bool _routeToFocus(EditRequest request);
    QAction *_add(QMenu *menu, const QString &text, Command command, std::function<void()> run);
    void _showAbout();
    void _addWindowMenu();

    QPointer<QMainWindow> _window;
    AppState &_state;
    Settings &_settings;
    QMenuBar *_menuBar;
    QHash<Command, QAction *> _actions;
};
