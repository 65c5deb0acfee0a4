// How long a remote tab takes to show the server's prompt when the connection's master is alive:
// from `start` to the shell prompt drawn in the tab's terminal, against a real sshd on 127.0.0.1
// (the test fixture). Three kinds of tab: a plain login shell, tmux creating the folder's session,
// tmux attaching to the session that already exists.
//   remote_tab_prompt [RUNS]

#include "services/pty_tmux_session.h"
#include "services/secure_store.h"
#include "services/ssh_connection.h"
#include "services/ssh_login.h"
#include "sshd_fixture.h"
#include "terminal/core/terminal_emulator.h"
#include "tmux_fixture.h"
#include "util/shell_quote.h"
#include "util/tmux_text.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QTextStream>
#include <algorithm>

namespace {

// A shell prompt ("$ " or "# ") ends the last line that holds anything.
bool showsPrompt(const TerminalEmulator &terminal)
{
    for (int row = terminal.rows() - 1; row >= 0; --row) {
        const QString line = terminal.lineText(row).trimmed();
        if (line.isEmpty() || line.startsWith(u'[')) // tmux's status line
            continue;
        return line.endsWith(u'$') || line.endsWith(u'#');
    }
    return false;
}

double millisecondsToPrompt(const std::shared_ptr<SshConnection> &connection, const Project &project, bool useTmux,
                            SecureStore &store)
{
    std::unique_ptr<PtyTmuxSession> tab(
        PtyTmuxSession::remote(project, connection, useTmux, nullptr, nullptr, &store));
    QElapsedTimer clock;
    clock.start();
    tab->start();
    while (!showsPrompt(*tab->terminal()) && clock.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    const double elapsed = clock.nsecsElapsed() / 1e6;
    tab->dispose();
    return elapsed;
}

// The floor under every tab: one ssh process riding on the master, running `true` on the server;
// and the master check a tab makes before it starts.
double millisecondsFor(const QStringList &sshArguments)
{
    QElapsedTimer clock;
    clock.start();
    QProcess::execute(QStringLiteral("ssh"), sshArguments);
    return clock.nsecsElapsed() / 1e6;
}

QString summary(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return QStringLiteral("median %1 ms, best %2 ms, worst %3 ms")
        .arg(values.at(values.size() / 2), 0, 'f', 0)
        .arg(values.first(), 0, 'f', 0)
        .arg(values.last(), 0, 'f', 0);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 10;
    QTextStream out(stdout);
    SshdFixture sshd;
    if (!sshd.start()) {
        out << "sshd unavailable: " << sshd.error() << "\n";
        return 1;
    }
    SecureStore store(QStringLiteral("Kestrune-bench"));
    const QString folder = sshd.dir() + QStringLiteral("/projet");
    QDir().mkpath(folder);
    const SshProfile profile{SshProfile::newId(), "bench", "127.0.0.1", sshd.port(), sshd.keyUser(), sshd.dir()};
    SshLogin login(profile, QString(), &store);
    QSignalSpy ok(&login, &SshLogin::succeeded);
    login.start();
    if (!ok.wait(30000)) {
        out << "login failed\n";
        return 1;
    }
    const std::shared_ptr<SshConnection> connection = login.connection();

    QList<double> plain, created, attached, floor, check;
    for (int i = 0; i < runs; ++i) {
        floor << millisecondsFor(connection->batchArgs() << connection->target() << "true");
        check << millisecondsFor({"-o", "ControlPath=" + connection->controlPath(), "-O", "check", connection->target()});
        const Project project{"projet", folder, QStringLiteral("ot-bench-%1").arg(i)};
        plain << millisecondsToPrompt(connection, project, false, store);
        created << millisecondsToPrompt(connection, project, true, store);
        attached << millisecondsToPrompt(connection, project, true, store);
        QProcess::execute(QStringLiteral("ssh"), {"-o", "ControlPath=" + connection->controlPath(), "-p",
                                                  QString::number(sshd.port()), connection->target(),
                                                  "tmux kill-session -t " + shellQuote(tmuxSessionTarget(project.tmux))});
    }
    out << "remote tab to prompt over a live master, " << runs << " runs each\n";
    out << "  (ssh -O check alone:        " << summary(check) << ")\n";
    out << "  (ssh over the master, true: " << summary(floor) << ")\n";
    out << "  plain login shell:          " << summary(plain) << "\n";
    out << "  tmux, new session:          " << summary(created) << "\n";
    out << "  tmux, attach to existing:   " << summary(attached) << "\n";
    connection->disconnect();
    return 0;
}
