#include "services/host_shell.h"

#include "platform/process_runner.h"
#include "services/ssh_connection.h"
#include "services/tab_scripts.h"

#include <stdexcept>

HostShell::HostShell(std::shared_ptr<SshConnection> connection, ProcessRunner *runner)
    : _connection(std::move(connection)), _runner(runner)
{
}

QCoro::Task<QString> HostShell::run(QString script) const
{
    if (!_connection) {
        const ProcessResult result = co_await runLoginShellStdin(std::move(script), _runner);
        if (!result.started)
            throw std::runtime_error("login shell could not start");
        co_return QString::fromUtf8(result.standardOutput);
    }
    if (!_connection->connected())
        co_return QString();
    co_return co_await _connection->runCommand(QStringLiteral("$SHELL -l"), script.toUtf8());
}

QCoro::Task<std::optional<QString>> HostShell::probe(QString command) const
{
    try {
        if (!_connection) {
            const ProcessResult result = co_await runLoginShell(std::move(command), _runner);
            if (!result.ok())
                co_return std::nullopt;
            co_return QString::fromUtf8(result.standardOutput);
        }
        if (!_connection->connected())
            co_return std::nullopt;
        co_return co_await _connection->runCommand(remoteLoginShellCommand(command));
    } catch (...) {
        co_return std::nullopt;
    }
}
