#pragma once
// A real OpenSSH server on 127.0.0.1 for one test run, and a client environment that never touches
// the machine's own ~/.ssh: HOME moves to a short temporary folder (control sockets live under it)
// and an `ssh` wrapper first on PATH adds a client configuration of its own.

#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <memory>

class SshdFixture {
public:
    static constexpr const char *kPasswordUser = "kestrune-test";
    static constexpr const char *kKeyUser = "kestrune-key"; // as root; otherwise the current user
    static constexpr const char *kPassword = "mot de passe-é \"1'"; // spaces, accent, quotes
    static constexpr const char *kNoTmuxUser = "kestrune-notmux"; // as root: a login PATH without tmux

    SshdFixture();
    ~SshdFixture();
    SshdFixture(const SshdFixture &) = delete;
    SshdFixture &operator=(const SshdFixture &) = delete;

    // Before start: every command goes through a gate that the test can make wait or refuse.
    void enableCommandGate() { _gate = true; }
    // Commands holding this fixed text wait until it is cleared (empty text).
    void holdCommands(const QString &text);
    // Commands holding this fixed text fail with a message on standard error (empty: none).
    void refuseCommands(const QString &text);
    // Before start: each account's HOME on the server becomes a fresh folder of the fixture's
    // (remoteHome), so a test may change it freely.
    void usePrivateHomes() { _privateHomes = true; }
    QString remoteHome(const QString &user) const { return _dir.path() + QStringLiteral("/homes/") + user; }

    // False (see error()) when sshd cannot run here; tests then skip.
    bool start();
    QString error() const { return _error; }

    int port() const { return _port; }
    QString keyUser() const { return _keyUser; }  // logs in with the fixture's key
    bool hasPasswordUser() const { return _hasPasswordUser; } // only when running as root
    QString noTmuxUser() const { return _noTmuxUser; } // logs in with the key; empty unless root
    QString dir() const { return _dir.path(); }
    QString home() const { return _dir.path() + QStringLiteral("/h"); }
    // TMUX_TMPDIR of every session on the server: this fixture's tmux servers are its own.
    QString serverTmuxFolder() const { return _dir.path() + QStringLiteral("/tmux"); }
    QString logText() const;

    // Ends every master left under HOME/.kestrune/cm.
    void closeMasters() const;
    // The server goes away as a network cut would show it: the listener and every connection it
    // serves end at once (the programs they run end with them; tmux servers live on).
    void stop();
    // Listens again on the same port after stop(); a frozen server goes on, a running one is left
    // as it is.
    bool restart();
    // The network drops every packet without a word, as a cut cable or a sleeping router shows
    // it: the server and everything it serves stop answering, and no connection is refused or
    // closed (the processes are stopped, the kernel still takes the packets).
    void freeze();
    // They answer again, where they were.
    void thaw();
    // How many ssh clients were started through the fixture's PATH since start().
    int sshStarts() const;

private:
    bool run(const QString &program, const QStringList &args, QByteArray input = {});
    bool makeKeys();
    bool writeServerConfig();
    void writeClientConfig();
    bool ensureAccount(const char *name);
    void ensureAccounts();
    bool prepareNoTmuxAccount();
    void writeGate(const QString &name, const QString &text);
    bool launch();
    bool waitListening(qsizetype logOffset);
    bool makePrivateHome(const QString &user);
    void endServerTmux() const;

    QTemporaryDir _dir;
    std::unique_ptr<QProcess> _sshd;
    int _port = 0;
    QString _keyUser;
    bool _hasPasswordUser = false;
    bool _privateHomes = false;
    QString _noTmuxUser;
    bool _gate = false;
    QString _error;
    bool _frozen = false;
    QByteArray _savedHome;
    QByteArray _savedPath;
};

// A folder on the "server", owned by the account that logs in (Git refuses others' folders).
QString makeServerFolder(const QString &path, const QString &owner);
// Runs a command on the server as `user`, outside Kestrune (no master); its standard output.
QString onServer(const SshdFixture &sshd, const QString &user, const QString &command);
