#pragma once
// Kestrune's window: the menu bar around the screen that Settings asks for — the onboarding
// screen until onboarding is done, then the workspace screen.

#include <QMainWindow>
#include <QPointer>
#include <functional>

class AppMenuBar;
class AppState;
class QStackedWidget;
class Settings;
#include "screens/workspace_screen.h"

class RootWindow : public QMainWindow {
    Q_OBJECT
public:
    RootWindow(AppState &state, Settings &settings, QWidget *parent = nullptr);

    AppMenuBar *menu() const { return _menu; }
    WorkspaceScreen *workspace() const { return _workspace; }

    // Makes the onboarding screen; while unset, onboarding counts as done.
    std::function<QWidget *()> onboardingFactory;
    void setInitialFolders(const QStringList &folders) { _initialFolders = folders; }
    void chooseScreen();

private:
    void _addSidebar(WorkspaceScreen *workspace);
    void _addCommandPanel(WorkspaceScreen *workspace);

    AppState &_state;
    Settings &_settings;
    AppMenuBar *_menu;
    QStackedWidget *_screens;
    QPointer<WorkspaceScreen> _workspace;
    QPointer<QWidget> _onboarding;
    QStringList _initialFolders;
};
