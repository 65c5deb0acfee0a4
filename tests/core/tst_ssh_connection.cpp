/*
 * Tests SshConnection in two ways. Most tests give it a RecordingRunner, which records each
 * requested program, its arguments and its input and answers with a set exit code and output, so
 * argument lists, messages and parsing are checked with no network. The real* tests start a local
 * sshd through SshdFixture, skip when it cannot start, and run actual ssh processes that share a
 * control master through the per-profile control path. init and cleanup point HOME at a fresh
 * temporary folder for each test, and the control path lives there, so every expected path is
 * built from _home.
 */
#include "services/ssh_connection.h"

#include "await_task.h"
#include "recording_runner.h"
#include "sshd_fixture.h"
#include "test_files.h"
#include "util/shell_quote.h"

#include <QDir>
#include <QFileInfo>
#include <QtTest>
#include <qcoro/qcorotask.h>

#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The default id p1 fixes the control path the tests expect; host fills both the second and third
// fields.
SshProfile profile(const QString &host, const QString &user, int port = 22, const QString &id = "p1")
{
    return SshProfile{id, host, host, port, user, QStringLiteral("~/projets")};
}

// Runs a task expected to fail and gives the SshException's message.
QString failureOf(QCoro::Task<QString> task)
{
    try {
        // awaitTask runs the coroutine to its end here; an exception other than SshException goes
        // on to the caller.
        awaitTask(std::move(task));
    } catch (const SshException &e) {
        return e.message();
    }
    // A success yields a marker that no expected message can equal.
    return QStringLiteral("<no failure>");
}

} // namespace

class TestSshConnection : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void target_data();
    void target();
    void batchArgs();
    void interactiveArgs();
    void controlPathPerProfile();
    void runCommandArguments();
    void failureMessages_data();
    void failureMessages();
    void cannotStartSsh();
    void invalidUtf8Replaced();
    void optionLikeDestinationRefused_data();
    void optionLikeDestinationRefused();
    void resolvePath_data();
    void resolvePath();
    void hasTmux_data();
    void hasTmux();
    void listHomeDirs();
    void listHomeDirsFailureIsEmpty();
    void markConnectedTrims();
    void disconnectArguments();
    void prepareControlPathIsPrivate();
    void prepareControlPathLeavesExistingFolder();

    // Against a real sshd.
    void realBatchRidesOnInteractiveMaster();
    void realExitCodeWithoutStderr();
    void realInvalidUtf8();
    void realProbes();
    void realDisconnectWithoutMaster();
    void realUpload_data();
    void realUpload();
    void realUploadFailures();
    void realUploadOfALargeFileStreams();
    void realUploadCutShortLeavesNoFile();

private:
    // Made in init and deleted in cleanup, so each test has a new, empty HOME.
    QTemporaryDir *_home = nullptr;
    QByteArray _savedHome;
};

void TestSshConnection::init()
{
    _savedHome = qgetenv("HOME");
    // Kept short under /tmp, because the control socket path built from it must fit a Unix socket
    // path.
    _home = new QTemporaryDir(QStringLiteral("/tmp/ksc-XXXXXX"));
    qputenv("HOME", _home->path().toUtf8());
}

void TestSshConnection::cleanup()
{
    qputenv("HOME", _savedHome);
    delete _home;
    _home = nullptr;
}

void TestSshConnection::target_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("expected");
    QTest::newRow("no user") << "" << "h.example";
    QTest::newRow("user") << "ana" << "ana@h.example";
}

void TestSshConnection::target()
{
    QFETCH(QString, user);
    SshConnection c(profile("h.example", user));
    QTEST(c.target(), "expected");
}

void TestSshConnection::batchArgs()
{
    SshConnection c(profile("h", "", 2222));
    const QString cp = "ControlPath=" + _home->path() + "/.kestrune/cm/p1";
    // The order is checked exactly: the control options come first, then the port, then the
    // options used only in batch mode.
    QCOMPARE(c.batchArgs(),
             QStringList({"-o", "ControlMaster=auto", "-o", cp, "-o", "ControlPersist=600", "-p", "2222", "-o",
                          "BatchMode=yes", "-o", "StrictHostKeyChecking=accept-new", "-o", "ConnectTimeout=12", "-o",
                          "ServerAliveInterval=10", "-o", "ServerAliveCountMax=2"}));
    QVERIFY(!c.batchArgs().contains("-tt"));
}

void TestSshConnection::interactiveArgs()
{
    SshConnection c(profile("h", "", 2222));
    const QString cp = "ControlPath=" + _home->path() + "/.kestrune/cm/p1";
    // The interactive list puts -tt after the control options and leaves out BatchMode, so the
    // login can prompt.
    QCOMPARE(c.interactiveArgs(),
             QStringList({"-o", "ControlMaster=auto", "-o", cp, "-o", "ControlPersist=600", "-tt", "-p", "2222", "-o",
                          "StrictHostKeyChecking=accept-new", "-o", "ConnectTimeout=12", "-o", "ServerAliveInterval=10", "-o",
                          "ServerAliveCountMax=2"}));
    QVERIFY(!c.interactiveArgs().contains("BatchMode=yes"));
}

void TestSshConnection::controlPathPerProfile()
{
    // The control path depends on the id alone: a and b share one master despite a different host,
    // user and port, and c differs only by its id.
    SshConnection a(profile("h", "", 22, "p77")), b(profile("other", "x", 23, "p77")), c(profile("h", "", 22, "p78"));
    QCOMPARE(a.controlPath(), _home->path() + "/.kestrune/cm/p77");
    QCOMPARE(b.controlPath(), a.controlPath());
    QVERIFY(c.controlPath() != a.controlPath());
}

void TestSshConnection::runCommandArguments()
{
    RecordingRunner runner;
    runner.answer.standardOutput = "  out\n";
    SshConnection c(profile("h", "ana"), &runner);
    const QString command = QStringLiteral("cd '/a b' && echo \"$HOME\" | wc -l");
    // runCommand returns stdout as received, with its leading spaces and trailing newline.
    QCOMPARE(awaitTask(c.runCommand(command)), QStringLiteral("  out\n")); // not trimmed
    QCOMPARE(runner.requests.size(), 1);
    QCOMPARE(runner.requests[0].program, QStringLiteral("ssh"));
    // The destination is user@host, and the command follows it as one final argument, exactly as
    // given.
    QCOMPARE(runner.requests[0].arguments, c.batchArgs() << "ana@h" << command);
    QVERIFY(!runner.requests[0].standardInput);
}

void TestSshConnection::failureMessages_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QByteArray>("stderr");
    QTest::addColumn<QString>("message");
    // Blank stderr falls back to a message with the exit code. Otherwise the message is the stderr
    // text, trimmed, with bad bytes replaced by U+FFFD.
    QTest::newRow("code 1, empty") << 1 << QByteArray() << "La commande SSH a échoué (code 1).";
    QTest::newRow("code 255, blank") << 255 << QByteArray(" \n\t") << "La commande SSH a échoué (code 255).";
    QTest::newRow("line between spaces") << 2 << QByteArray("   Permission denied (publickey).  \n")
                                         << "Permission denied (publickey).";
    QTest::newRow("malformed stderr") << 1 << QByteArray("bad \xff byte\n") << "bad \uFFFD byte";
}

void TestSshConnection::failureMessages()
{
    QFETCH(int, code);
    QFETCH(QByteArray, stderr);
    RecordingRunner runner;
    runner.answer.exitCode = code;
    runner.answer.standardError = stderr;
    SshConnection c(profile("h", ""), &runner);
    QTEST(failureOf(c.runCommand("true")), "message");
}

void TestSshConnection::cannotStartSsh()
{
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", _home->path().toUtf8()); // an empty folder: no ssh to find
    SshConnection c(profile("h", ""));
    const QString message = failureOf(c.runCommand("true"));
    // PATH is restored before the checks, so a failed check cannot leave it pointing at the empty
    // folder.
    qputenv("PATH", path);
    QVERIFY2(message.startsWith(QStringLiteral("Impossible de lancer ssh\u00A0: ")), qPrintable(message));
    // Something must follow the prefix: the reason ssh could not start.
    QVERIFY(message.size() > QStringLiteral("Impossible de lancer ssh\u00A0: ").size());
}

void TestSshConnection::invalidUtf8Replaced()
{
    RecordingRunner runner;
    runner.answer.standardOutput = "caf\xc3\xa9 \xc3\x28 \xff";
    SshConnection c(profile("h", ""), &runner);
    // The valid two-byte é decodes. The bad lead byte and the lone 0xff each become one
    // replacement character, and the "(" after the bad lead survives.
    QCOMPARE(awaitTask(c.runCommand("x")), QStringLiteral("café \uFFFD( \uFFFD"));
}

void TestSshConnection::optionLikeDestinationRefused_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("mentioned");
    // A host or user that begins with a dash would be read by ssh as an option, so each must be
    // refused, with a message naming which field failed.
    QTest::newRow("host") << "-oProxyCommand=touch /tmp/pwned" << "" << "Nom d'hôte refusé";
    QTest::newRow("user") << "h" << "-oProxyCommand=touch /tmp/pwned" << "Nom d'utilisateur refusé";
}

void TestSshConnection::optionLikeDestinationRefused()
{
    QFETCH(QString, host);
    QFETCH(QString, user);
    QFETCH(QString, mentioned);
    RecordingRunner runner;
    SshConnection c(profile(host, user), &runner);
    const QString message = failureOf(c.runCommand("true"));
    QVERIFY2(message.startsWith(mentioned), qPrintable(message));
    // Every entry point refuses the same way: interactiveArgs throws, the probes report false or
    // empty, and disconnect returns quietly, all without one request reaching the runner.
    QVERIFY_THROWS_EXCEPTION(SshException, c.interactiveArgs());
    QVERIFY(!awaitTask(c.hasTmux()));
    QVERIFY(awaitTask(c.listHomeDirs()).isEmpty());
    awaitTask(c.disconnect());
    QVERIFY(runner.requests.isEmpty()); // ssh never started
}

void TestSshConnection::resolvePath_data()
{
    QTest::addColumn<QString>("home");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");
    // Only "~" and "~/" are expanded, using the home given to markConnected, and "~bob" is left
    // alone. With no home set, "~/projets" becomes "/projets".
    QTest::newRow("tilde") << "/home/ana" << "~" << "/home/ana";
    QTest::newRow("tilde slash") << "/home/ana" << "~/projets" << "/home/ana/projets";
    QTest::newRow("absolute") << "/home/ana" << "/srv/x" << "/srv/x";
    QTest::newRow("other user") << "/home/ana" << "~bob/x" << "~bob/x";
    QTest::newRow("before login") << "" << "~/projets" << "/projets";
}

void TestSshConnection::resolvePath()
{
    QFETCH(QString, home);
    QFETCH(QString, path);
    SshConnection c(profile("h", ""));
    if (!home.isEmpty())
        c.markConnected(home);
    QTEST(c.resolvePath(path), "expected");
}

void TestSshConnection::hasTmux_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QByteArray>("out");
    QTest::addColumn<bool>("expected");
    // hasTmux needs exit 0 and non-blank output, so a path printed with a failing exit code still
    // means no tmux.
    QTest::newRow("path printed") << 0 << QByteArray("/usr/bin/tmux\n") << true;
    QTest::newRow("white space only") << 0 << QByteArray(" \n") << false;
    QTest::newRow("failure") << 1 << QByteArray("/usr/bin/tmux\n") << false;
}

void TestSshConnection::hasTmux()
{
    QFETCH(int, code);
    QFETCH(QByteArray, out);
    RecordingRunner runner;
    runner.answer.exitCode = code;
    runner.answer.standardOutput = out;
    SshConnection c(profile("h", ""), &runner);
    QTEST(awaitTask(c.hasTmux()), "expected");
    // The check runs through the remote login shell, so tmux is looked up on that shell's PATH.
    QCOMPARE(runner.requests[0].arguments.last(), QStringLiteral("$SHELL -lc \"command -v tmux\""));
}

void TestSshConnection::listHomeDirs()
{
    RecordingRunner runner;
    runner.answer.standardOutput = "src/\nnotes/\n\n";
    SshConnection c(profile("h", ""), &runner);
    // Trailing slashes and blank lines are dropped and the names sorted: "src/", "notes/" give
    // notes, src.
    QCOMPARE(awaitTask(c.listHomeDirs()), QStringList({"notes", "src"}));
    QCOMPARE(runner.requests[0].arguments.last(), QStringLiteral("cd \"$HOME\" && ls -1d */ 2>/dev/null"));
}

void TestSshConnection::listHomeDirsFailureIsEmpty()
{
    RecordingRunner runner;
    runner.answer.exitCode = 2;
    runner.answer.standardOutput = "src/\n";
    SshConnection c(profile("h", ""), &runner);
    // A non-zero exit gives an empty list even when output was printed.
    QVERIFY(awaitTask(c.listHomeDirs()).isEmpty());
}

void TestSshConnection::markConnectedTrims()
{
    SshConnection c(profile("h", ""));
    QVERIFY(!c.connected());
    QVERIFY(c.home().isEmpty());
    // markConnected trims the surrounding white space, \r\n included, and sets connected.
    c.markConnected(" /home/ana\r\n");
    QVERIFY(c.connected());
    QCOMPARE(c.home(), QStringLiteral("/home/ana"));
}

void TestSshConnection::disconnectArguments()
{
    RecordingRunner runner;
    runner.answer.exitCode = 255; // no master: ignored
    SshConnection c(profile("h", "ana", 2222), &runner);
    c.markConnected("/x");
    awaitTask(c.disconnect());
    QVERIFY(!c.connected());
    QCOMPARE(runner.requests.size(), 1);
    // disconnect asks the master to exit through the control path only, and it clears connected
    // even when ssh reports 255.
    QCOMPARE(runner.requests[0].arguments,
             QStringList({"-o", "ControlPath=" + c.controlPath(), "-O", "exit", "ana@h"}));
}

void TestSshConnection::prepareControlPathIsPrivate()
{
    SshConnection c(profile("h", ""));
    c.prepareControlPath();
    const QString dir = _home->path() + "/.kestrune/cm";
    QVERIFY(QFileInfo(dir).isDir());
    struct stat st{};
    QCOMPARE(::stat(QFile::encodeName(dir).constData(), &st), 0);
    // A new control folder gets exactly mode 0700.
    QCOMPARE(st.st_mode & 0777, 0700u);
}

void TestSshConnection::prepareControlPathLeavesExistingFolder()
{
    const QString dir = _home->path() + "/.kestrune/cm";
    QVERIFY(QDir().mkpath(dir));
    QVERIFY(::chmod(QFile::encodeName(dir).constData(), 0750) == 0);
    QFile marker(dir + "/keep");
    QVERIFY(marker.open(QIODevice::WriteOnly));
    marker.close();
    SshConnection c(profile("h", ""));
    c.prepareControlPath();
    struct stat st{};
    QCOMPARE(::stat(QFile::encodeName(dir).constData(), &st), 0);
    // An existing folder keeps its mode 0750 and its contents; it is not reset or emptied.
    QCOMPARE(st.st_mode & 0777, 0750u);
    QVERIFY(QFile::exists(dir + "/keep"));
}

// ---- real sshd -------------------------------------------------------------------------------

#define START_SSHD(fixture)                                                                        \
    SshdFixture fixture;                                                                           \
    if (!fixture.start())                                                                          \
        QSKIP(qPrintable("sshd unavailable: " + fixture.error()));

static SshProfile realProfile(const SshdFixture &sshd)
{
    return SshProfile{SshProfile::newId(), "test", "127.0.0.1", sshd.port(), sshd.keyUser(), "~/projets"};
}

// Opens the master the way the login does: an interactive ssh that runs a command and stays
// until the test closes its standard input.
static bool openInteractiveMaster(SshConnection &c, QProcess &ssh)
{
    // "echo ready; cat" prints a marker, then holds the session open until its standard input
    // closes.
    ssh.start("ssh", c.interactiveArgs() << c.target() << "echo ready; cat");
    if (!ssh.waitForStarted(5000))
        return false;
    QElapsedTimer t;
    t.start();
    QByteArray out;
    // Reads in 200 ms slices for up to 20 s until the marker appears.
    while (!out.contains("ready") && t.elapsed() < 20000) {
        ssh.waitForReadyRead(200);
        out += ssh.readAll();
    }
    return out.contains("ready");
}

void TestSshConnection::realBatchRidesOnInteractiveMaster()
{
    START_SSHD(sshd);
    SshConnection c(realProfile(sshd));
    c.prepareControlPath();
    QProcess login;
    QVERIFY2(openInteractiveMaster(c, login), qPrintable(sshd.logText()));
    QVERIFY(QFileInfo::exists(c.controlPath()));

    // With the key removed, only the master can let a batch command in.
    QVERIFY(QFile::remove(sshd.dir() + "/id_ed25519"));
    // With the key gone a new login would fail, so a success shows that the batch command reused
    // the master. An unchanged count of accepted keys in the log confirms it.
    const int acceptedBefore = sshd.logText().count("Accepted publickey");
    // The server is this machine, so the remote HOME equals the local passwd entry.
    QCOMPARE(awaitTask(c.runCommand("echo \"$HOME\"")).trimmed(), QString::fromLocal8Bit(getpwnam(qPrintable(sshd.keyUser()))->pw_dir));
    QCOMPARE(sshd.logText().count("Accepted publickey"), acceptedBefore); // no new authentication

    login.closeWriteChannel();
    login.kill();
    login.waitForFinished(5000);
    awaitTask(c.disconnect());
    QVERIFY(!c.connected());
    // Once the login is killed and disconnect has run, the socket file must go away.
    QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(c.controlPath()), 10000);
    const QString message = failureOf(c.runCommand("true"));
    // With neither master nor key left, the next command fails, with either message accepted.
    QVERIFY2(message.contains("Permission denied") || message.contains("No such file"), qPrintable(message));
}

void TestSshConnection::realExitCodeWithoutStderr()
{
    START_SSHD(sshd);
    SshConnection c(realProfile(sshd));
    c.prepareControlPath();
    // On a real server, an exit with no stderr gives the code message; stderr text is trimmed to
    // its single line.
    QCOMPARE(failureOf(c.runCommand("exit 1")), QStringLiteral("La commande SSH a échoué (code 1)."));
    QCOMPARE(failureOf(c.runCommand("echo '  no such thing  ' >&2; exit 3")), QStringLiteral("no such thing"));
    awaitTask(c.disconnect());
}

void TestSshConnection::realInvalidUtf8()
{
    START_SSHD(sshd);
    SshConnection c(realProfile(sshd));
    c.prepareControlPath();
    // The invalid byte after "a" becomes one replacement character, while the valid two-byte é
    // survives.
    QCOMPARE(awaitTask(c.runCommand("printf 'a\\377b\\303\\251'")), QStringLiteral("a\uFFFDbé"));
    awaitTask(c.disconnect());
}

void TestSshConnection::realProbes()
{
    START_SSHD(sshd);
    SshConnection c(realProfile(sshd));
    c.prepareControlPath();
    const QString home = awaitTask(c.runCommand("echo \"$HOME\"")).trimmed();
    QVERIFY(!home.isEmpty());
    const QString dirA = home + "/kestrune-probe-a", dirB = home + "/kestrune-probe-b";
    awaitTask(c.runCommand("mkdir -p '" + dirA + "' '" + dirB + "'"));
    const QStringList dirs = awaitTask(c.listHomeDirs());
    // The probe folders are removed before the checks, so a failed check leaves nothing on the
    // server.
    awaitTask(c.runCommand("rmdir '" + dirA + "' '" + dirB + "'"));
    QVERIFY(dirs.contains("kestrune-probe-a") && dirs.contains("kestrune-probe-b"));
    QVERIFY(std::is_sorted(dirs.begin(), dirs.end()));
    const bool tmuxHere = !QStandardPaths::findExecutable("tmux").isEmpty();
    QCOMPARE(awaitTask(c.hasTmux()), tmuxHere); // the server is this machine
    awaitTask(c.disconnect());
}

void TestSshConnection::realDisconnectWithoutMaster()
{
    START_SSHD(sshd);
    SshConnection c(realProfile(sshd));
    c.prepareControlPath();
    // No master was opened, so ssh -O exit finds none; connected must still become false.
    c.markConnected("/x");
    awaitTask(c.disconnect());
    QVERIFY(!c.connected());
}

// ---- uploads against the real sshd (the server is this machine: its files are ours to read) ----

namespace {

// A connected profile and a remote project folder that goes with the test.
struct RemoteProject {
    SshConnection connection;
    QString path;
    QTemporaryDir sources;

    explicit RemoteProject(const SshdFixture &sshd) : connection(realProfile(sshd))
    {
        connection.prepareControlPath();
        // The master comes up here, so each upload's ssh is a client of it.
        const QString home = awaitTask(connection.runCommand("echo \"$HOME\"")).trimmed();
        // The space, quote and accents in the path make every upload go through quoting.
        path = home + "/kestrune-uploads/projet l'été";
    }
    ~RemoteProject()
    {
        // Removes the upload tree and disconnects; errors are swallowed so the destructor never
        // throws.
        try {
            awaitTask(connection.runCommand("rm -rf \"$HOME/kestrune-uploads\""));
            awaitTask(connection.disconnect());
        } catch (...) {
        }
    }
    QString upload(const QString &name, const QString &source, UploadProgress progress = {})
    {
        // Returns the path the upload reports, relative to the project, such as
        // "Upload/notes.txt".
        return awaitTask(connection.uploadFile(source, name, path, std::move(progress)));
    }
    // Written by the server's account, which must be able to replace it.
    void writeOnServer(const QString &file, const QByteArray &bytes)
    {
        const QString folder = QFileInfo(file).path();
        // The bytes reach cat on the server through stdin, after mkdir -p; both paths are
        // shell-quoted.
        awaitTask(connection.runCommand("mkdir -p " + shellQuote(folder) + " && cat > " + shellQuote(file), bytes));
    }
    QStringList uploadFolder() const
    {
        // Hidden and system entries are listed too, so any leftover file would show.
        return QDir(path + "/Upload").entryList(QDir::Files | QDir::Hidden | QDir::System);
    }
};

// This process's resident memory, and its peak since the last reset, in kB.
qint64 statusField(const char *field)
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

bool resetPeakMemory()
{
    QFile clear("/proc/self/clear_refs");
    // True only when the kernel accepted the write; the caller skips the test otherwise.
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

// The ssh processes this test process started that are still running.
QList<pid_t> childSshProcesses()
{
    QList<pid_t> found;
    const QString self = QString::number(::getpid());
    for (const QString &entry : QDir("/proc").entryList(QDir::Dirs)) {
        QFile stat("/proc/" + entry + "/stat");
        // Entries with no readable stat file, such as non-process folders, are skipped.
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        // pid (comm) state ppid ...
        const int close = text.lastIndexOf(')');
        const QByteArray comm = text.mid(text.indexOf('(') + 1, close - text.indexOf('(') - 1);
        const QList<QByteArray> rest = text.mid(close + 2).split(' ');
        // Only direct children named ssh count, not processes further down.
        if (comm == "ssh" && rest.size() > 1 && rest.at(1) == self.toLatin1())
            found << pid_t(entry.toInt());
    }
    return found;
}

} // namespace

void TestSshConnection::realUpload_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("alreadyThere");
    // Names with spaces, quotes, shell syntax or a leading dash must land byte for byte. The last
    // row checks that an older, longer file is fully replaced.
    QTest::newRow("plain name") << "notes.txt" << false;
    QTest::newRow("space") << "mon fichier.pdf" << false;
    QTest::newRow("single quote and accents") << "l'été.png" << false;
    QTest::newRow("shell characters taken literally") << "$(touch pwned) `x` \"q\" ;&|.txt" << false;
    QTest::newRow("leading dash") << "-rf.txt" << false;
    QTest::newRow("an existing file is replaced") << "a.txt" << true;
}

void TestSshConnection::realUpload()
{
    QFETCH(QString, name);
    QFETCH(bool, alreadyThere);
    START_SSHD(sshd);
    RemoteProject remote(sshd);
    if (alreadyThere)
        remote.writeOnServer(remote.path + "/Upload/" + name, "older and much longer content");
    // Ten bytes with an embedded zero, so a cut at the zero or a lost newline would show.
    const QByteArray bytes("new\0bytes\n", 10);
    writeFile(remote.sources.filePath("src"), bytes);
    QCOMPARE(remote.upload(name, remote.sources.filePath("src")), "Upload/" + name);
    QCOMPARE(readFile(remote.path + "/Upload/" + name), bytes);
    // Only the uploaded name may be in the folder.
    QCOMPARE(remote.uploadFolder(), QStringList{name}); // no part file left, nothing else made
}

void TestSshConnection::realUploadFailures()
{
    START_SSHD(sshd);
    RemoteProject remote(sshd);
    writeFile(remote.sources.filePath("src"), "x");
    auto failure = [&](const QString &project) {
        try {
            awaitTask(remote.connection.uploadFile(remote.sources.filePath("src"), "f.txt", project));
        } catch (const SshException &e) {
            return e.message();
        }
        return QStringLiteral("<no failure>");
    };
    // The project path is a file: mkdir's own message comes back.
    remote.writeOnServer(remote.path, "a file, not a folder");
    const QString mkdirFailure = failure(remote.path);
    QVERIFY2(mkdirFailure.startsWith("mkdir"), qPrintable(mkdirFailure));

    const QByteArray path = qgetenv("PATH");
    // With no ssh on PATH the upload fails before any transfer, with the same start-failure
    // prefix.
    qputenv("PATH", remote.sources.path().toUtf8()); // no ssh to find
    const QString message = failure(remote.path);
    qputenv("PATH", path);
    QVERIFY2(message.startsWith("Impossible de lancer ssh\u00A0: "), qPrintable(message));
}

void TestSshConnection::realUploadOfALargeFileStreams()
{
    START_SSHD(sshd);
    RemoteProject remote(sshd);
    constexpr qint64 kSize = 200LL * 1024 * 1024;
    QFile big(remote.sources.filePath("big"));
    QVERIFY(big.open(QIODevice::WriteOnly) && big.resize(kSize)); // sparse: costs no disk here
    big.close();
    if (!resetPeakMemory())
        QSKIP("this kernel cannot reset the peak memory figure");
    // RSS before the upload and the reset peak after it show how much the upload held at once; a
    // rise under 32 MiB for 200 MiB shows the file was streamed, not read whole.
    const qint64 before = statusField("VmRSS:");
    QList<int> seen;
    QCOMPARE(remote.upload("big.bin", big.fileName(), [&seen](int percent) { seen << percent; }), QString("Upload/big.bin"));
    const qint64 peakRise = statusField("VmHWM:") - before;
    qInfo("a 200 MiB upload raised this process's peak memory by %lld kB", peakRise);
    QCOMPARE(QFileInfo(remote.path + "/Upload/big.bin").size(), kSize);
    QVERIFY2(peakRise < 32 * 1024, qPrintable(QString("peak rose by %1 kB").arg(peakRise)));
    // Progress must be reported more than ten times, never go back, and end at 100.
    QVERIFY(seen.size() > 10);
    QCOMPARE(seen.last(), 100);
    QVERIFY(std::is_sorted(seen.begin(), seen.end()));
}

void TestSshConnection::realUploadCutShortLeavesNoFile()
{
    START_SSHD(sshd);
    RemoteProject remote(sshd);
    remote.writeOnServer(remote.path + "/Upload/a.bin", "the older file");
    QFile big(remote.sources.filePath("big"));
    QVERIFY(big.open(QIODevice::WriteOnly) && big.resize(256LL * 1024 * 1024));
    big.close();

    // The callback kills this process's ssh children once progress reaches 10%. killed counts the
    // successful kills and must end at exactly 1, so one ssh child was carrying the transfer.
    int killed = 0;
    QString message;
    try {
        // Well into the transfer: megabytes have reached the server by then.
        remote.upload("a.bin", big.fileName(), [&killed](int percent) {
            if (killed || percent < 10)
                return;
            for (pid_t pid : childSshProcesses())
                killed += ::kill(pid, SIGKILL) == 0;
        });
    } catch (const SshException &e) {
        message = e.message();
    }
    QCOMPARE(killed, 1);
    // The broken transfer surfaces as an SshException with the upload-failure prefix.
    QVERIFY2(message.startsWith("Échec de l'envoi du fichier"), qPrintable(message));
    // Megabytes had reached the server, so its part file existed. Its side then sees its input
    // end early: once the part file is gone, the older file must be untouched.
    QTRY_COMPARE_WITH_TIMEOUT(remote.uploadFolder(), QStringList{"a.bin"}, 20000);
    // The older file's content is unchanged.
    QCOMPARE(readFile(remote.path + "/Upload/a.bin"), QByteArray("the older file"));
}

QTEST_GUILESS_MAIN(TestSshConnection)
#include "tst_ssh_connection.moc"
