/*
 * Runs a private sshd on a loopback port for tests. start picks a port and, as root, creates
 * accounts. It then makes host and client keys and writes the server config, with an optional
 * command gate, private homes and a tmux folder of this fixture's own. Next it writes a client
 * config and an ssh wrapper, points HOME and PATH at them, launches sshd and waits for its log to
 * report listening. freeze, thaw and stop act on sshd and every process below it. The destructor
 * closes control masters, ends sshd and the server's tmux servers, and restores HOME and PATH.
 */
#include "sshd_fixture.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMultiHash>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <csignal>
#include <pwd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Binds to port 0 on loopback so the kernel picks a free port, then reads it back and closes the
// socket. A result of 0 means failure, which start treats as fatal.
int freePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len) == 0)
        port = ntohs(addr.sin_port);
    ::close(fd);
    return port;
}

bool writeFile(const QString &path, const QByteArray &content, QFile::Permissions perms = {})
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    f.write(content);
    f.close();
    // Permissions are set only when some are given; an empty set leaves the file's default mode.
    return perms ? f.setPermissions(perms) : true;
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

SshdFixture::SshdFixture() : _dir(QStringLiteral("/tmp/ks-XXXXXX"))
{
    // Saved before writeClientConfig changes them, so the destructor can restore both. The key
    // user starts as the account running the tests.
    _savedHome = qgetenv("HOME");
    _savedPath = qgetenv("PATH");
    const passwd *pw = getpwuid(getuid());
    _keyUser = pw ? QString::fromLocal8Bit(pw->pw_name) : QString();
}

SshdFixture::~SshdFixture()
{
    // Thawed first, since stopped processes act on no termination signal until they are continued.
    thaw();
    closeMasters();
    if (_sshd) {
        _sshd->terminate();
        if (!_sshd->waitForFinished(3000))
            _sshd->kill();
        // After a kill, sshd gets another three seconds to be reaped.
        _sshd->waitForFinished(3000);
    }
    endServerTmux();
    qputenv("HOME", _savedHome);
    qputenv("PATH", _savedPath);
}

// Starting fails after 5 s, and a non-normal exit or any non-zero code also fails. Each failure
// leaves the program, its arguments and its standard error in _error. The input is written and the
// write channel closed so that programs reading standard input, such as chpasswd, see its end.
bool SshdFixture::run(const QString &program, const QStringList &args, QByteArray input)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForStarted(5000)) {
        _error = program + QStringLiteral(": ") + p.errorString();
        return false;
    }
    p.write(input);
    p.closeWriteChannel();
    p.waitForFinished(30000);
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        _error = program + QStringLiteral(" ") + args.join(u' ') + QStringLiteral(": ")
            + QString::fromLocal8Bit(p.readAllStandardError());
        return false;
    }
    return true;
}

bool SshdFixture::makeKeys()
{
    const QString d = dir();
    const QFile::Permissions readable = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
    // Two ed25519 keys with empty passphrases. The client's public key becomes the authorized keys
    // file of the key user only, named per user as the server config's %u pattern expects. The
    // comment "host" set here is later cut from the known_hosts line.
    const bool made =
        run(QStringLiteral("ssh-keygen"), {"-q", "-t", "ed25519", "-N", "", "-C", "host", "-f", d + "/host_key"})
        && run(QStringLiteral("ssh-keygen"), {"-q", "-t", "ed25519", "-N", "", "-C", "client", "-f", d + "/id_ed25519"})
        && writeFile(d + "/authorized_keys_" + _keyUser, readFile(d + "/id_ed25519.pub"), readable);
    // The account without tmux gets the same key when it exists; this write does not affect the
    // result.
    if (made && !_noTmuxUser.isEmpty())
        writeFile(d + "/authorized_keys_" + _noTmuxUser, readFile(d + "/id_ed25519.pub"), readable);
    return made;
}

void SshdFixture::writeGate(const QString &name, const QString &text)
{
    const QString path = dir() + u'/' + name;
    // An empty text removes the gate file, lifting the hold or refusal. Otherwise each line of the
    // text is a fixed string that grep looks for inside the command.
    if (text.isEmpty())
        QFile::remove(path);
    else
        writeFile(path, text.toUtf8() + '\n', QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
}

void SshdFixture::holdCommands(const QString &text)
{
    writeGate(QStringLiteral("hold"), text);
}

void SshdFixture::refuseCommands(const QString &text)
{
    writeGate(QStringLiteral("refuse"), text);
}

bool SshdFixture::writeServerConfig()
{
    const QString d = dir();
    QByteArray cfg;
    cfg += "Port " + QByteArray::number(_port) + "\n";
    cfg += "ListenAddress 127.0.0.1\n";
    cfg += "HostKey " + d.toUtf8() + "/host_key\n";
    cfg += "PidFile " + d.toUtf8() + "/sshd.pid\n";
    // One key file per user name: only the key user may log in by key, the test account must
    // really go through its password.
    cfg += "AuthorizedKeysFile " + d.toUtf8() + "/authorized_keys_%u\n";
    // StrictModes off lets sshd accept key files in a folder that group and others can read.
    cfg += "StrictModes no\n";
    cfg += "PermitRootLogin yes\n";
    cfg += "PubkeyAuthentication yes\n";
    cfg += "PasswordAuthentication yes\n";
    cfg += "KbdInteractiveAuthentication no\n";
    cfg += "UsePAM no\n";
    cfg += "PrintMotd no\n";
    cfg += "PrintLastLog no\n";
    cfg += "LogLevel VERBOSE\n";
    // The gate loops every 50 ms while some line of the hold file occurs in the command. It then
    // exits 1 with a message when a line of the refuse file occurs. With no command it starts a
    // login shell.
    if (_gate) {
        // The gate runs each command in the account's own shell, as sshd would, unless the test
        // holds or refuses it.
        const QByteArray gate = "cmd=$SSH_ORIGINAL_COMMAND\n"
                                "while [ -f '" + d.toUtf8() + "/hold' ] && printf '%s' \"$cmd\" | grep -qF -f '"
            + d.toUtf8() + "/hold'; do sleep 0.05; done\n"
                           "if [ -f '" + d.toUtf8() + "/refuse' ] && printf '%s' \"$cmd\" | grep -qF -f '"
            + d.toUtf8() + "/refuse'; then echo 'Commande refusée par le serveur de test.' >&2; exit 1; fi\n"
                           "[ -n \"$cmd\" ] || exec \"$SHELL\" -l\n"
                           "exec \"$SHELL\" -c \"$cmd\"\n";
        if (!writeFile(d + "/gate.sh", gate, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther))
            return false;
        // ForceCommand makes sshd run the gate in place of the client's command, which it passes
        // on in SSH_ORIGINAL_COMMAND.
        cfg += "ForceCommand /bin/sh " + d.toUtf8() + "/gate.sh\n";
    }
    // The server's tmux sockets live in a folder of this fixture's, so that tests running at the
    // same time never share a tmux server on the "server" (each account makes its own tmux-UID
    // folder inside; the folder is sticky and open to all, as /tmp is).
    if (!QDir().mkpath(serverTmuxFolder()) || ::chmod(QFile::encodeName(serverTmuxFolder()).constData(), 01777) != 0) {
        _error = QStringLiteral("cannot prepare the server's tmux folder");
        return false;
    }
    const QByteArray tmuxFolder = "TMUX_TMPDIR=" + serverTmuxFolder().toUtf8();
    // Match blocks last: every line after one belongs to it. sshd keeps the first SetEnv that
    // applies, so an account's own block names every variable it needs.
    if (_privateHomes) {
        // Private homes are made only for the key user and, when it was set up, the password
        // account.
        QStringList users{_keyUser};
        if (_hasPasswordUser)
            users << QString::fromLatin1(kPasswordUser);
        for (const QString &user : users) {
            if (!makePrivateHome(user))
                return false;
            cfg += "Match User " + user.toUtf8() + "\n  SetEnv HOME=" + remoteHome(user).toUtf8() + " "
                + tmuxFolder + "\n";
        }
    }
    // Every other account still gets the fixture's tmux folder through this catch-all block.
    cfg += "Match all\n  SetEnv " + tmuxFolder + "\n";
    return writeFile(d + "/sshd_config", cfg);
}

void SshdFixture::writeClientConfig()
{
    const QByteArray d = dir().toUtf8();
    QByteArray cfg;
    cfg += "Host *\n";
    cfg += "  IdentityFile " + d + "/id_ed25519\n";
    cfg += "  IdentitiesOnly yes\n";
    cfg += "  UserKnownHostsFile " + d + "/known_hosts\n";
    cfg += "  GlobalKnownHostsFile /dev/null\n";
    cfg += "  UpdateHostKeys no\n";
    cfg += "  PreferredAuthentications publickey,password\n";
    cfg += "  LogLevel ERROR\n";
    writeFile(d + "/ssh_config", cfg);

    QByteArray hostKey = readFile(dir() + "/host_key.pub").trimmed();
    hostKey = hostKey.left(hostKey.lastIndexOf(' '));
    writeFile(d + "/known_hosts", "[127.0.0.1]:" + QByteArray::number(_port) + " " + hostKey + "\n");

    QDir().mkpath(dir() + "/bin");
    // The wrapper on PATH appends an empty line per ssh start, which sshStarts counts, and forces
    // the fixture's client config onto every call.
    writeFile(d + "/bin/ssh",
              "#!/bin/sh\necho >> '" + d + "/ssh-starts'\nexec /usr/bin/ssh -F '" + d + "/ssh_config' \"$@\"\n",
              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QDir().mkpath(home());
    qputenv("HOME", home().toUtf8());
    // The fixture's bin folder comes first on PATH, so "ssh" resolves to the wrapper.
    qputenv("PATH", d + "/bin:" + _savedPath);
}

bool SshdFixture::ensureAccount(const char *name)
{
    // useradd runs only when the account is missing; success is judged by the account existing
    // afterwards, not by useradd's status.
    if (!getpwnam(name))
        run(QStringLiteral("useradd"), {"-m", "-s", "/bin/sh", name});
    return getpwnam(name) != nullptr;
}

void SshdFixture::ensureAccounts()
{
    // Accounts are made only as root. Unprivileged, the tests log in as the running user, and
    // neither the password account nor the no-tmux account exists.
    if (getuid() != 0)
        return;
    // Running as root, the key login goes to an account of the fixture too: root's own shell start
    // files belong to the machine (a version-manager hook there can stall every login for a minute).
    // "*" rather than useradd's "!": no password works, but sshd no longer sees a locked account.
    if (ensureAccount(kKeyUser) && run(QStringLiteral("usermod"), {"-p", "*", kKeyUser}))
        _keyUser = QString::fromLatin1(kKeyUser);
    // The password account counts only when both creation and chpasswd succeed; the name and
    // password go to chpasswd on its standard input.
    _hasPasswordUser = ensureAccount(kPasswordUser)
        && run(QStringLiteral("chpasswd"), {}, QByteArray(kPasswordUser) + ':' + QByteArray(kPassword) + '\n');
    if (ensureAccount(kNoTmuxUser) && run(QStringLiteral("usermod"), {"-p", "*", kNoTmuxUser}) && prepareNoTmuxAccount())
        _noTmuxUser = QString::fromLatin1(kNoTmuxUser);
}

bool SshdFixture::prepareNoTmuxAccount()
{
    // Its login shell finds every program of /usr/bin but tmux.
    const passwd *pw = getpwnam(kNoTmuxUser);
    if (!pw)
        return false;
    const QString home = QString::fromLocal8Bit(pw->pw_dir);
    const QString bin = home + QStringLiteral("/bin");
    // The bin folder is filled once: an existing sh link means an earlier run already did it.
    if (!QFileInfo::exists(bin + QStringLiteral("/sh"))) {
        QDir().mkpath(bin);
        QDirIterator programs(QStringLiteral("/usr/bin"), QDir::Files | QDir::System);
        while (programs.hasNext()) {
            const QFileInfo program(programs.next());
            // Every file of /usr/bin but tmux is linked, so other tools stay reachable through the
            // narrowed search path.
            if (program.fileName() != QLatin1String("tmux"))
                QFile::link(program.filePath(), bin + u'/' + program.fileName());
        }
        QFile::link(QStringLiteral("/bin/sh"), bin + QStringLiteral("/sh"));
    }
    // The profile narrows this account's login search path to the bin folder, so tmux is absent
    // there.
    return writeFile(home + QStringLiteral("/.profile"), "PATH=\"$HOME/bin\"; export PATH\n");
}

void SshdFixture::endServerTmux() const
{
    // Each socket is the tmux server of one account: it is ended as that account, since tmux
    // serves no one else.
    const QDir folder(serverTmuxFolder());
    for (const QString &account : folder.entryList({QStringLiteral("tmux-*")}, QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString socket = folder.filePath(account + QStringLiteral("/default"));
        if (!QFileInfo::exists(socket))
            continue;
        // As root, a socket owned by another account is killed through runuser as its owner. A
        // root-owned socket, or a fixture not running as root, uses tmux directly.
        const passwd *owner = getpwuid(QFileInfo(socket).ownerId());
        QStringList command{QStringLiteral("tmux"), QStringLiteral("-S"), socket, QStringLiteral("kill-server")};
        if (getuid() == 0 && owner && owner->pw_uid != 0)
            command = QStringList{QStringLiteral("runuser"), QStringLiteral("-u"), QString::fromLocal8Bit(owner->pw_name),
                                  QStringLiteral("--")} + command;
        QProcess tmux;
        tmux.start(command.takeFirst(), command);
        tmux.waitForFinished(5000);
    }
}

bool SshdFixture::makePrivateHome(const QString &user)
{
    const passwd *pw = getpwnam(user.toLocal8Bit().constData());
    const QByteArray path = QFile::encodeName(remoteHome(user));
    // Fails when the account is unknown, or the home cannot be made or handed to the account's uid
    // and gid.
    if (!pw || !QDir().mkpath(remoteHome(user)) || ::chown(path.constData(), pw->pw_uid, pw->pw_gid) != 0) {
        _error = QStringLiteral("cannot prepare the home of ") + user;
        return false;
    }
    // The parent homes folder gives group and others only search permission, so each account
    // reaches its own home by path but cannot list the others.
    QFile::setPermissions(dir() + QStringLiteral("/homes"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                                | QFile::ExeGroup | QFile::ExeOther);
    return true;
}

bool SshdFixture::waitListening(qsizetype logOffset)
{
    QElapsedTimer t;
    t.start();
    // Polls the log every 50 ms for up to 10 s, and gives up early once sshd has exited.
    while (t.elapsed() < 10000) {
        if (logText().mid(logOffset).contains(QStringLiteral("Server listening on 127.0.0.1")))
            return true;
        if (_sshd->state() == QProcess::NotRunning)
            break;
        QThread::msleep(50);
    }
    _error = QStringLiteral("sshd did not start: ") + logText();
    return false;
}

bool SshdFixture::start()
{
    // Without sshd or the temporary folder nothing is attempted, and _error says why.
    if (!_dir.isValid() || !QFile::exists(QStringLiteral("/usr/sbin/sshd"))) {
        _error = QStringLiteral("no /usr/sbin/sshd or temporary folder");
        return false;
    }
    // sshd reads the key file as the logging-in account.
    QFile::setPermissions(dir(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                     | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
    if (getuid() == 0 && !QDir(QStringLiteral("/run/sshd")).exists())
        QDir().mkpath(QStringLiteral("/run/sshd")); // sshd's privilege-separation folder
    // The port is chosen before the keys and configs, since both the server config and the
    // known_hosts line embed it.
    _port = freePort();
    ensureAccounts();
    if (!_port || !makeKeys() || !writeServerConfig())
        return false;
    writeClientConfig();

    return launch();
}

bool SshdFixture::launch()
{
    // The log's current size marks where this launch's text begins, so a "listening" line from
    // before a restart does not count.
    const qsizetype logOffset = logText().size();
    _sshd = std::make_unique<QProcess>();
    // sshd's own output goes to the test's channels, while -E sends its log to sshd.log for
    // waitListening and logText.
    _sshd->setProcessChannelMode(QProcess::ForwardedChannels);
#ifdef __linux__
    // A test that crashes leaves no sshd behind.
    _sshd->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
#endif
    // -D keeps sshd in the foreground, so the QProcess pid is the listener itself.
    _sshd->start(QStringLiteral("/usr/sbin/sshd"),
                 {"-D", "-f", dir() + "/sshd_config", "-E", dir() + "/sshd.log"});
    if (!_sshd->waitForStarted(5000)) {
        _error = _sshd->errorString();
        return false;
    }
    return waitListening(logOffset);
}

namespace {

// The processes started by `root`, at any depth (read from /proc).
QList<pid_t> descendantsOf(pid_t root)
{
    // Builds a parent-to-children map from every /proc/<pid>/stat file, then walks it
    // breadth-first from root. root itself is not in the result.
    QMultiHash<pid_t, pid_t> children;
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList({QStringLiteral("[0-9]*")}, QDir::Dirs);
    for (const QString &pid : pids) {
        const QByteArray stat = readFile(QStringLiteral("/proc/%1/stat").arg(pid));
        // "pid (name) state ppid …": the name may hold spaces and parentheses.
        const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1)
            children.insert(pid_t(fields.at(1).toInt()), pid_t(pid.toInt()));
    }
    QList<pid_t> found;
    QList<pid_t> pending{root};
    while (!pending.isEmpty()) {
        for (pid_t child : children.values(pending.takeFirst())) {
            found << child;
            pending << child;
        }
    }
    return found;
}

} // namespace

void SshdFixture::stop()
{
    if (!_sshd || _sshd->state() == QProcess::NotRunning)
        return;
    // Sessions below sshd are killed too, since killing only the listener would leave them
    // running.
    for (pid_t pid : descendantsOf(pid_t(_sshd->processId())))
        ::kill(pid, SIGKILL);
    _sshd->kill();
    _sshd->waitForFinished(5000);
}

bool SshdFixture::restart()
{
    // Thawing is enough when sshd still runs; only a stopped server is launched again, on the same
    // port and config.
    thaw();
    if (_sshd && _sshd->state() != QProcess::NotRunning)
        return true;
    return launch();
}

void SshdFixture::freeze()
{
    if (!_sshd || _sshd->state() == QProcess::NotRunning)
        return;
    const pid_t listener = pid_t(_sshd->processId());
    ::kill(listener, SIGSTOP); // first, so that it starts nothing new meanwhile
    for (pid_t pid : descendantsOf(listener))
        ::kill(pid, SIGSTOP);
    _frozen = true;
}

void SshdFixture::thaw()
{
    if (!_frozen || !_sshd || _sshd->state() == QProcess::NotRunning)
        return;
    const pid_t listener = pid_t(_sshd->processId());
    // Mirrors freeze in reverse: descendants are resumed before the listener.
    for (pid_t pid : descendantsOf(listener))
        ::kill(pid, SIGCONT);
    ::kill(listener, SIGCONT);
    _frozen = false;
}

int SshdFixture::sshStarts() const
{
    // One line per wrapper run; a missing file gives 0.
    return int(readFile(dir() + QStringLiteral("/ssh-starts")).count('\n'));
}

QString SshdFixture::logText() const
{
    return QString::fromUtf8(readFile(dir() + "/sshd.log"));
}

void SshdFixture::closeMasters() const
{
    const QDir cm(home() + QStringLiteral("/.kestrune/cm"));
    // System is needed for the control sockets to be listed, and "ssh -O exit" asks each master to
    // end.
    for (const QString &name : cm.entryList(QDir::System | QDir::Files)) {
        QProcess p;
        p.start(QStringLiteral("/usr/bin/ssh"),
                {"-o", "ControlPath=" + cm.filePath(name), "-O", "exit", "127.0.0.1"});
        p.waitForFinished(5000);
    }
}

// As root, the whole tree is handed to owner. The canonical path is returned with links resolved,
// and is empty when the folder could not be made.
QString makeServerFolder(const QString &path, const QString &owner)
{
    QDir().mkpath(path);
    if (getuid() == 0)
        QProcess::execute(QStringLiteral("chown"), {QStringLiteral("-R"), owner, path});
    return QDir(path).canonicalPath();
}

// Runs one command on a fresh connection with no control master and in batch mode, so it never
// prompts. Only standard output is returned; standard error and the exit status are dropped.
QString onServer(const SshdFixture &sshd, const QString &user, const QString &command)
{
    QProcess ssh;
    ssh.start(QStringLiteral("ssh"), {"-o", "ControlPath=none", "-o", "BatchMode=yes", "-p",
                                      QString::number(sshd.port()), user + "@127.0.0.1", command});
    ssh.waitForFinished(30000);
    return QString::fromUtf8(ssh.readAllStandardOutput());
}
