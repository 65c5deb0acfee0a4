#pragma once
// A child program in a new pseudo-terminal: the tab's login shell (or ssh), the login dialog's ssh.
// Output is read on a thread of its own (`PtyReader`), so that the child keeps running while the
// user-interface thread parses and paints; it arrives there as `output` signals in the order the
// child wrote it, a bounded piece per event-loop turn; `finished` comes once, after the last
// output, with the exit code. Everything else (writes, resize, the exit) stays on the owner's thread.

#include <QByteArray>
#include <QObject>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <sys/types.h>

class PtyReader;
class QSocketNotifier;
class QTimer;

class PtyProcess : public QObject {
    Q_OBJECT
public:
    explicit PtyProcess(QObject *parent = nullptr);
    // A child still running is hung up (its terminal closes) and reaped later in the background.
    ~PtyProcess() override;

    // Starts `program` (looked up on the PATH of `environment` when it holds no slash) with exactly
    // `environment` and a terminal of the given size. False when the pty cannot be made or the
    // program cannot be executed; a session is started at most once.
    bool start(const QString &program, const QStringList &arguments,
               const QProcessEnvironment &environment, int columns, int rows);

    bool isRunning() const { return _pid > 0 && !_reapedWith; }
    pid_t pid() const { return _pid; }
    // Set once the child has been reaped: its exit status, or 128 + signal number when killed.
    std::optional<int> exitCode() const { return _exitCode; }

    // Queued and written as fast as the child reads; dropped once the child has ended.
    void write(const QByteArray &bytes);
    void resize(int columns, int rows);
    // SIGTERM to the child, and a hangup to what its shell runs in the foreground.
    void terminate();
    // The program in the terminal's foreground, by name, when it is not the child itself: what a
    // shell at its prompt has started and waits for. None while the child has the terminal.
    std::optional<QString> foregroundProgram() const;

    // Output read from the terminal but not yet delivered. Once it reaches the limit (set before
    // `start`), reading stops until `output` has taken some: the child is held back by the kernel.
    qsizetype bufferedOutput() const;
    void setOutputLimit(qsizetype bytes) { _outputLimit = bytes; }
    qsizetype outputLimit() const { return _outputLimit; }

signals:
    void output(const QByteArray &bytes);
    void finished(int exitCode);

private:
    void _deliver();
    void _flushWrites();
    void _masterClosed();
    void _pollExit();
    void _reportExit(int status);
    void _closeMaster();

    int _master = -1;
    pid_t _pid = -1;
    std::optional<int> _exitCode;
    std::optional<int> _reapedWith; // the child has been reaped; its last output is being delivered
    qsizetype _outputLimit;
    QByteArray _pendingWrites;
    std::unique_ptr<PtyReader> _reader;
    QSocketNotifier *_readyNotifier = nullptr;
    QSocketNotifier *_masterNotifier = nullptr; // while output is quiet, this thread reads itself
    QSocketNotifier *_writeNotifier = nullptr;
    QTimer *_exitPoll = nullptr;
};
