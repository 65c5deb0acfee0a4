#include "platform/process_runner.h"

#include <QProcess>
#include <qcoro/qcorosignal.h>

#include <csignal>
#include <pwd.h>
#include <unistd.h>

QCoro::Task<ProcessResult> ProcessRunner::run(ProcessRequest request)
{
    ProcessResult result;
    QProcess process;
    if (request.environment)
        process.setProcessEnvironment(*request.environment);
    if (!request.workingDirectory.isEmpty())
        process.setWorkingDirectory(request.workingDirectory);
    process.setProgram(request.program);
    process.setArguments(request.arguments);
    // With a time limit the child leads a process group of its own, so that what it started
    // (a login profile's commands) goes with it when the limit is reached.
    if (request.detachFromTerminal)
        process.setChildProcessModifier([] { ::setsid(); }); // a session leader leads its group too
    else if (request.timeLimit)
        process.setChildProcessModifier([] { ::setpgid(0, 0); });

    // A child that never reads its input must not get our terminal's: give it a closed pipe.
    process.start(QIODevice::ReadWrite);
    // A program that cannot be started never emits `started`: wait for either outcome, not for a
    // timeout.
    while (process.state() == QProcess::Starting)
        co_await qCoro(&process, &QProcess::stateChanged);
    if (process.error() == QProcess::FailedToStart) {
        result.errorText = process.errorString();
        co_return result;
    }
    result.started = true;
    if (request.standardInput)
        process.write(*request.standardInput);
    process.closeWriteChannel();

    if (process.state() != QProcess::NotRunning) {
        if (request.timeLimit) {
            const auto ended = co_await qCoro(&process, &QProcess::finished, *request.timeLimit);
            if (!ended && process.state() != QProcess::NotRunning) {
                result.timedOut = true;
                ::kill(-pid_t(process.processId()), SIGKILL);
                if (process.state() != QProcess::NotRunning)
                    co_await qCoro(&process, &QProcess::finished);
            }
        } else {
            co_await qCoro(&process, &QProcess::finished);
        }
    }

    result.crashed = process.exitStatus() == QProcess::CrashExit;
    result.exitCode = result.crashed ? -1 : process.exitCode();
    result.standardOutput = process.readAllStandardOutput();
    result.standardError = process.readAllStandardError();
    co_return result;
}

ProcessRunner &ProcessRunner::system()
{
    static ProcessRunner runner;
    return runner;
}

QString loginShell()
{
    const QString shell = qEnvironmentVariable("SHELL");
    if (!shell.isEmpty())
        return shell;
#ifdef Q_OS_MACOS
    return QStringLiteral("/bin/zsh");
#else
    if (const passwd *pw = getpwuid(getuid()); pw && pw->pw_shell && *pw->pw_shell)
        return QString::fromLocal8Bit(pw->pw_shell);
    return QStringLiteral("/bin/sh");
#endif
}

QCoro::Task<ProcessResult> runLoginShell(QString script, ProcessRunner *runner)
{
    ProcessRequest request{loginShell(), {QStringLiteral("-l"), QStringLiteral("-c"), script}, {}, {}, {}};
    co_return co_await (runner ? *runner : ProcessRunner::system()).run(std::move(request));
}

QCoro::Task<ProcessResult> runLoginShellStdin(QString script, ProcessRunner *runner)
{
    ProcessRequest request{loginShell(), {QStringLiteral("-l")}, script.toUtf8(), {}, {}};
    co_return co_await (runner ? *runner : ProcessRunner::system()).run(std::move(request));
}
