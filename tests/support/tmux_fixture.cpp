/*
 * Gives each test a private HOME, shell and tmux server, and runs tmux against that server. The
 * constructor makes a short temporary root and writes quiet profiles into it. It then changes this
 * process's environment while recording each old value. Every helper here starts tmux from that
 * changed environment, so each one reaches the private server only while the fixture lives. The
 * destructor kills the server, puts the environment back in reverse order and deletes the root.
 */
#include "tmux_fixture.h"

#include "util/tmux_text.h"
#include "platform/pty_process.h"
#include "terminal/core/terminal_emulator.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <cstdlib>

namespace {

// Prefers bash, because the quiet profile is written for the files bash reads.
QString realShell()
{
    for (const char *candidate : {"/bin/bash", "/usr/bin/bash", "/bin/sh"}) {
        if (QFileInfo(QString::fromLatin1(candidate)).isExecutable())
            return QString::fromLatin1(candidate);
    }
    // Returned even when no candidate passed the check.
    return QStringLiteral("/bin/sh");
}

void writeFile(const QString &path, const QByteArray &content)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(content);
}

// A plain prompt and no history file: output that tests can read and nothing left in HOME.
const QByteArray kQuietProfile = "PS1='$ '\nPS2='> '\nHISTFILE=/dev/null\nunset PROMPT_COMMAND\n";

} // namespace

TmuxFixture::TmuxFixture()
{
    // A short path under /tmp keeps the tmux socket inside TMUX_TMPDIR within the socket path
    // length limit. mkdtemp fills in the X's in place.
    QByteArray pattern = "/tmp/kt-XXXXXX";
    if (!mkdtemp(pattern.data()))
        return;
    // _root is set only on success; if mkdtemp fails it stays empty, isValid() is false, and the
    // environment is never touched.
    _root = QString::fromLocal8Bit(pattern);
    _shell = realShell();
    QDir().mkpath(home() + QStringLiteral("/projets"));
    QDir().mkpath(tmuxTmpDir());
    // Limits the socket folder to its owner.
    QFile::setPermissions(tmuxTmpDir(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // The same profile goes into all three files, so any login shell that reads any one of them
    // gets the plain prompt.
    writeFile(home() + QStringLiteral("/.bash_profile"), kQuietProfile);
    writeFile(home() + QStringLiteral("/.bashrc"), kQuietProfile);
    writeFile(home() + QStringLiteral("/.profile"), kQuietProfile);
    writeFile(home() + QStringLiteral("/.hushlogin"), {});

    // Saves the variable's previous value (or the fact that it was unset) before changing it. The
    // destructor needs this record to undo the change.
    const auto set = [this](const char *name, const std::optional<QString> &value) {
        _savedEnvironment.emplace_back(name, qEnvironmentVariableIsSet(name)
                                                 ? std::optional<QByteArray>(qgetenv(name))
                                                 : std::nullopt);
        if (value)
            qputenv(name, value->toLocal8Bit());
        else
            qunsetenv(name);
    };
    set("HOME", home());
    set("SHELL", _shell);
    set("TMUX_TMPDIR", tmuxTmpDir());
    set("TMUX", std::nullopt);
    set("TMUX_PANE", std::nullopt);
}

// Does nothing for an invalid fixture, because its constructor changed nothing.
TmuxFixture::~TmuxFixture()
{
    if (!isValid())
        return;
    // Must run before the environment is restored. tmux() reads the live environment, so this
    // still points at the private TMUX_TMPDIR and leaves the user's own server alone.
    killServer();
    // Restores in reverse order, so if a name was saved twice, its oldest value is the one that
    // stays.
    for (auto it = _savedEnvironment.rbegin(); it != _savedEnvironment.rend(); ++it) {
        if (it->second)
            qputenv(it->first.constData(), *it->second);
        else
            qunsetenv(it->first.constData());
    }
    QDir(_root).removeRecursively();
}

QString TmuxFixture::makeFolder(const QString &name) const
{
    const QString path = home() + QStringLiteral("/projets/") + name;
    QDir().mkpath(path);
    return path;
}

QProcessEnvironment TmuxFixture::environment() const
{
    // The constructor's qputenv/qunsetenv calls have already changed the system environment, so
    // copying it is enough.
    return QProcessEnvironment::systemEnvironment();
}

QByteArray TmuxFixture::tmux(const QStringList &args, int *exitCode) const
{
    QProcess p;
    p.setProcessEnvironment(environment());
    // -u: names are written as UTF-8 whatever the test's locale.
    p.start(QStringLiteral("tmux"), QStringList{QStringLiteral("-u")} + args);
    // Waits up to 15 s. On a timeout or crash, *exitCode is -1 and the output is empty, so callers
    // treat both as failure.
    const bool done = p.waitForFinished(15000);
    if (exitCode)
        *exitCode = done && p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return done ? p.readAllStandardOutput() : QByteArray();
}

QStringList TmuxFixture::sessions() const
{
    int code = -1;
    const QByteArray out = tmux({QStringLiteral("list-sessions"), QStringLiteral("-F"),
                                 QStringLiteral("#{session_name}")}, &code);
    if (code != 0)
        return {};
    // One name per line. For example, "a\nb\n" gives ["a", "b"], and the trailing empty piece is
    // skipped.
    return QString::fromUtf8(out).split(u'\n', Qt::SkipEmptyParts);
}

bool TmuxFixture::hasSession(const QString &name) const
{
    // tmux lists names in their stored form, so the name given at creation is converted the same
    // way before it is compared.
    return sessions().contains(tmuxStoredName(name));
}

QStringList TmuxFixture::clients(const QString &session) const
{
    int code = -1;
    // tmuxSessionTarget limits the listing to that session's own clients.
    const QByteArray out = tmux({QStringLiteral("list-clients"), QStringLiteral("-t"), tmuxSessionTarget(session),
                                 QStringLiteral("-F"), QStringLiteral("#{client_tty}")}, &code);
    if (code != 0)
        return {};
    return QString::fromUtf8(out).split(u'\n', Qt::SkipEmptyParts);
}

QString TmuxFixture::paneFormat(const QString &session, const QString &format) const
{
    const QByteArray out = tmux({QStringLiteral("display-message"), QStringLiteral("-p"),
                                 QStringLiteral("-t"), tmuxWindowTarget(session), format});
    // Removes only the single newline that display-message adds, so any other trailing characters
    // in the value are kept.
    return QString::fromUtf8(out).chopped(out.endsWith('\n') ? 1 : 0);
}

bool TmuxFixture::newSession(const QString &name, const QString &folder) const
{
    int code = -1;
    // The exit code is the only result; the output is discarded.
    tmux({QStringLiteral("new-session"), QStringLiteral("-d"), QStringLiteral("-s"), tmuxFormatLiteral(name),
          QStringLiteral("-c"), tmuxFormatLiteral(folder)}, &code);
    return code == 0;
}

std::unique_ptr<PtyProcess> TmuxFixture::attachOutsideClient(const QString &session) const
{
    auto client = std::make_unique<PtyProcess>();
    QProcessEnvironment env = environment();
    // tmux attach needs a terminal type to draw for.
    env.insert(QStringLiteral("TERM"), QStringLiteral("xterm-256color"));
    if (!client->start(QStringLiteral("tmux"), {QStringLiteral("-u"), QStringLiteral("attach"),
                                                QStringLiteral("-t"), tmuxSessionTarget(session)},
                       env, 100, 30))
        return nullptr;
    // Returns nullptr when the pty process could not start.
    return client;
}

void TmuxFixture::killServer() const
{
    tmux({QStringLiteral("kill-server")});
}

bool waitUntil(const std::function<bool()> &condition, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    // Processes events in slices of at most 10 ms, with a 5 ms pause between checks, so queued
    // signals and process output can arrive.
    while (!condition()) {
        if (deadline.hasExpired())
            return condition();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    return true;
}

QString terminalText(const TerminalEmulator &terminal)
{
    QStringList lines;
    // Scroll-back lines have negative indices. For example, 3 scroll-back lines and 24 rows give
    // lines -3 to 23, which is 27 lines, oldest first.
    for (int line = -terminal.scrollbackCount(); line < terminal.rows(); ++line)
        lines << terminal.lineText(line);
    return lines.join(u'\n');
}
