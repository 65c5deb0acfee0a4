#pragma once
// A child program in a new pseudo-terminal: the tab's login shell (or ssh), the login dialog's ssh.
// Output is read without blocking the user-interface thread and arrives as `output` signals in the
// order the child wrote it; `finished` comes once, after the last output, with the exit code.

#include <QByteArray>
#include <QObject>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <optional>
#include <sys/types.h>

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

    bool isRunning() const { return _pid > 0 && !_exitCode; }
    pid_t pid() const { return _pid; }
    // Set once the child has been reaped: its exit status, or 128 + signal number when killed.
    std::optional<int> exitCode() const { return _exitCode; }

    // Queued and written as fast as the child reads; dropped once the child has ended.
    void write(const QByteArray &bytes);
    void resize(int columns, int rows);
    // SIGTERM to the child.
    void terminate();

signals:
    void output(const QByteArray &bytes);
    void finished(int exitCode);

private:
    void _readAvailable();
    bool _readChunk(); // true when the read budget ran out before the terminal was empty
    void _flushWrites();
    void _masterClosed();
    void _pollExit();
    void _reportExit(int status);
    void _closeMaster();

    int _master = -1;
    pid_t _pid = -1;
    std::optional<int> _exitCode;
    bool _reaping = false; // the child has been reaped; its last output is being delivered
    QByteArray _pendingWrites;
    QSocketNotifier *_readNotifier = nullptr;
    QSocketNotifier *_writeNotifier = nullptr;
    QTimer *_exitPoll = nullptr;
};
