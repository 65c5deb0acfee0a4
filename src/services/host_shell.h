#pragma once
// The login shell of a host: this computer's (`$SHELL -l`) or a server's, through its ssh
// connection. Scripts go to the shell's standard input, never as an argument: one argument over
// 128 KiB is refused by Linux, and the Git script of a few hundred folders is that long.

#include <QMap>
#include <QString>
#include <QStringList>
#include <chrono>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

class ProcessRunner;
class SshConnection;

// What a short command run by a host's shell gave: its output when it succeeded, its error text
// (standard error, or the ssh failure) when it ran and failed.
struct ProbeOutcome {
    bool succeeded = false;
    QString output;
    QString errors;
    // A server gave no answer within the probe's time limit (the link may be gone).
    bool timedOut = false;
};

class HostShell {
public:
    // This computer when `connection` is null. `runner` runs local shells (the system's when null).
    explicit HostShell(std::shared_ptr<SshConnection> connection = nullptr, ProcessRunner *runner = nullptr);

    // The script's standard output, whatever its exit status. Empty at once for a server that is not
    // connected. Throws when the local shell cannot start or the remote command fails (SshException).
    QCoro::Task<QString> run(QString script) const;
    // On a server, a probe with no answer within this time is ended and counts as failed.
    static constexpr std::chrono::seconds kRemoteProbeLimit{20};

    // A short command given to the shell as its argument (`-c`): its standard output, or nothing
    // when it failed in any way (the shell or ssh did not start, a non-zero exit, a server that is
    // not connected or did not answer in time). For probes, whose failure only means "no answer".
    QCoro::Task<std::optional<QString>> probe(QString command) const;
    // The same for probes that tell one failure from another: nothing only when the command could
    // not be run at all (the shell did not start, a server that is not connected).
    QCoro::Task<std::optional<ProbeOutcome>> probeOutcome(QString command) const;
    // A program run without the login shell (cheaper, for what runs every few seconds): this
    // computer's as a process of its own, a server's through ssh's command shell. `environment`
    // sets variables over the host's own, or removes those given no value.
    QCoro::Task<std::optional<ProbeOutcome>> probeProgram(QString program, QStringList arguments,
                                                          QMap<QString, std::optional<QString>> environment) const;
    // How a server's command shell is told to run it ("env ... 'program' 'argument' ...").
    static QString commandLine(const QString &program, const QStringList &arguments,
                               const QMap<QString, std::optional<QString>> &environment);

    // The server's connection; null for this computer.
    const std::shared_ptr<SshConnection> &connection() const { return _connection; }

private:
    std::shared_ptr<SshConnection> _connection;
    ProcessRunner *_runner;
};
