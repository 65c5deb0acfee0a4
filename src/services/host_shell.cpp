/*
 * Runs shell work either locally through a ProcessRunner or on a server through an SshConnection,
 * chosen by whether a connection was given. run() feeds a script to a login shell; probe(),
 * probeOutcome() and probeProgram() return a ProbeOutcome or nothing, where nothing means the
 * command could not run at all.
 */
#include "services/host_shell.h"

#include "platform/process_runner.h"
#include "services/ssh_connection.h"
#include "services/tab_scripts.h"
#include "util/shell_quote.h"

#include <QProcessEnvironment>
#include <stdexcept>

HostShell::HostShell(std::shared_ptr<SshConnection> connection, ProcessRunner *runner)
    : _connection(std::move(connection)), _runner(runner)
{
}

QCoro::Task<QString> HostShell::run(QString script) const
{
    if (!_connection) {
        // Locally a shell that never starts is an error, but a failing script still returns its
        // output.
        const ProcessResult result = co_await runLoginShellStdin(std::move(script), _runner);
        if (!result.started)
            throw std::runtime_error("login shell could not start");
        co_return QString::fromUtf8(result.standardOutput);
    }
    // A dropped connection gives empty output instead of an exception.
    if (!_connection->connected())
        co_return QString();
    co_return co_await _connection->runCommand(QStringLiteral("$SHELL -l"), script.toUtf8());
}

QCoro::Task<std::optional<QString>> HostShell::probe(QString command) const
{
    const std::optional<ProbeOutcome> outcome = co_await probeOutcome(std::move(command));
    if (!outcome || !outcome->succeeded)
        co_return std::nullopt;
    co_return outcome->output;
}

namespace {

// A process that started yields an outcome whether or not it succeeded.
std::optional<ProbeOutcome> outcomeOf(const ProcessResult &result)
{
    if (!result.started)
        return std::nullopt;
    return ProbeOutcome{result.ok(), QString::fromUtf8(result.standardOutput), QString::fromUtf8(result.standardError)};
}

// A command line run on the server; its failure told apart from a connection that is gone.
QCoro::Task<std::optional<ProbeOutcome>> remoteOutcome(std::shared_ptr<SshConnection> connection, QString commandLine)
{
    try {
        if (!connection->connected())
            co_return std::nullopt;
        const QString output = co_await connection->runCommand(commandLine, std::nullopt, HostShell::kRemoteProbeLimit);
        co_return ProbeOutcome{true, output, QString()};
    } catch (const SshTimeout &e) {
        // Only the timeout branch passes the fourth value, true, so callers can tell a timeout
        // from other SSH failures.
        co_return ProbeOutcome{false, QString(), e.message(), true};
    } catch (const SshException &e) {
        co_return ProbeOutcome{false, QString(), e.message()};
    } catch (...) {
        // Any other exception counts as a connection that is gone.
        co_return std::nullopt;
    }
}

} // namespace

QCoro::Task<std::optional<ProbeOutcome>> HostShell::probeOutcome(QString command) const
{
    if (_connection)
        co_return co_await remoteOutcome(_connection, remoteLoginShellCommand(command));
    try {
        co_return outcomeOf(co_await runLoginShell(std::move(command), _runner));
    } catch (...) {
        co_return std::nullopt;
    }
}

QCoro::Task<std::optional<ProbeOutcome>> HostShell::probeProgram(QString program, QStringList arguments,
                                                                 QMap<QString, std::optional<QString>> environment) const
{
    if (_connection)
        co_return co_await remoteOutcome(_connection, commandLine(program, arguments, environment));
    // Starts from this process's environment; a value of nullopt removes that variable rather than
    // setting it empty.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (auto it = environment.cbegin(); it != environment.cend(); ++it) {
        if (it.value())
            env.insert(it.key(), *it.value());
        else
            env.remove(it.key());
    }
    try {
        ProcessRequest request{std::move(program), std::move(arguments), std::nullopt, env, {}};
        co_return outcomeOf(co_await (_runner ? *_runner : ProcessRunner::system()).run(std::move(request)));
    } catch (...) {
        co_return std::nullopt;
    }
}

// Example: program ls, argument -a and environment {LANG: "C", X: nullopt} give env, quoted
// LANG=C, -u, quoted X, then quoted ls and -a; QMap keeps keys sorted.
QString HostShell::commandLine(const QString &program, const QStringList &arguments,
                               const QMap<QString, std::optional<QString>> &environment)
{
    QStringList words{QStringLiteral("env")};
    for (auto it = environment.cbegin(); it != environment.cend(); ++it) {
        if (it.value())
            words << shellQuote(it.key() + QLatin1Char('=') + *it.value());
        else
            words << QStringLiteral("-u") << shellQuote(it.key());
    }
    words << shellQuote(program);
    for (const QString &argument : arguments)
        words << shellQuote(argument);
    return words.join(QLatin1Char(' '));
}
