#pragma once
// A server reached through the system ssh client, sharing one OpenSSH master (control socket)
// per profile for every command and tab.

#include "models/project.h"
#include "models/ssh_profile.h"
#include "services/upload_progress.h"
#include "util/user_facing_error.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <chrono>
#include <optional>
#include <qcoro/qcorotask.h>

class ProcessRunner;
class SecureStore;

// What became of an attempt to open a server's master again after the connection was lost.
enum class MasterReopen {
    Alive,       // a master answers on the control socket already
    Opened,      // a new master is up, in the background
    LoginNeeded, // the server refused the key and the stored password, or has none of them
    Unreachable, // no answer from the server (no network, server down, time out)
};

// The error of remote operations.
class SshException : public UserFacingError {
public:
    using UserFacingError::UserFacingError;
};

// A remote command given a time limit had no answer by then (a network that dropped the link
// without a word, a server that stopped answering); the command and its ssh were ended.
class SshTimeout : public SshException {
public:
    using SshException::SshException;
};

class SshConnection : public QObject {
    Q_OBJECT
public:
    explicit SshConnection(SshProfile profile, ProcessRunner *runner = nullptr, QObject *parent = nullptr);

    const SshProfile &profile() const { return _profile; }
    QString home() const { return _home; }
    bool connected() const { return _connected; }

    QString target() const;
    QStringList interactiveArgs() const;
    // Runs a command on the server over the master; the standard output decoded as UTF-8 (with
    // replacement characters), or SshException. `standardInput` is piped to the remote command.
    // Past `timeLimit`, when one is given, the ssh is ended and SshTimeout thrown.
    QCoro::Task<QString> runCommand(QString command, std::optional<QByteArray> standardInput = std::nullopt,
                                    std::optional<std::chrono::milliseconds> timeLimit = std::nullopt);
    QString resolvePath(const QString &path) const;
    QString projectsRootResolved() const { return resolvePath(_profile.projectsRoot); }
    QCoro::Task<bool> hasTmux();
    QCoro::Task<QStringList> listHomeDirs();
    // The folders directly inside the profile's projects root, or inside a remote project
    // (ssh_connection_projects.cpp).
    QCoro::Task<QList<Project>> discoverProjects();
    QCoro::Task<QList<Project>> discoverSubprojects(Project project);
    // This computer's public keys (ssh_connection_keys.cpp): the text of each ".pub" file of
    // ~/.ssh that holds one OpenSSH key line, in listing order. SshException when one cannot be read.
    static QStringList localPublicKeys();
    // Appends to the server's ~/.ssh/authorized_keys each local key it lacks; the number of local keys.
    QCoro::Task<int> installPublicKeys();
    // Streams a local file into the remote project's Upload folder under `fileName`
    // (ssh_upload.cpp); gives "Upload/" and the name, or SshException. Only a complete file ever
    // takes the final name.
    QCoro::Task<QString> uploadFile(QString sourcePath, QString fileName, QString projectPath,
                                    UploadProgress progress = {});
    // The remote command of an upload of `size` bytes: every value is quoted for the remote shell.
    static QString uploadCommand(const QString &projectPath, const QString &fileName, qint64 size);
    void markConnected(const QString &home);
    // Whether the profile's master still answers on its control socket (`ssh -O check`): a
    // client started now rides on it and needs no login. Never fails.
    QCoro::Task<bool> isMasterAlive();
    QCoro::Task<> disconnect();
    // The link to the server was lost: commands that check `connected` wait for it to come back.
    void markLost();
    // Opens the profile's master again in the background (ssh_reopen.cpp): never a dialog; the
    // key or agent, else the password stored in `store` (the shared store when null) through the
    // askpass helper, else nothing. Never fails.
    QCoro::Task<MasterReopen> reopenMaster(SecureStore *store = nullptr);
    void prepareControlPath();

    QString controlPath() const { return _controlPath; }

    // The option lists shared by the login dialog, the tab terminal and the commands.
    QStringList muxArgs() const;
    QStringList batchArgs() const;
    // Keep-alives of the master, given to every ssh that may become it: a link that drops packets
    // without a word is found dead within kKeepAliveInterval × (kKeepAliveCountMax + 1), and the
    // master ends with every client riding on it, as when the connection is refused.
    static constexpr int kKeepAliveInterval = 10; // seconds
    static constexpr int kKeepAliveCountMax = 2;
    static QStringList keepAliveArgs();

signals:
    void connectedChanged(bool connected);

private:
    // "-o ControlPath=…", "-O", the control command, the target.
    QStringList _controlArgs(const QString &command) const;
    // Throws SshException when the host or user would be read by ssh as an option.
    void _checkDestination() const;

    SshProfile _profile;
    ProcessRunner *_runner;
    QString _localHome;
    QString _controlPath;
    QString _home;
    bool _connected = false;
};
