/*
 * Runs ssh commands for one profile, with every ssh sharing one OpenSSH master through a control
 * socket at ~/.kestrune/cm/<profile id>. `prepareControlPath` has to run before the first ssh that
 * may become the master, because ssh does not create the socket's folder. `runCommand` builds
 * `batchArgs`, the target and the command, runs them through the ProcessRunner and turns each kind
 * of failure into SshException or SshTimeout. `markConnected`, `markLost` and `disconnect` keep
 * `_connected` and `_home` and emit `connectedChanged`.
 */
#include "services/ssh_connection.h"

#include "services/projects.h"

#include "platform/process_runner.h"

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace {

const QString kSshProgram = QStringLiteral("ssh");

// Malformed bytes become U+FFFD: a server's output in another encoding must never fail a command.
QString tolerantUtf8(const QByteArray &bytes)
{
    return QString::fromUtf8(bytes);
}

// Each missing folder is made readable by its owner only: the control sockets inside let anyone
// who can reach them run commands on the server without a password.
void makePrivateDirs(const QString &path)
{
    // `built` keeps its trailing slash, and every prefix is checked. For "/home/a/.kestrune/cm"
    // the leading empty part gives "/" and is skipped, then "/home/", "/home/a/" and so on.
    // Folders that already exist keep their permissions.
    QString built;
    for (const QString &part : path.split(u'/')) {
        built += part + u'/';
        if (part.isEmpty())
            continue;
        const QByteArray native = QFile::encodeName(built);
        if (!QFileInfo(built).exists())
            ::mkdir(native.constData(), 0700);
    }
}

} // namespace

// A null runner means the system runner. The control path is fixed here from the profile id.
SshConnection::SshConnection(SshProfile profile, ProcessRunner *runner, QObject *parent)
    : QObject(parent), _profile(std::move(profile)), _runner(runner ? runner : &ProcessRunner::system()),
      _localHome(qEnvironmentVariable("HOME")),
      _controlPath(_localHome + QStringLiteral("/.kestrune/cm/") + _profile.id)
{
}

// Without a user, ssh picks the login name itself, from its config or the local account.
QString SshConnection::target() const
{
    if (_profile.username.isEmpty())
        return _profile.host;
    return _profile.username + u'@' + _profile.host;
}

void SshConnection::_checkDestination() const
{
    // A host such as "-p" would be parsed by ssh as an option instead of a destination.
    if (_profile.host.startsWith(u'-'))
        throw SshException(QStringLiteral("Nom d'hôte refusé\u00A0: «\u00A0%1\u00A0» commence par un tiret, ssh le lirait "
                                          "comme une option.")
                               .arg(_profile.host));
    if (_profile.username.startsWith(u'-'))
        throw SshException(QStringLiteral("Nom d'utilisateur refusé\u00A0: «\u00A0%1\u00A0» commence par un tiret, ssh le "
                                          "lirait comme une option.")
                               .arg(_profile.username));
}

QStringList SshConnection::muxArgs() const
{
    // With ControlMaster=auto, the first ssh becomes the master when none answers on the socket,
    // and later ones ride on it. ControlPersist=600 keeps the master up 600 seconds after its last
    // client leaves.
    return {QStringLiteral("-o"), QStringLiteral("ControlMaster=auto"),
            QStringLiteral("-o"), QStringLiteral("ControlPath=") + _controlPath,
            QStringLiteral("-o"), QStringLiteral("ControlPersist=600")};
}

QStringList SshConnection::keepAliveArgs()
{
    return {QStringLiteral("-o"), QStringLiteral("ServerAliveInterval=%1").arg(kKeepAliveInterval),
            QStringLiteral("-o"), QStringLiteral("ServerAliveCountMax=%1").arg(kKeepAliveCountMax)};
}

QStringList SshConnection::batchArgs() const
{
    // BatchMode forbids every prompt, so a login that needs a password fails instead of hanging.
    // accept-new records unknown host keys but refuses changed ones.
    return muxArgs() + QStringList{QStringLiteral("-p"), QString::number(_profile.port),
                                    QStringLiteral("-o"), QStringLiteral("BatchMode=yes"),
                                    QStringLiteral("-o"), QStringLiteral("StrictHostKeyChecking=accept-new"),
                                    QStringLiteral("-o"), QStringLiteral("ConnectTimeout=12")}
        + keepAliveArgs();
}

QStringList SshConnection::interactiveArgs() const
{
    _checkDestination();
    // There is no BatchMode here, so password and host-key prompts reach the user's terminal. -tt
    // forces a remote terminal.
    return muxArgs() + QStringList{QStringLiteral("-tt"),
                                    QStringLiteral("-p"), QString::number(_profile.port),
                                    QStringLiteral("-o"), QStringLiteral("StrictHostKeyChecking=accept-new"),
                                    QStringLiteral("-o"), QStringLiteral("ConnectTimeout=12")}
        + keepAliveArgs();
}

QCoro::Task<QString> SshConnection::runCommand(QString command, std::optional<QByteArray> standardInput,
                                               std::optional<std::chrono::milliseconds> timeLimit)
{
    _checkDestination();
    // The command goes to ssh as one argument, and the remote shell interprets it, so its text is
    // shell code.
    ProcessRequest request{kSshProgram, batchArgs() << target() << command, std::move(standardInput), {}, {}, timeLimit};
    const ProcessResult result = co_await _runner->run(std::move(request));
    if (!result.started)
        throw SshException(QStringLiteral("Impossible de lancer ssh\u00A0: ") + result.errorText);
    // Checked before the exit code, since an ssh ended for its time limit would also look like a
    // failed exit.
    if (result.timedOut)
        throw SshTimeout(QStringLiteral("Le serveur «\u00A0%1\u00A0» n'a pas répondu à temps.").arg(_profile.name));
    if (result.crashed || result.exitCode != 0) {
        const QString error = tolerantUtf8(result.standardError).trimmed();
        // ssh's own error text is the most specific message. The exit code is used only when
        // stderr is empty.
        if (!error.isEmpty())
            throw SshException(error);
        throw SshException(QStringLiteral("La commande SSH a échoué (code %1).").arg(result.exitCode));
    }
    co_return tolerantUtf8(result.standardOutput);
}

// Only "~" and "~/…" are expanded; "~user" stays as it is. With `_home` "/home/a", "~/src" becomes
// "/home/a/src", because mid(1) keeps the slash. Before `markConnected`, `_home` is empty and
// "~/src" gives "/src".
QString SshConnection::resolvePath(const QString &path) const
{
    if (path == QLatin1String("~"))
        return _home;
    if (path.startsWith(QLatin1String("~/")))
        return _home + path.mid(1);
    return path;
}

QCoro::Task<bool> SshConnection::hasTmux()
{
    try {
        // A login shell, so PATH set in the account's profile files is searched. `command -v`
        // prints nothing when tmux is absent.
        const QString out = co_await runCommand(QStringLiteral("$SHELL -lc \"command -v tmux\""));
        co_return !out.trimmed().isEmpty();
    } catch (...) {
        co_return false;
    }
}

QCoro::Task<QStringList> SshConnection::listHomeDirs()
{
    try {
        const QString out = co_await runCommand(QStringLiteral("cd \"$HOME\" && ls -1d */ 2>/dev/null"));
        co_return Projects::dirNames(out);
    } catch (...) {
        co_return QStringList();
    }
}

void SshConnection::markConnected(const QString &home)
{
    // Trimmed so stray spaces or a carriage return around the received home do not enter paths.
    _home = home.trimmed();
    _connected = true;
    // Emits even when already connected, unlike `markLost`.
    emit connectedChanged(true);
}

void SshConnection::markLost()
{
    // Emits only on a real change, so repeated losses signal once.
    if (!_connected)
        return;
    _connected = false;
    emit connectedChanged(false);
}

QStringList SshConnection::_controlArgs(const QString &command) const
{
    _checkDestination();
    // "-O check" or "-O exit" talks to the master through its socket and logs nothing in.
    return {QStringLiteral("-o"), QStringLiteral("ControlPath=") + _controlPath, QStringLiteral("-O"), command,
            target()};
}

QCoro::Task<bool> SshConnection::isMasterAlive()
{
    try {
        ProcessRequest request{kSshProgram, _controlArgs(QStringLiteral("check")), {}, {}, {}};
        const ProcessResult result = co_await _runner->run(std::move(request));
        co_return result.ok();
    } catch (...) {
        co_return false;
    }
}

QCoro::Task<> SshConnection::disconnect()
{
    const bool wasConnected = _connected;
    // State changes and the signal go out before the master is asked to end, so listeners see the
    // disconnect even if `-O exit` fails.
    _connected = false;
    if (wasConnected)
        emit connectedChanged(false);
    try {
        ProcessRequest request{kSshProgram, _controlArgs(QStringLiteral("exit")), {}, {}, {}};
        co_await _runner->run(std::move(request));
    } catch (...) {
        // Nothing to end, or ssh missing: either way no master is left for this profile.
    }
}

void SshConnection::prepareControlPath()
{
    makePrivateDirs(_localHome + QStringLiteral("/.kestrune/cm"));
}
