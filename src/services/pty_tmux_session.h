#pragma once
// The session behind a tab: the host's login shell (locally) running a script that creates the
// folder's tmux session when needed and attaches to it, in a pseudo-terminal joined to an emulator.

#include "services/tmux_session.h"

#include <QStringDecoder>
#include <memory>

class PtyProcess;
class ProcessRunner;
class TerminalIntegration;

class PtyTmuxSession : public TmuxSession {
    Q_OBJECT
public:
    // A tab on this computer. `integration` receives the clipboard, bell and title (none when
    // null); `runner` runs the takeover probe (the system runner when null).
    static PtyTmuxSession *local(Project project, bool useTmux, TerminalIntegration *integration = nullptr,
                                 QObject *parent = nullptr, ProcessRunner *runner = nullptr);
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
    // False once `start` ran but no child could be started (no pty, shell missing).
    bool startFailed() const { return _startFailed; }

private:
    PtyTmuxSession(Project project, bool useTmux, std::shared_ptr<SshConnection> connection,
                   TerminalIntegration *integration, ProcessRunner *runner, QObject *parent);
    void _wireTerminal();
    bool _isRemote() const { return _connection != nullptr; }
    // The executable and its arguments running `script` on the tab's host.
    QStringList _command(const QString &script) const;
    void _sendFromTerminal(const QByteArray &bytes);
    void _handleOutput(const QByteArray &bytes);
    void _handleFinished();
    void _handlePrivateOsc(const QString &code, const QStringList &args);

    const Project _project;
    const bool _useTmux;
    const std::shared_ptr<SshConnection> _connection;
    TerminalIntegration *const _integration;
    ProcessRunner *_runner;
    TerminalEmulator *_terminal = nullptr;
    PtyProcess *_child = nullptr;
    bool _started = false;
    bool _startFailed = false;
    // Output chunks may split a UTF-8 character: the decoder keeps the partial bytes between them.
    QStringDecoder _decoder{QStringDecoder::Utf8};
};
