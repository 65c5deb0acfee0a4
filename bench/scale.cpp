// Kestrune at scale: 30 tabs over this computer and three servers (the tests' sshd on 127.0.0.1,
// one account per server: the key account, the password account, the account without tmux),
// each server with 50 projects. Measures, with the real workspace (model, screen, a pane per tab):
//   - the time from a start with 12 stored local tabs to every one of them attached to tmux;
//   - the time each server takes to join (log-in, tmux probe, its 50 projects listed);
//   - resident memory with the 30 tabs open;
//   - once the first periodic refresh has run, over 60 s of idleness: the CPU of this process (as
//     a share of one core) and how many ssh processes were started.
// Built with the tests (it uses their sshd fixture); run as root for the three accounts:
//   scale [--idle-seconds N] [--local-tabs N] [--tabs-per-server N] [--projects N]

#include "await_task.h"
#include "private_keyring.h"
#include "screens/workspace_screen.h"
#include "services/secure_store.h"
#include "services/settings.h"
#include "services/ssh_connection.h"
#include "services/ssh_login.h"
#include "services/tmux_session.h"
#include "sshd_fixture.h"
#include "terminal/core/terminal_emulator.h"
#include "workspace/app_state.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <QTimer>
#include <optional>
#include <unistd.h>

namespace {

QTextStream out(stdout);

// Turns the event loop until `done` holds (looked at five times a second) or `ms` pass; whether
// it held.
template<typename Done>
bool waitUntil(Done done, int ms)
{
    if (done())
        return true;
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    check.start(200);
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    return done();
}

// Turns the event loop for `ms`, doing nothing of its own.
void idleFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

QString run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(30000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

int localClients() { return run("tmux", {"list-clients", "-F", "x"}).count(u'x'); }

// A tab has drawn something: tmux's status line, or a shell's prompt.
bool tabShowsSomething(const TmuxSession *session)
{
    const TerminalEmulator *terminal = session->terminal();
    for (int row = 0; row < terminal->rows(); ++row)
        if (!terminal->lineText(row).trimmed().isEmpty())
            return true;
    return false;
}

double cpuSeconds()
{
    QFile stat("/proc/self/stat");
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = stat.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    // utime and stime are fields 14 and 15 of the line, 12 and 13 after the command's name.
    return (fields.value(11).toDouble() + fields.value(12).toDouble()) / double(sysconf(_SC_CLK_TCK));
}

double residentMb()
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024;
    return 0;
}

// Every ssh the workspace starts goes through the fixture's wrapper, which now also counts it.
QString countSshStarts(const SshdFixture &sshd)
{
    const QString log = sshd.dir() + "/ssh-starts.log";
    QFile wrapper(sshd.dir() + "/bin/ssh");
    if (wrapper.open(QIODevice::WriteOnly | QIODevice::Truncate))
        wrapper.write(("#!/bin/sh\necho \"$*\" >> '" + log + "'\nexec /usr/bin/ssh -F '" + sshd.dir()
                       + "/ssh_config' \"$@\"\n").toUtf8());
    return log;
}

QStringList linesOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts)
                                          : QStringList();
}

struct Server {
    QString user;
    std::optional<QString> password;
    SshProfile profile;
};

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int idleSeconds = 60;
    int localTabs = 12;
    int tabsPerServer = 6;
    int projects = 50;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == "--idle-seconds") idleSeconds = args[i + 1].toInt();
        else if (args[i] == "--local-tabs") localTabs = args[i + 1].toInt();
        else if (args[i] == "--tabs-per-server") tabsPerServer = args[i + 1].toInt();
        else if (args[i] == "--projects") projects = args[i + 1].toInt();
    }
    PrivateKeyring keyring;
    if (!keyring.start()) {
        QTextStream(stderr) << "no private keyring (dbus-daemon, gnome-keyring-daemon)\n";
        return 1;
    }
    SshdFixture sshd;
    if (!sshd.start()) {
        QTextStream(stderr) << "sshd unavailable: " << sshd.error() << "\n";
        return 1;
    }
    const QString sshLog = countSshStarts(sshd);
    QTemporaryDir local;
    qputenv("TMUX_TMPDIR", local.path().toLocal8Bit());
    qunsetenv("TMUX");
    for (int i = 0; i < localTabs; ++i)
        QDir().mkpath(local.path() + "/projets/local-" + QString::number(i));

    QList<Server> servers{{sshd.keyUser(), std::nullopt, {}}};
    if (sshd.hasPasswordUser())
        servers.append({SshdFixture::kPasswordUser, QString::fromUtf8(SshdFixture::kPassword), {}});
    if (!sshd.noTmuxUser().isEmpty())
        servers.append({sshd.noTmuxUser(), std::nullopt, {}});
    for (Server &server : servers) {
        const QString root = sshd.dir() + "/projets-" + server.user;
        for (int i = 0; i < projects; ++i)
            QDir().mkpath(root + "/projet-" + QString::number(i));
        makeServerFolder(root, server.user);
        server.profile = SshProfile{SshProfile::newId(), "Serveur " + server.user, "127.0.0.1", sshd.port(), server.user, root};
    }

    const QString prefs = local.filePath("prefs.ini");
    SecureStore store(QStringLiteral("Kestrune-scale"));
    out << "machine: " << QThread::idealThreadCount() << " CPUs, load " << run("cat", {"/proc/loadavg"}).section(' ', 0, 2)
        << "; " << servers.size() << " servers, " << projects << " projects each\n";
    out.flush();

    // The local tabs, opened once and stored, as a previous run would leave them.
    {
        Settings settings(std::make_unique<QSettings>(prefs, QSettings::IniFormat));
        settings.load();
        settings.setOnboardingDone(true);
        settings.setProjectsRoot(local.path() + "/projets");
        AppStateOptions options;
        options.secureStore = &store;
        options.startTimers = false;
        AppState state(settings, options);
        WorkspaceScreen screen(state, settings, WorkspaceScreen::Options{false});
        awaitTask(state.refreshProjects());
        screen.resize(1280, 800);
        screen.show();
        for (const Project &project : state.localView()->projects().all())
            awaitTask(screen.openProject(state.localView(), project));
        if (!waitUntil([&] { return localClients() >= localTabs; }, 60000))
            out << "the first local tabs did not all attach (" << localClients() << ")\n";
        state.releaseTabs();
    }
    // A client that has left is gone from tmux's list only once tmux has seen its pty close.
    waitUntil([] { return localClients() == 0; }, 10000);

    // The start: a new workspace, its stored local tabs restored and attached.
    QElapsedTimer sinceStart;
    sinceStart.start();
    Settings settings(std::make_unique<QSettings>(prefs, QSettings::IniFormat));
    settings.load();
    AppStateOptions options;
    options.secureStore = &store;
    AppState state(settings, options);
    WorkspaceScreen screen(state, settings);
    screen.resize(1280, 800);
    screen.show();
    const bool attached = waitUntil([&] { return localClients() >= localTabs; }, 120000);
    out << "start to every local tab attached (" << localTabs << " tabs): "
        << (attached ? QString::number(sinceStart.elapsed()) + " ms" : QString("not within 120 s")) << "\n";
    out.flush();

    // The servers join, one after the other, and their tabs open.
    for (const Server &server : servers) {
        QElapsedTimer joining;
        joining.start();
        SshLogin login(server.profile, server.password, &store);
        QEventLoop loop;
        QObject::connect(&login, &SshLogin::succeeded, &loop, &QEventLoop::quit);
        QObject::connect(&login, &SshLogin::failed, &loop, &QEventLoop::quit);
        login.start();
        loop.exec();
        const std::shared_ptr<SshConnection> connection = login.connection();
        const bool joined = connection && connection->connected() && awaitTask(state.adoptConnection(connection, server.profile));
        out << "server " << server.user << " joins with " << projects << " projects: "
            << (joined ? QString::number(joining.elapsed()) + " ms" : "failed: " + state.connectionError().value_or(QString()))
            << "\n";
        out.flush();
        if (!joined)
            continue;
        const ConnectionViewPtr view = state.connections().last();
        const QList<Project> all = view->projects().all();
        for (int i = 0; i < tabsPerServer && i < all.size(); ++i)
            awaitTask(screen.openProject(view, all[i]));
    }
    const auto allShowSomething = [&] {
        for (const TmuxSession *session : state.sessions())
            if (!tabShowsSomething(session))
                return false;
        return true;
    };
    waitUntil(allShowSomething, 60000);
    out << "tabs open: " << state.sessions().size() << "; resident memory " << QString::number(residentMb(), 'f', 1)
        << " MB\n";
    out.flush();

    // Idle: past the first refresh of the live sessions (every 8 s), then measured.
    idleFor(10000);
    const double cpu0 = cpuSeconds();
    const qsizetype ssh0 = linesOf(sshLog).size();
    QElapsedTimer idle;
    idle.start();
    idleFor(idleSeconds * 1000);
    const double seconds = idle.elapsed() / 1000.0;
    const double cpu = cpuSeconds() - cpu0;
    const QStringList started = linesOf(sshLog).mid(ssh0);
    const qsizetype sshStarted = started.size();
    out << "idle over " << QString::number(seconds, 'f', 0) << " s: CPU " << QString::number(100 * cpu / seconds, 'f', 2)
        << " % of a core, " << QString::number(sshStarted * 60 / seconds, 'f', 1) << " ssh processes started per minute, "
        << "resident memory " << QString::number(residentMb(), 'f', 1) << " MB\n";
    // What they were, without the script each one ran.
    for (const QString &line : started)
        out << "  ssh … " << line.right(140) << "\n";
    out.flush();

    // The tmux sessions go with the bench, here and on the servers.
    state.releaseTabs();
    run("tmux", {"kill-server"});
    sshd.closeMasters();
    return 0;
}
