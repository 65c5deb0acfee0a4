#pragma once
// The session behind a tab: the host's login shell (locally) running a script that creates the
// folder's tmux session when needed and attaches to it, in a pseudo-terminal joined to an emulator.

#include "services/tmux_session.h"

#include <QProcessEnvironment>
#include <QStringDecoder>
#include <QStringList>
#include <memory>

class PtyProcess;
class ProcessRunner;

class PtyTmuxSession : public TmuxSession {
    Q_OBJECT
public:
    // A tab on this computer. `runner` runs the takeover probe (the system runner when null).
    static PtyTmuxSession *local(Project project, bool useTmux, QObject *parent = nullptr,
                                 ProcessRunner *runner = nullptr);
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

    // The scripts run by the tab's child and by the takeover probe. Every value is single-quoted;
    // every tmux target uses the exact-match form so that a missing session is never confused
    // with another one whose name it prefixes.
    static QString _plainScript(const Project &project);
    static QString _attachScript(const Project &project);
    static QString _probeScript(const Project &project);
    // The executable and its arguments running `script` on the tab's host.
    QStringList _command(const QString &script) const;
    // What the child sees of Kestrune's environment; nothing else leaks into the tab.
    static QProcessEnvironment _childEnvironment(const QProcessEnvironment &from);
    static QByteArray _bytes(const QString &text) { return text.toUtf8(); }
    // Private OSC sequences from the child: only OSC 52 (set clipboard) is honoured.
    static void _handleClipboardOsc(const QString &code, const QStringList &args);

private:
    PtyTmuxSession(Project project, bool useTmux, std::shared_ptr<SshConnection> connection,
                   ProcessRunner *runner, QObject *parent);
    void _wireTerminal();
    bool _isRemote() const { return _connection != nullptr; }
    void _sendFromTerminal(const QByteArray &bytes);
    void _handleOutput(const QByteArray &bytes);
    void _handleFinished();

    const Project _project;
    const bool _useTmux;
    const std::shared_ptr<SshConnection> _connection;
    ProcessRunner *_runner;
    TerminalEmulator *_terminal = nullptr;
    PtyProcess *_child = nullptr;
    bool _started = false;
    bool _startFailed = false;
    // Output chunks may split a UTF-8 character: the decoder keeps the partial bytes between them.
    QStringDecoder _decoder{QStringDecoder::Utf8};
};
