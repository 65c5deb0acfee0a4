#pragma once
// A tab session that runs nothing, for the strip logic (insertion, closing, memory, reordering)
// where no real child matters. Restore and takeover are tested against real tmux elsewhere.

#include "services/tmux_session.h"
#include "terminal/core/terminal_emulator.h"

#include <memory>

class FakeTmuxSession : public TmuxSession {
public:
    FakeTmuxSession(Project project, std::shared_ptr<SshConnection> connection = nullptr)
        : _project(std::move(project)), _connection(std::move(connection)) {}

    const Project &project() const override { return _project; }
    bool useTmux() const override { return true; }
    std::shared_ptr<SshConnection> connection() const override { return _connection; }
    TerminalEmulator *terminal() const override { return &_terminal; }
    QCoro::Task<> start() override { ++starts; co_return; }
    void sendBytes(const QByteArray &bytes) override { sent += bytes; }
    QCoro::Task<bool> hasOtherClient() override { co_return otherClient; }
    QCoro::Task<> dispose() override { ++disposals; co_return; }
    bool isRunning() const override { return starts > 0 && disposals == 0; }

    // The child ends by itself (its tmux session was killed, the shell exited).
    void end() { emit exited(); }
    // The child prints: its terminal shows it and the owner hears it, as with a real child
    // (tmux attaching switches to the alternate screen, "\x1b[?1049h").
    void print(const QByteArray &bytes)
    {
        _terminal.write(bytes);
        emit outputReceived(QString::fromUtf8(bytes));
    }

    bool otherClient = false;
    int starts = 0;
    int disposals = 0;
    QByteArray sent;

private:
    Project _project;
    std::shared_ptr<SshConnection> _connection;
    mutable TerminalEmulator _terminal{100};
};
