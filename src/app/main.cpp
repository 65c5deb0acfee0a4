// Start order: the toolkit, the preferences, the notification service, then the root window.
// The workspace model comes into being at its first use.

#include "workspace/app_state.h"
#include "platform/quit_signals.h"
#include "services/settings.h"
#include "app/root_window.h"
#include "style/theme.h"
#include "widgets/desktop_integration.h"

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
    // Desktop notifications are prepared here once they exist, before the first window.

    installQuitSignalHandlers([] { QApplication::closeAllWindows(); QApplication::quit(); });
    QObject::connect(&app, &QApplication::aboutToQuit, [] { Settings::instance().flush(); });

    DesktopIntegration desktop;
    AppState::instance().setTerminalIntegration(&desktop);
    RootWindow window(AppState::instance(), Settings::instance());
    // Folders named on the command line open as local tabs, like an editor's.
    QStringList folders = QApplication::arguments();
    folders.removeFirst();
    window.setInitialFolders(folders);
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
