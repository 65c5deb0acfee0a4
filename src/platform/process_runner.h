#pragma once
// Runs outside programs (tmux through the login shell, ssh, git) and captures what they print.
// Awaitable from coroutines; never blocks the user-interface thread.

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <chrono>
#include <optional>
#include <qcoro/qcorotask.h>

struct ProcessRequest {
    QString program;
    QStringList arguments;
    std::optional<QByteArray> standardInput; // written, then the pipe is closed
    std::optional<QProcessEnvironment> environment; // unset: Kestrune's own environment
    QString workingDirectory;
    // Past it the program and everything it started are killed; unset: no limit.
    std::optional<std::chrono::milliseconds> timeLimit = std::nullopt;
    // The child starts a session of its own, with no controlling terminal: nothing it runs can
    // prompt on the terminal Kestrune was started from.
    bool detachFromTerminal = false;
};

struct ProcessResult {
    bool started = false;   // false: the program could not be started at all
    bool crashed = false;   // ended by a signal
    int exitCode = -1;
    QByteArray standardOutput;
    QByteArray standardError;
    QString errorText;      // the system's reason when the program could not be started
    bool timedOut = false;  // killed at the request's time limit

    bool ok() const { return started && !crashed && exitCode == 0; }
};

// The seam for tests: a recording runner subclasses this and answers without running anything.
class ProcessRunner {
public:
    virtual ~ProcessRunner() = default;
    virtual QCoro::Task<ProcessResult> run(ProcessRequest request);

    // The runner that really starts programs.
    static ProcessRunner &system();
};

// The user's login shell: SHELL, else (Linux) the password database's shell, else /bin/sh;
// on macOS /bin/zsh when SHELL is unset.
QString loginShell();

// `$SHELL -l -c script`: the script runs in the user's login environment (their PATH finds tmux).
QCoro::Task<ProcessResult> runLoginShell(QString script, ProcessRunner *runner = nullptr);

// `$SHELL -l` reading the script on its standard input: for scripts too long for one argument
// (Linux refuses a single argument over 128 KiB).
QCoro::Task<ProcessResult> runLoginShellStdin(QString script, ProcessRunner *runner = nullptr);
