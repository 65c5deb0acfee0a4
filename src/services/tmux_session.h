#pragma once
// One open tab's session: a child in a pseudo-terminal (the login shell running tmux locally, ssh
// for a server) joined to a terminal emulator.

#include "models/project.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

class TerminalEmulator;
class SshConnection;

class TmuxSession : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~TmuxSession() override = default;

    virtual const Project &project() const = 0;
    virtual bool useTmux() const = 0;
    virtual std::shared_ptr<SshConnection> connection() const = 0;
    virtual TerminalEmulator *terminal() const = 0;

    virtual QCoro::Task<> start() = 0;
    virtual void sendBytes(const QByteArray &bytes) = 0;
    virtual QCoro::Task<bool> hasOtherClient() = 0;
    virtual QCoro::Task<> dispose() = 0;
    virtual bool isRunning() const = 0;
    // After the child ended with the connection: a new child attaches to the same tmux session in
    // the same emulator, which keeps its screen. A session that cannot attach again does nothing.
    virtual QCoro::Task<> reattach() { co_return; }
    // The child's exit status once it has ended by itself (for ssh, 255 is a lost connection).
    virtual std::optional<int> exitStatus() const { return std::nullopt; }
    // A tab without tmux: the program its shell runs in the foreground, by name, which closing the
    // tab would end; none while the shell waits at its prompt, and always none with tmux.
    virtual QCoro::Task<std::optional<QString>> runningProgram() { co_return std::nullopt; }

signals:
    // The owner's hooks: the bell and the output feed the activity tracker, a line sent marks the
    // tab as waiting for a result, the end of the child closes the tab.
    void bellRang();
    void outputReceived(const QString &text);
    void inputSent();
    void exited();
};
