#include "app/root_window.h"

#include "workspace/app_state.h"
#include "util/detached_task.h"
#include "screens/workspace_screen.h"
#include "services/settings.h"
#include "widgets/app_menu_bar.h"
#include "widgets/command_sidebar.h"
#include "widgets/sidebar.h"

#include <QStackedWidget>

RootWindow::RootWindow(AppState &state, Settings &settings, QWidget *parent)
    : QMainWindow(parent), _state(state), _settings(settings), _screens(new QStackedWidget(this))
{
    setWindowTitle(QStringLiteral("Kestrune"));
    setCentralWidget(_screens);
    _menu = new AppMenuBar(this, state, settings);
    connect(&_settings, &Settings::changed, this, &RootWindow::chooseScreen);
}

void RootWindow::chooseScreen()
{
    const bool onboarding = !_settings.onboardingDone() && onboardingFactory;
    if (onboarding) {
        if (!_onboarding) {
            _onboarding = onboardingFactory();
            _screens->addWidget(_onboarding);
        }
        _screens->setCurrentWidget(_onboarding);
        return;
    }
    if (!_workspace) {
        _workspace = new WorkspaceScreen(_state, _settings);
        _workspace->setInitialFolders(std::exchange(_initialFolders, {}));
        _addSidebar(_workspace);
        _addCommandPanel(_workspace);
        _screens->addWidget(_workspace);
    }
    _screens->setCurrentWidget(_workspace);
    if (_onboarding) {
        _onboarding->deleteLater();
        _onboarding = nullptr;
    }
}

void RootWindow::_addCommandPanel(WorkspaceScreen *workspace)
{
    QPointer<WorkspaceScreen> screen(workspace);
    workspace->setCommandPanel(new CommandSidebar(_settings, [screen](const QString &command) {
        if (screen)
            screen->runCommand(command);
    }));
}

void RootWindow::_addSidebar(WorkspaceScreen *workspace)
{
    QPointer<WorkspaceScreen> screen(workspace);
    auto open = [screen](ConnectionViewPtr view, Project project) {
        if (screen)
            startDetached(screen->openProject(std::move(view), std::move(project)));
    };
    // The session picker is not there yet: listing a folder's sessions does nothing for now.
    workspace->setSidebar(new Sidebar(_state, open, {}));
    startDetached(_state.refreshProjects());
}
