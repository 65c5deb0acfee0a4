// Start order: the toolkit, the preferences, the notification service, then the root window.
// The workspace model comes into being at its first use.

#include "workspace/app_state.h"
#include "platform/quit_signals.h"
#include "services/app_notifications.h"
#include "services/freedesktop_notifications.h"
#include "services/settings.h"
#include "app/root_window.h"
#include "style/theme.h"
#include "util/detached_task.h"
#include "widgets/desktop_integration.h"
#include "widgets/tray_notifications.h"
#include "widgets/window_activation.h"

#include <QApplication>
#include <QLocale>
#include <QScreen>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Kestrune"));
    QApplication::setApplicationName(QStringLiteral("Kestrune"));
    // The toolkit's own texts stay in American English; Kestrune's texts are French.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    theme::apply(app);

    Settings::instance().load();
    // Prepared without waiting: a desktop without a notification server must not delay the window,
    // and nothing can finish before the first tab is open anyway.
    AppNotifications &notifications = AppNotifications::instance();
#ifdef KESTRUNE_MACOS
    notifications.setService(std::make_unique<TrayNotifications>());
#else
    notifications.setService(std::make_unique<FreedesktopNotifications>());
#endif
    startDetached(notifications.init());

    installQuitSignalHandlers([] { QApplication::closeAllWindows(); QApplication::quit(); });
    QObject::connect(&app, &QApplication::aboutToQuit, [] { Settings::instance().flush(); });

    DesktopIntegration desktop;
    AppState::instance().setTerminalIntegration(&desktop);
    RootWindow window(AppState::instance(), Settings::instance());
    // Folders named on the command line open as local tabs, like an editor's.
    QStringList folders = QApplication::arguments();
    folders.removeFirst();
    window.setInitialFolders(folders);
    QObject::connect(&notifications, &AppNotifications::activated, &window,
                     [&window](const QString &token) { bringWindowForward(&window, token); });
    window.chooseScreen();
    const QSize preferred(1200, 800);
    window.resize(preferred.boundedTo(window.screen()->availableSize()));
    window.show();
    const int code = QApplication::exec();
    // The tab clients end with their sessions' objects; the tmux sessions live on.
    AppState::instance().releaseTabs();
    AppState::instance().setTerminalIntegration(nullptr);
    return code;
}
