// How long a click on a project with several tmux sessions takes to show the session picker, with
// 50 sessions on the host (3 of them in the clicked folder), on a private tmux server.
//
//   picker    - from WorkspaceScreen::openProject to the picker being shown (the listing through
//               the login shell, the parsing, the dialog built with its rows);
//   listing   - AppState::folderSessions alone;
//   migration - AppState::migrateSessionNames with nothing to rename (listing + live refresh);
//   shell     - the same login shell running `true`: the floor every listing pays;
//   per-name  - for comparison, a loop that asks tmux once per session (one display-message
//               each), through the same login shell.
// Usage: session_picker [rounds]            (QT_QPA_PLATFORM=offscreen works)
//        session_picker --show [--ask]      shows the picker with three sessions (and the kill
//                                           confirmation of the attached one), for screenshots
// HOME is a fresh empty folder unless KESTRUNE_BENCH_KEEP_HOME is set.

#include "platform/process_runner.h"
#include "platform/pty_process.h"
#include "screens/workspace_screen.h"
#include "services/settings.h"
#include "style/theme.h"
#include "util/detached_task.h"
#include "util/tmux_text.h"
#include "widgets/session_picker_dialog.h"
#include "widgets/session_tiles.h"
#include "workspace/app_state.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int kSessions = 50;

bool tmux(const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral("tmux"), args);
    return p.waitForFinished(-1) && p.exitCode() == 0;
}

bool newSession(const QString &name, const QString &folder)
{
    return tmux({QStringLiteral("new-session"), QStringLiteral("-d"), QStringLiteral("-s"), tmuxFormatLiteral(name),
                 QStringLiteral("-c"), tmuxFormatLiteral(folder)});
}

template<typename T>
T wait(QCoro::Task<T> task)
{
    return QCoro::waitFor(std::move(task));
}

// Milliseconds until a picker is shown after `start` is called; the picker is then closed.
double timeToPicker(const std::function<void()> &start)
{
    QElapsedTimer clock;
    QEventLoop loop;
    double shownAfter = -1;
    QTimer poll;
    poll.setInterval(0);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            auto *picker = qobject_cast<SessionPickerDialog *>(widget);
            if (picker && picker->isVisible()) {
                shownAfter = double(clock.nsecsElapsed()) / 1e6;
                picker->reject();
                loop.quit();
                return;
            }
        }
    });
    clock.start();
    start();
    poll.start();
    loop.exec();
    QApplication::processEvents();
    return shownAfter;
}

double timeOf(const std::function<void()> &work)
{
    QElapsedTimer clock;
    clock.start();
    work();
    return double(clock.nsecsElapsed()) / 1e6;
}

void report(const char *what, QList<double> ms)
{
    std::sort(ms.begin(), ms.end());
    std::printf("%-10s median %7.1f ms   min %7.1f   max %7.1f   (%lld rounds)\n", what, ms.at(ms.size() / 2),
                ms.first(), ms.last(), qlonglong(ms.size()));
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    theme::apply(app);
    const bool show = app.arguments().contains(QStringLiteral("--show"));
    const int rounds = !show && argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 20;
    std::setvbuf(stdout, nullptr, _IONBF, 0);

    QTemporaryDir tmp(QDir::tempPath() + QStringLiteral("/kp-XXXXXX"));
    if (!qEnvironmentVariableIsSet("KESTRUNE_BENCH_KEEP_HOME")) {
        QDir().mkpath(tmp.path() + QStringLiteral("/home"));
        qputenv("HOME", QFile::encodeName(tmp.path() + QStringLiteral("/home")));
    }
    QDir().mkpath(tmp.path() + QStringLiteral("/t"));
    qputenv("TMUX_TMPDIR", QFile::encodeName(tmp.path() + QStringLiteral("/t")));
    qunsetenv("TMUX");

    const QString demo = tmp.path() + QStringLiteral("/projets/site-vitrine");
    QDir().mkpath(demo);
    const Project project = projectForPath(demo);
    // Three sessions in the folder: the canonical one, a second one running an agent, a legacy
    // one that another device is attached to.
    newSession(project.tmux, demo);
    newSession(project.tmux + QStringLiteral("-2"), demo);
    tmux({QStringLiteral("send-keys"), QStringLiteral("-t"), tmuxWindowTarget(project.tmux + QStringLiteral("-2")),
          QStringLiteral("exec -a claude sleep 100000"), QStringLiteral("Enter")});
    newSession(QStringLiteral("ot-site-vitrine"), demo);
    PtyProcess device;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TERM"), QStringLiteral("xterm-256color"));
    device.start(QStringLiteral("tmux"), {QStringLiteral("attach"), QStringLiteral("-t"), QStringLiteral("=ot-site-vitrine")},
                 env, 100, 30);
    if (!show) {
        for (int i = 3; i < kSessions; ++i) {
            const QString folder = tmp.path() + QStringLiteral("/projets/p%1").arg(i, 2, 10, QLatin1Char('0'));
            QDir().mkpath(folder);
            newSession(tmuxSessionForPath(folder), folder);
        }
    }
    QThread::msleep(500); // the shells settle and the agent's name shows

    Settings settings(std::make_unique<QSettings>(tmp.filePath(QStringLiteral("prefs.ini")), QSettings::IniFormat));
    settings.load();
    AppStateOptions options;
    options.startTimers = false;
    options.sessionFactory = [](ConnectionViewPtr, const Project &) { return nullptr; };
    AppState state(settings, options);
    WorkspaceScreen screen(state, settings, WorkspaceScreen::Options{false});
    screen.resize(1280, 800);
    screen.setWindowTitle(QStringLiteral("Kestrune"));
    screen.show();
    const ConnectionViewPtr local = state.localView();
    wait(state.migrateSessionNames(local));

    if (show) {
        startDetached(screen.openProject(local, project));
        // --ask: the kill confirmation of the session a device is attached to, over the picker.
        if (app.arguments().contains(QStringLiteral("--ask"))) {
            QTimer::singleShot(1500, &app, [] {
                for (QWidget *widget : QApplication::topLevelWidgets())
                    if (auto *picker = qobject_cast<SessionPickerDialog *>(widget); picker && !picker->tiles().isEmpty())
                        picker->tiles().first()->deleteButton()->click();
            });
        }
        return app.exec();
    }

    std::printf("%d tmux sessions, 3 in the folder; shell %s\n", kSessions, qPrintable(loginShell()));
    QList<double> picker, listing, migration, shell, perName;
    const QString loop = QStringLiteral(
        "for s in $(tmux list-sessions -F '#{session_name}' 2>/dev/null | grep '^ot-'); do echo $s'|'$(tmux "
        "display-message -p -t $s '#{pane_current_path}|#{session_created}|#{session_attached}|#{session_activity}|"
        "#{pane_current_command}'); done");
    for (int round = 0; round < rounds; ++round) {
        picker << timeToPicker([&] { startDetached(screen.openProject(local, project)); });
        listing << timeOf([&] {
            if (wait(state.folderSessions(local, demo)).size() != 3)
                std::printf("unexpected listing\n");
        });
        migration << timeOf([&] { wait(state.migrateSessionNames(local)); });
        shell << timeOf([&] { wait(runLoginShell(QStringLiteral("true"))); });
        perName << timeOf([&] { wait(runLoginShell(loop)); });
    }
    report("picker", picker);
    report("listing", listing);
    report("migration", migration);
    report("shell", shell);
    report("per-name", perName);
    tmux({QStringLiteral("kill-server")});
    return 0;
}
