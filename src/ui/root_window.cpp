/*
 * Builds the main window around a stack of screens and picks which one shows each time the
 * settings change. While onboarding is unfinished and a factory is set, an onboarding screen is
 * made once and shown. Otherwise the workspace screen is made on first need, given the initial
 * folders once, and any onboarding screen is deleted.
 */
#include "ui/root_window.h"

#include "app_state.h"
#include "screens/workspace_screen.h"
#include "services/settings.h"
#include "widgets/app_menu_bar.h"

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
        _screens->addWidget(_workspace);
    }
    _screens->setCurrentWidget(_workspace);
    if (_onboarding) {
        _onboarding->deleteLater();
        _onboarding = nullptr;
    }
}
