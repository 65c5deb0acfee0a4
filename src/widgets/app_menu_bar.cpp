/*
 * Builds the application's menus. Each action is bound to a Command, takes its shortcuts from
 * shortcutsFor, and is kept in _actions so other code can look it up by command. Tab commands go
 * to AppState and view commands to Settings. Copy, Paste and Select All are handed by slot name to
 * the focused widget or its nearest ancestor that has the slot. Paste first offers the clipboard
 * to the active tab as an image and pastes text only when that returns false. Handlers check
 * _window, which turns null once the window is destroyed.
 */
#include "widgets/app_menu_bar.h"

#include "workspace/app_state.h"
#include "util/detached_task.h"
#include "services/settings.h"
#include "util/app_info.h"

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMetaObject>
#include <QWidget>

namespace {
const char *slotFor(EditRequest request)
{
    switch (request) {
    case EditRequest::Copy:
        return "copy";
    case EditRequest::Paste:
        return "paste";
    case EditRequest::SelectAll:
        return "selectAll";
    }
    return "";
}
} // namespace

AppMenuBar::AppMenuBar(QMainWindow *window, AppState &state, Settings &settings)
    : QObject(window), _window(window), _state(state), _settings(settings)
{
#ifdef Q_OS_MACOS
    // A menu bar with no parent becomes macOS's application-wide menu bar instead of one inside
    // the window.
    _menuBar = new QMenuBar(nullptr); // the system menu bar
#else
    _menuBar = new QMenuBar(window);
    // setMenuBar places the bar in the window, which takes ownership of it.
    window->setMenuBar(_menuBar);
#endif

    QMenu *app = _menuBar->addMenu(QStringLiteral("Kestrune"));
    QAction *about = app->addAction(QStringLiteral("À propos de Kestrune"), this, &AppMenuBar::_showAbout);
    // AboutRole, PreferencesRole and QuitRole let Qt move these actions into the macOS application
    // menu; elsewhere they stay in this menu.
    about->setMenuRole(QAction::AboutRole);
    app->addSeparator();
    _add(app, QStringLiteral("Préférences…"), Command::Preferences, [this] { _preferences(); })
        ->setMenuRole(QAction::PreferencesRole);
    app->addSeparator();
    _add(app, QStringLiteral("Quitter Kestrune"), Command::Quit, [] { QApplication::closeAllWindows(); })
        ->setMenuRole(QAction::QuitRole);

    QMenu *edit = _menuBar->addMenu(QStringLiteral("Édition"));
    _add(edit, QStringLiteral("Copier"), Command::Copy, [this] { _copy(); });
    _add(edit, QStringLiteral("Coller"), Command::Paste, [this] { _paste(); });
    _add(edit, QStringLiteral("Tout sélectionner"), Command::SelectAll, [this] { _selectAll(); });

    QMenu *view = _menuBar->addMenu(QStringLiteral("Affichage"));
    _add(view, QStringLiteral("Agrandir le texte"), Command::GrowFont, [this] { _settings.bumpFontSize(+1); });
    _add(view, QStringLiteral("Réduire le texte"), Command::ShrinkFont, [this] { _settings.bumpFontSize(-1); });
    _add(view, QStringLiteral("Taille par défaut"), Command::ResetFont, [this] { _settings.resetFontSize(); });
    view->addSeparator();
    _add(view, QStringLiteral("Barre latérale des projets"), Command::ToggleSidebar, [this] { _settings.toggleSidebar(); });
    _add(view, QStringLiteral("Barre des commandes rapides"), Command::ToggleRightSidebar,
         [this] { _settings.toggleRightSidebar(); });

    QMenu *tabs = _menuBar->addMenu(QStringLiteral("Onglet"));
    _add(tabs, QStringLiteral("Onglet suivant"), Command::NextTab, [this] { _cycleTab(+1); });
    _add(tabs, QStringLiteral("Onglet précédent"), Command::PreviousTab, [this] { _cycleTab(-1); });
    tabs->addSeparator();
    // Eight numbered tabs: i runs from 0 to 7, the label shows i + 1, and tabCommand(i) picks the
    // command, so "Onglet 1" selects index 0.
    for (int i = 0; i < 8; ++i)
        _add(tabs, QStringLiteral("Onglet %1").arg(i + 1), tabCommand(i), [this, i] { _selectTab(i); });
    _add(tabs, QStringLiteral("Dernier onglet"), Command::LastTab, [this] { _lastTab(); });
    tabs->addSeparator();
    _add(tabs, QStringLiteral("Rouvrir l'onglet fermé"), Command::ReopenTab, [this] { _reopenTab(); });
    _add(tabs, QStringLiteral("Fermer l'onglet"), Command::CloseTab, [this] { _closeTab(); });

    _addWindowMenu();

    QMenu *help = _menuBar->addMenu(QStringLiteral("Aide"));
    help->addAction(QStringLiteral("Guide d'utilisation"), this, &AppMenuBar::_showGuide);
}

void AppMenuBar::_addWindowMenu()
{
    QMenu *menu = _menuBar->addMenu(QStringLiteral("Fenêtre"));
    _add(menu, QStringLiteral("Réduire"), Command::Minimize, [this] {
        if (_window)
            _window->showMinimized();
    });
    QAction *zoom = _add(menu, QStringLiteral("Agrandir"), Command::Zoom, [this] {
        if (_window)
            _window->setWindowState(_window->windowState() ^ Qt::WindowMaximized);
    });
    QAction *fullScreen = _add(menu, QStringLiteral("Plein écran"), Command::FullScreen, [this] {
        if (_window)
            _window->setWindowState(_window->windowState() ^ Qt::WindowFullScreen);
    });
    zoom->setCheckable(true);
    fullScreen->setCheckable(true);
    // The marks follow the window, whatever changed its state (the desktop's own keys too).
    connect(menu, &QMenu::aboutToShow, this, [this, zoom, fullScreen] {
        if (!_window)
            return;
        zoom->setChecked(_window->isMaximized());
        fullScreen->setChecked(_window->isFullScreen());
    });
}

QList<QMenu *> AppMenuBar::menus() const
{
    QList<QMenu *> list;
    // Only top-level entries that carry a submenu are counted, in menu order.
    for (QAction *action : _menuBar->actions())
        if (action->menu())
            list << action->menu();
    return list;
}

QAction *AppMenuBar::_add(QMenu *menu, const QString &text, Command command, std::function<void()> run)
{
    QAction *action = menu->addAction(text);
    action->setShortcuts(shortcutsFor(command));
    // Application-wide: the terminal view, a dialog's field or the sidebar may have the focus.
    action->setShortcutContext(Qt::ApplicationShortcut);
    // The std::function is moved into the lambda, which lives as long as the connection.
    connect(action, &QAction::triggered, this, [run = std::move(run)] { run(); });
    // The action is registered with the window too, so the window carries the shortcut whatever
    // the menu bar's parent is.
    if (_window)
        _window->addAction(action);
    // action(command) reads this hash; a command never added gives nullptr.
    _actions.insert(command, action);
    return action;
}

void AppMenuBar::_showAbout()
{
    if (!_window)
        return;
    auto *box = new QMessageBox(QMessageBox::NoIcon, QStringLiteral("À propos de Kestrune"),
                                QStringLiteral("Kestrune %1").arg(appVersion()), QMessageBox::Ok, _window);
    box->setObjectName(QStringLiteral("aboutBox"));
    box->setInformativeText(QStringLiteral("Chaque dossier de projet dans un onglet, sur une session tmux qui "
                                           "survit à la fermeture de la fenêtre."));
    box->setIconPixmap(QApplication::windowIcon().pixmap(64, 64));
    // WA_DeleteOnClose frees the box once it closes. open() shows it window-modal without
    // blocking, so this method returns at once.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

void AppMenuBar::_preferences()
{
    // Does nothing when there is no window or no handler is set.
    if (_window && onPreferences)
        onPreferences();
}

void AppMenuBar::_showGuide()
{
    if (_window && onShowGuide)
        onShowGuide();
}

bool AppMenuBar::_routeToFocus(EditRequest request)
{
    QWidget *focused = QApplication::focusWidget();
    const QByteArray slot = slotFor(request);
    // Walks up from the focused widget, and the first widget with a matching slot takes the
    // request, so a child's own copy wins over a parent's.
    for (QWidget *widget = focused; widget; widget = widget->parentWidget()) {
        const QMetaObject *meta = widget->metaObject();
        // normalizedSignature puts "copy" + "()" into the form indexOfMethod looks up; the result
        // of invokeMethod says whether the slot ran.
        if (meta->indexOfMethod(QMetaObject::normalizedSignature(slot + "()")) >= 0)
            return QMetaObject::invokeMethod(widget, slot.constData());
    }
    // With nothing focused, or no ancestor that has the slot, the request is dropped and false is
    // returned.
    return false;
}

void AppMenuBar::_copy()
{
    _routeToFocus(EditRequest::Copy);
}

void AppMenuBar::_paste()
{
    startDetached(_pasteImageOrText());
}

QCoro::Task<> AppMenuBar::_pasteImageOrText()
{
    QPointer<AppMenuBar> self(this);
    // The tab active when the command was chosen receives the image, even if another is by the end.
    const bool image = co_await _state.tryPasteImage(_state.activeSession());
    // self guards against the menu bar being destroyed while tryPasteImage was pending; text is
    // pasted only when no image was taken.
    if (self && !image)
        _routeToFocus(EditRequest::Paste);
}

void AppMenuBar::_selectAll()
{
    _routeToFocus(EditRequest::SelectAll);
}

std::optional<int> AppMenuBar::cycleTarget(int activeIndex, int count, int step)
{
    // With no tabs there is nothing to select, and the modulo by zero below is avoided.
    if (count <= 0)
        return std::nullopt;
    // The double modulo keeps a negative sum in range: with active 0, count 3 and step -1, (-1 % 3
    // + 3) % 3 = 2, the last tab; with active 2 and step +1, the result is 0.
    return ((activeIndex + step) % count + count) % count;
}

void AppMenuBar::_cycleTab(int step)
{
    if (const auto target = cycleTarget(_state.activeIndex(), int(_state.sessions().size()), step))
        _state.selectTab(*target);
}

void AppMenuBar::_selectTab(int index)
{
    _state.selectTab(index);
}

void AppMenuBar::_lastTab()
{
    // The count is read when the command runs, so the target follows tabs opened or closed since
    // the menu was built.
    _state.selectTab(int(_state.sessions().size()) - 1);
}

void AppMenuBar::_reopenTab()
{
    // reopenLastClosedTab is a coroutine; startDetached runs it without waiting and swallows
    // anything it throws.
    startDetached(_state.reopenLastClosedTab());
}

void AppMenuBar::_closeTab()
{
    // With no active tab, the command does nothing.
    if (TmuxSession *active = _state.activeSession())
        startDetached(_state.closeTab(active));
}
