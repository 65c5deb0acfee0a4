#pragma once
// Kestrune's window: the menu bar around the screen that Settings asks for — the onboarding
// screen until onboarding is done, then the workspace screen — and the settings and the guide,
// opened over whichever screen is shown.

#include <QMainWindow>
#include <QPointer>
#include <QSize>
#include <qcoro/qcorotask.h>

class AppMenuBar;
class AppState;
class OnboardingScreen;
class QStackedWidget;
class Settings;
#include "screens/workspace_screen.h"

class RootWindow : public QMainWindow {
    Q_OBJECT
public:
    // Every screen and dialog fits in full at this size.
    static constexpr QSize kMinimumSize{800, 560};

    RootWindow(AppState &state, Settings &settings, QWidget *parent = nullptr);

    AppMenuBar *menu() const { return _menu; }
    WorkspaceScreen *workspace() const { return _workspace; }

    // Opens folders as local tabs, on the workspace once it is there.
    void openFolders(const QStringList &folders);
    // Shown, restored if minimised, raised and given the focus (or flashing when the desktop
    // refuses to hand over the focus).
    void bringToFront();
    void chooseScreen();

protected:
    // Quitting: the window's size, place and state are kept for the next start.
    void closeEvent(QCloseEvent *event) override;

private:
    void _addSidebar(WorkspaceScreen *workspace);
    void _addCommandPanel(WorkspaceScreen *workspace);
    void _showSettings();
    void _showGuide();
    void _showConnections();
    QCoro::Task<> _whileShown(QCoro::Task<> dialog);

    AppState &_state;
    Settings &_settings;
    AppMenuBar *_menu;
    QStackedWidget *_screens;
    QPointer<WorkspaceScreen> _workspace;
    QPointer<OnboardingScreen> _onboarding;
    bool _dialogShown = false;
    QStringList _initialFolders;
};
