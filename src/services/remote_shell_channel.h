#pragma once
// A shell kept open on a server through the connection's master, for a command that runs every
// few seconds: each run is written to the same remote shell, so no ssh process starts per run
// (starting one costs this computer tens of milliseconds of CPU).

#include "services/host_shell.h"

#include <QByteArray>
#include <QObject>
#include <memory>
#include <optional>

class QProcess;
class SshConnection;

class RemoteShellChannel : public QObject {
    Q_OBJECT
public:
    explicit RemoteShellChannel(std::shared_ptr<SshConnection> connection, QObject *parent = nullptr);
    ~RemoteShellChannel() override;

    // The command's output (standard error included) and whether it exited with 0; a failed
    // outcome marked `timedOut` when the shell gave no answer in time (the shell is ended; the
    // next run starts another). Nothing when the channel cannot serve (the server is not
    // connected, the shell would not start or ended, another run is under way): the caller runs
    // the command its usual way. A command must not wait for input.
    QCoro::Task<std::optional<ProbeOutcome>> run(QString command);

    // Whether a remote shell is running (for tests and measurements).
    bool isOpen() const;

private:
    bool _ensureStarted();
    void _stop();

    std::shared_ptr<SshConnection> _connection;
    QProcess *_process = nullptr;
    QByteArray _buffer;
    quint64 _serial = 0;
    bool _busy = false;
};
