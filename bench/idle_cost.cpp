// What an idle workspace costs: Kestrune's model with N tmux tabs (and optionally a joined server)
// doing its periodic work (the idle check every 2 s, the live-session refresh of every connection
// every 8 s) while nothing happens in the tabs. Reports the CPU time, as a share of one core, of
//   process   - this process (the model and the tabs' terminal emulators; no window is drawn);
//   finished  - its children that ended meanwhile (login shells, tmux and ssh commands);
//   live      - its children alive throughout, with the children they ended (the tabs' tmux
//               clients, the ssh client of the shell kept open on the server);
//   tmux      - the tmux server of the tabs;
//   ssh       - the ssh master of the server, when one is joined.
// HOME is a fresh folder with a typical login profile (Debian's default .profile and .bashrc, plus
// a PATH addition); SHELL is /bin/bash unless set. Then, per listing of live sessions, the CPU
// time of this computer's processes: through the login shell ("$SHELL -l -c 'tmux list-sessions'",
// over ssh for the server) against Kestrune's listing (tmux run directly; on the server through
// the shell kept open there). See bench/README.md.
//
// Usage: idle_cost [--tabs 10] [--seconds 60] [--settle 10] [--ssh USER@HOST:PORT] [--profile-line TEXT]
//   --ssh joins a server reached by key (no password), as if through the connections dialog;
//   --profile-line adds a line to the login profile (e.g. a version manager's init); the tabs'
//   own login shells must be over before measuring (--settle, seconds after the tabs opened).

#include "workspace/app_state.h"
#include "platform/process_runner.h"
#include "services/host_shell.h"
#include "services/live_sessions.h"
#include "services/settings.h"
#include "services/ssh_connection.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <qcoro/qcorotask.h>

#include <cstdio>
#include <cstring>
#include <sys/resource.h>
#include <unistd.h>

namespace {

void writeFile(const QString &path, const QByteArray &text)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(text);
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

double seconds(const timeval &t)
{
    return double(t.tv_sec) + double(t.tv_usec) * 1e-6;
}

// utime + stime of a live process, and cutime + cstime (its ended children), in seconds; the
// fields after the command name, which may hold spaces.
double processSeconds(qint64 pid)
{
    const QByteArray stat = readFile(QStringLiteral("/proc/%1/stat").arg(pid));
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 15)
        return 0;
    qint64 ticks = 0;
    for (int i = 11; i <= 14; ++i)
        ticks += fields.at(i).toLongLong();
    return double(ticks) / double(sysconf(_SC_CLK_TCK));
}

qint64 parentOf(qint64 pid)
{
    const QByteArray stat = readFile(QStringLiteral("/proc/%1/stat").arg(pid));
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 1 ? fields.at(1).toLongLong() : -1;
}

QList<qint64> processesWhere(const std::function<bool(qint64)> &keep)
{
    QList<qint64> pids;
    for (const QString &name : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool ok = false;
        const qint64 pid = name.toLongLong(&ok);
        if (ok && keep(pid))
            pids << pid;
    }
    return pids;
}

double sumSeconds(const QList<qint64> &pids)
{
    double total = 0;
    for (qint64 pid : pids)
        total += processSeconds(pid);
    return total;
}

double childrenSeconds()
{
    rusage children{};
    getrusage(RUSAGE_CHILDREN, &children);
    return seconds(children.ru_utime) + seconds(children.ru_stime);
}

// CPU time of the finished children per run of `list`, over `runs` runs one after the other.
double perListing(int runs, const std::function<QCoro::Task<>()> &list)
{
    const double before = childrenSeconds();
    for (int i = 0; i < runs; ++i)
        QCoro::waitFor(list());
    return (childrenSeconds() - before) / runs;
}

struct Sample {
    double process = 0, finished = 0, live = 0, tmux = 0, ssh = 0;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int tabs = 10;
    int duration = 60;
    int settle = 10;
    QString ssh;
    QByteArray profileLine;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--tabs") == 0 && i + 1 < argc)
            tabs = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc)
            duration = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--settle") == 0 && i + 1 < argc)
            settle = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--ssh") == 0 && i + 1 < argc)
            ssh = QString::fromLocal8Bit(argv[++i]);
        else if (std::strcmp(argv[i], "--profile-line") == 0 && i + 1 < argc)
            profileLine = QByteArray(argv[++i]) + '\n';
    }

    QTemporaryDir dir(QStringLiteral("/tmp/kidle-XXXXXX"));
    const QString home = dir.filePath(QStringLiteral("home"));
    QDir().mkpath(home + QStringLiteral("/projets"));
    QDir().mkpath(dir.filePath(QStringLiteral("t")));
    QFile::copy(QStringLiteral("/etc/skel/.bashrc"), home + QStringLiteral("/.bashrc"));
    writeFile(home + QStringLiteral("/.profile"), readFile(QStringLiteral("/etc/skel/.profile"))
                                                      + "export PATH=\"$HOME/.local/bin:$PATH\"\n" + profileLine);
    qputenv("HOME", home.toUtf8());
    qputenv("TMUX_TMPDIR", dir.filePath(QStringLiteral("t")).toUtf8());
    if (qEnvironmentVariableIsEmpty("SHELL"))
        qputenv("SHELL", "/bin/bash");
    qunsetenv("TMUX");

    Settings settings(std::make_unique<QSettings>(dir.filePath(QStringLiteral("prefs.ini")), QSettings::IniFormat));
    settings.load();
    AppState state(settings);

    std::shared_ptr<SshConnection> connection;
    if (!ssh.isEmpty()) {
        const QString user = ssh.section(QLatin1Char('@'), 0, 0);
        const QString host = ssh.section(QLatin1Char('@'), 1).section(QLatin1Char(':'), 0, 0);
        const int port = ssh.section(QLatin1Char(':'), 1).toInt();
        connection = std::make_shared<SshConnection>(SshProfile{SshProfile::newId(), host, host, port ? port : 22, user, "~"});
        connection->prepareControlPath();
        try {
            const QString remoteHome = QCoro::waitFor(connection->runCommand(QStringLiteral("echo \"$HOME\""))).trimmed();
            connection->markConnected(remoteHome);
        } catch (const SshException &e) {
            std::fprintf(stderr, "cannot reach %s: %s\n", qPrintable(ssh), qPrintable(e.message()));
            return 1;
        }
        state.addConnection(ConnectionView::remote(connection));
    }

    for (int i = 0; i < tabs; ++i) {
        const QString folder = home + QStringLiteral("/projets/p%1").arg(i);
        QDir().mkpath(folder);
        Project project = projectForPath(folder);
        QCoro::waitFor(state.openProject(state.localView(), std::move(project)));
    }
    std::printf("%d tabs, %d connection(s), SHELL=%s; settling %d s, then measuring %d s\n", tabs,
                int(state.connections().size()), qgetenv("SHELL").constData(), settle, duration);
    std::fflush(stdout);

    const auto wait = [](int ms) {
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
    };
    wait(settle * 1000);

    const qint64 self = getpid();
    QProcess tmuxPid;
    tmuxPid.start(QStringLiteral("tmux"), {QStringLiteral("display-message"), QStringLiteral("-p"), QStringLiteral("#{pid}")});
    tmuxPid.waitForFinished();
    const qint64 tmuxServer = tmuxPid.readAllStandardOutput().trimmed().toLongLong();
    const QList<qint64> liveChildren = processesWhere([self](qint64 pid) { return parentOf(pid) == self; });
    const QList<qint64> masters = connection ? processesWhere([&](qint64 pid) {
        return pid != self && readFile(QStringLiteral("/proc/%1/cmdline").arg(pid)).contains(connection->controlPath().toUtf8())
            && parentOf(pid) != self;
    }) : QList<qint64>{};

    const auto sample = [&] {
        rusage me{}, children{};
        getrusage(RUSAGE_SELF, &me);
        getrusage(RUSAGE_CHILDREN, &children);
        Sample s;
        s.process = seconds(me.ru_utime) + seconds(me.ru_stime);
        s.finished = seconds(children.ru_utime) + seconds(children.ru_stime);
        s.live = sumSeconds(liveChildren);
        s.tmux = tmuxServer > 0 ? processSeconds(tmuxServer) : 0;
        s.ssh = sumSeconds(masters);
        return s;
    };
    const Sample before = sample();
    wait(duration * 1000);
    const Sample after = sample();

    const auto share = [duration](double a, double b) { return 100.0 * (b - a) / duration; };
    const double total = share(before.process, after.process) + share(before.finished, after.finished)
        + share(before.live, after.live) + share(before.tmux, after.tmux) + share(before.ssh, after.ssh);
    std::printf("share of one core over %d s:\n", duration);
    std::printf("  process  %6.3f %%\n", share(before.process, after.process));
    std::printf("  finished %6.3f %%   (children that ended: shells, tmux and ssh commands)\n",
                share(before.finished, after.finished));
    std::printf("  live     %6.3f %%   (%d children: tabs' tmux clients, server shell)\n", share(before.live, after.live),
                int(liveChildren.size()));
    std::printf("  tmux     %6.3f %%   (server)\n", share(before.tmux, after.tmux));
    std::printf("  ssh      %6.3f %%   (%d master)\n", share(before.ssh, after.ssh), int(masters.size()));
    std::printf("  total    %6.3f %%\n", total);

    // One listing, each way, 20 times (the tabs' tmux server is up). The direct way first learns
    // where tmux is, outside the count, as the model does once per connection.
    constexpr int kRuns = 20;
    const auto throughShell = [](HostShell shell) -> QCoro::Task<> {
        co_await shell.probe(QStringLiteral("tmux list-sessions 2>/dev/null"));
    };
    const auto direct = [](HostShell shell, HostTmuxPtr host) -> QCoro::Task<> {
        co_await listLiveSessions(shell, host);
    };
    const auto compare = [&](const char *host, const HostShell &shell) {
        const auto known = std::make_shared<HostTmux>();
        QCoro::waitFor(direct(shell, known));
        const double viaShell = perListing(kRuns, [&] { return throughShell(shell); });
        const double alone = perListing(kRuns, [&] { return direct(shell, known); });
        std::printf("  %-14s login shell %6.1f ms, Kestrune's listing %6.1f ms\n", host, 1e3 * viaShell, 1e3 * alone);
    };
    std::printf("CPU of this computer's processes per listing (%d runs each):\n", kRuns);
    compare("this computer:", HostShell());
    if (connection)
        compare("server (ssh):", HostShell(connection));

    state.releaseTabs();
    QProcess::execute(QStringLiteral("tmux"), {QStringLiteral("kill-server")});
    if (connection)
        QCoro::waitFor(connection->disconnect());
    return 0;
}
