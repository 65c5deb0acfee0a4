/*
 * Builds the main window around a stack of screens and moves from onboarding to the workspace as
 * Settings changes. chooseScreen runs at each Settings::changed signal; it builds the workspace
 * once, with its sidebar and command panel, and drops the onboarding screen. Folders asked for
 * before the workspace exists wait in _initialFolders and are handed to it when it is built. The
 * three dialogs share the _dialogShown flag, which _whileShown resets once the dialog's task has
 * ended.
 */
#include "app/root_window.h"

#include "workspace/app_state.h"
#include "util/detached_task.h"
#include "screens/connections_dialog.h"
#include "screens/guide_dialog.h"
#include "screens/onboarding_screen.h"
#include "screens/settings_dialog.h"
#include "screens/workspace_screen.h"
#include "services/settings.h"
#include "widgets/app_menu_bar.h"
#include "widgets/command_sidebar.h"
#include "widgets/sidebar.h"
#include "widgets/window_placement.h"

#include <QApplication>
#include <QStackedWidget>

RootWindow::RootWindow(AppState &state, Settings &settings, QWidget *parent)
    : QMainWindow(parent), _state(state), _settings(settings), _screens(new QStackedWidget(this))
{
    setWindowTitle(QStringLiteral("Kestrune"));
    setCentralWidget(_screens);
    setMinimumSize(kMinimumSize);
    _menu = new AppMenuBar(this, state, settings);
    _menu->onPreferences = [this] { _showSettings(); };
    _menu->onShowGuide = [this] { _showGuide(); };
    connect(&_settings, &Settings::changed, this, &RootWindow::chooseScreen);
}

// One of these dialogs at a time: opening one while another is shown does nothing.
void RootWindow::_showSettings()
{
    // std::exchange sets the flag and returns its old value, so the dialog starts only when the
    // old value was false.
    if (!std::exchange(_dialogShown, true))
        startDetached(_whileShown(showSettingsDialog(_screens, _state, _settings)));
}

void RootWindow::_showGuide()
{
    if (!std::exchange(_dialogShown, true))
        startDetached(_whileShown(showGuideDialog(_screens)));
}

void RootWindow::_showConnections()
{
    if (!std::exchange(_dialogShown, true))
        startDetached(_whileShown(showConnectionsDialog(_screens, _state)));
}

QCoro::Task<> RootWindow::_whileShown(QCoro::Task<> dialog)
{
    // The window may be destroyed while the dialog is awaited; the QPointer is null then, and no
    // member may be touched.
    QPointer<RootWindow> self(this);
    co_await std::move(dialog);
    if (!self)
        co_return;
    _dialogShown = false;
    // The keyboard goes back to the workspace only when it is the screen shown; under onboarding
    // nothing is handed back.
    if (_workspace && _screens->currentWidget() == _workspace)
        _workspace->returnKeyboard();
}

void RootWindow::chooseScreen()
{
    if (!_settings.onboardingDone()) {
        if (!_onboarding) {
            _onboarding = new OnboardingScreen(_state, _settings);
            _screens->addWidget(_onboarding);
        }
        _screens->setCurrentWidget(_onboarding);
        return;
    }
    if (!_workspace) {
        _workspace = new WorkspaceScreen(_state, _settings);
        // Folders queued by openFolders before the workspace existed open now, and the list is
        // emptied at the same time so none opens twice.
        _workspace->openFolders(std::exchange(_initialFolders, {}));
        _workspace->onShowSettings = [this] { _showSettings(); };
        _workspace->onShowGuide = [this] { _showGuide(); };
        _addSidebar(_workspace);
        _addCommandPanel(_workspace);
        _screens->addWidget(_workspace);
    }
    _screens->setCurrentWidget(_workspace);
    // Once onboarding is done its screen is never shown again; deleteLater leaves the deletion to
    // the event loop, and clearing the pointer keeps a later call from using it.
    if (_onboarding) {
        _onboarding->deleteLater();
        _onboarding = nullptr;
    }
}

void RootWindow::closeEvent(QCloseEvent *event)
{
    rememberWindowPlacement(this, _settings);
    QMainWindow::closeEvent(event);
}

void RootWindow::_addCommandPanel(WorkspaceScreen *workspace)
{
    // The panel's callback may outlive the workspace; through the QPointer, a command sent after
    // that does nothing.
    QPointer<WorkspaceScreen> screen(workspace);
    workspace->setCommandPanel(new CommandSidebar(_settings, [screen](const QString &command) {
        if (screen)
            screen->runCommand(command);
    }));
}

void RootWindow::openFolders(const QStringList &folders)
{
    if (_workspace)
        _workspace->openFolders(folders);
    else
        _initialFolders += folders;
}

void RootWindow::bringToFront()
{
    // Only the minimised bit is cleared, so a maximised or full-screen state is kept.
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
    QApplication::alert(this);
}

void RootWindow::_addSidebar(WorkspaceScreen *workspace)
{
    QPointer<WorkspaceScreen> screen(workspace);
    auto open = [screen](ConnectionViewPtr view, Project project) {
        if (screen)
            startDetached(screen->openProject(std::move(view), std::move(project)));
    };
    auto showSessions = [screen](ConnectionViewPtr view, Project project) {
        if (screen)
            startDetached(screen->showSessions(std::move(view), std::move(project)));
    };
    auto *sidebar = new Sidebar(_state, open, showSessions);
    // Another session goes through the shared state rather than the screen, so this callback needs
    // no QPointer guard.
    sidebar->onAnotherSession = [state = &_state](ConnectionViewPtr view, Project project) {
        startDetached(state->openAnotherSession(std::move(view), std::move(project)));
    };
    sidebar->onShowConnections = [this] { _showConnections(); };
    sidebar->onDisconnect = [this](QString connectionId) {
        startDetached(_state.disconnectConnection(std::move(connectionId)));
    };
    workspace->setSidebar(sidebar);
    // The project list is refreshed in the background once the sidebar exists, without waiting for
    // it.
    startDetached(_state.refreshProjects());
}
