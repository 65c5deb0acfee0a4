// Start order: the command line (answered without a window when it asks for help, the version,
// or names nothing that can open), the toolkit, the one running instance (a second start hands
// its folders over and ends), the preferences, the notification service, then the root window.
// The workspace model comes into being at its first use.

#include "workspace/app_state.h"
#include "platform/quit_signals.h"
#include "services/app_notifications.h"
#include "services/freedesktop_notifications.h"
#include "platform/single_instance.h"
#include "services/settings.h"
#include "app/root_window.h"
#include "platform/toolkit_language.h"
#include "style/theme.h"
#include "util/app_info.h"
#include "util/command_line.h"
#include "util/detached_task.h"
#include "widgets/desktop_integration.h"
#include "widgets/tray_notifications.h"
#include "widgets/window_placement.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QScreen>
#include <cstdio>

namespace {
void print(FILE *stream, const QString &text)
{
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

QStringList argumentsOf(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}
} // namespace

int main(int argc, char **argv)
{
    const CommandLine line = parseCommandLine(argumentsOf(argc, argv), QDir::currentPath());
    switch (line.action) {
    case CommandLine::Action::Help:
        print(stdout, commandLineHelp());
        return 0;
    case CommandLine::Action::Version:
        print(stdout, commandLineVersion());
        return 0;
    case CommandLine::Action::UsageError:
        print(stderr, line.errors.join(u'\n') + u'\n');
        return 2;
    case CommandLine::Action::Run:
        break;
    }
    if (!line.errors.isEmpty())
        print(stderr, line.errors.join(u'\n') + u'\n');
    if (line.nothingToOpen())
        return 1;

    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Kestrune"));
    QApplication::setApplicationName(QStringLiteral("Kestrune"));
    QApplication::setApplicationVersion(appVersion());
    QGuiApplication::setDesktopFileName(appDesktopEntry());
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/kestrune/kestrune.svg")));

    SingleInstance instance(SingleInstance::defaultSocketPath());
    switch (instance.start(line.folders)) {
    case SingleInstance::Role::HandedOver:
        return 0;
    case SingleInstance::Role::NoAnswer:
        print(stderr, QStringLiteral("kestrune\u00A0: %1.\n").arg(instance.problem()));
        return 1;
    case SingleInstance::Role::Standalone:
        print(stderr, QStringLiteral("kestrune\u00A0: pas de contrôle d'instance unique (%1).\n").arg(instance.problem()));
        break;
    case SingleInstance::Role::Primary:
        break;
    }

    useToolkitLanguage(app);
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
    // Folders named on the command line open as local tabs, like an editor's; so do those that
    // later starts hand over, and the window comes to the front.
    window.openFolders(line.folders);
    QObject::connect(&instance, &SingleInstance::foldersReceived, &window, [&window](const QStringList &folders) {
        window.openFolders(folders);
        window.bringToFront();
    });
    QObject::connect(&notifications, &AppNotifications::activated, &window, [&window](const QString &token) {
        // Under Wayland, Qt hands the desktop's activation token (sent with the notification's click)
        // to the compositor with the next activation request.
        if (!token.isEmpty() && QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
            qputenv("XDG_ACTIVATION_TOKEN", token.toUtf8());
        window.bringToFront();
    });
    window.chooseScreen();
    // As it was left at the last quit; else a comfortable size.
    if (!restoreWindowPlacement(&window, Settings::instance())) {
        const QSize preferred(1200, 800);
        window.resize(preferred.boundedTo(window.screen()->availableSize()));
    }
    window.show();
    const int code = QApplication::exec();
    // The tab clients end with their sessions' objects; the tmux sessions live on.
    AppState::instance().releaseTabs();
    AppState::instance().setTerminalIntegration(nullptr);
    return code;
}
