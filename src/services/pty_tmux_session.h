#pragma once
// The session behind a tab: the host's login shell (locally, or on a server through ssh riding on
// the connection's master) running a script that creates the folder's tmux session when needed
// and attaches to it, in a pseudo-terminal joined to an emulator.

#include "services/tmux_session.h"

#include <QProcessEnvironment>
#include <QStringDecoder>
#include <memory>
#include <optional>

class AskpassGrant;
class PtyProcess;
class ProcessRunner;
class SecureStore;
class TerminalIntegration;

class PtyTmuxSession : public TmuxSession {
    Q_OBJECT
public:
    // A tab on this computer. `integration` receives the clipboard, bell and title (none when
    // null); `runner` runs the takeover probe (the system runner when null).
    static PtyTmuxSession *local(Project project, bool useTmux, TerminalIntegration *integration = nullptr,
                                 QObject *parent = nullptr, ProcessRunner *runner = nullptr);
    // A tab on a server: ssh over the connection's master runs the script in the server's login
    // shell. When the master has gone, the server's stored password (read from `store`, the
    // shared one when null) reaches ssh alone, through the askpass helper.
    static PtyTmuxSession *remote(Project project, std::shared_ptr<SshConnection> connection, bool useTmux,
                                  TerminalIntegration *integration = nullptr, QObject *parent = nullptr,
                                  SecureStore *store = nullptr);
    ~PtyTmuxSession() override;

    const Project &project() const override { return _project; }
    bool useTmux() const override { return _useTmux; }
    std::shared_ptr<SshConnection> connection() const override { return _connection; }
    TerminalEmulator *terminal() const override { return _terminal; }

    QCoro::Task<> start() override;
    void sendBytes(const QByteArray &bytes) override;
    QCoro::Task<bool> hasOtherClient() override;
    QCoro::Task<> dispose() override;
    bool isRunning() const override;
    // A tmux tab whose child has ended: attaches again to its session if it still exists (the
    // child then ends at once when it does not).
    QCoro::Task<> reattach() override;
    std::optional<int> exitStatus() const override { return _exitStatus; }
    QCoro::Task<std::optional<QString>> runningProgram() override;
    // True once `start` ran but no child could be started (no pty, shell or ssh missing).
    bool startFailed() const { return _startFailed; }
    // Whether this tab's ssh may ask Kestrune for the stored password (before it has been used).
    bool holdsPasswordGrant() const;

private:
    PtyTmuxSession(Project project, bool useTmux, std::shared_ptr<SshConnection> connection,
                   TerminalIntegration *integration, ProcessRunner *runner, SecureStore *store, QObject *parent);
    void _wireTerminal();
    bool _isRemote() const { return _connection != nullptr; }
    // The executable and its arguments running `script` on the tab's host.
    QStringList _command(const QString &script) const;
    // What the child sees of Kestrune's environment; a server tab adds what its ssh needs.
    QProcessEnvironment _childEnvironment() const;
    // A server tab whose master has gone gets the right to the stored password, if there is one.
    QCoro::Task<> _prepareAskpass();
    // Starts a child running `script` (after the askpass check of a server tab).
    QCoro::Task<> _launch(QString script);
    void _failStart(const QString &message);
    void _sendFromTerminal(const QByteArray &bytes);
    void _handleOutput(const QByteArray &bytes);
    void _handleFinished(int exitStatus);
    void _handlePrivateOsc(const QString &code, const QStringList &args);
    // A server tab without tmux: what its shell (announced when it started) runs in the foreground.
    QCoro::Task<std::optional<QString>> _remoteRunningProgram();

    const Project _project;
    const bool _useTmux;
    const std::shared_ptr<SshConnection> _connection;
    TerminalIntegration *const _integration;
    ProcessRunner *_runner;
    SecureStore *_store;
    TerminalEmulator *_terminal = nullptr;
    PtyProcess *_child = nullptr;
    std::unique_ptr<AskpassGrant> _askpass;
    bool _started = false;
    bool _startFailed = false;
    bool _disposed = false;
    std::optional<int> _exitStatus;
    // The process id of a server tab's shell without tmux, as it announced itself first.
    std::optional<qint64> _remoteShellPid;
    // Output chunks may split a UTF-8 character: the decoder keeps the partial bytes between them.
    QStringDecoder _decoder{QStringDecoder::Utf8};
};
