#include "workspace/app_state.h"

#include "platform/process_runner.h"
#include "services/git_status.h"
#include "services/ssh_connection.h"

QCoro::Task<> AppState::refreshGitInfo(ConnectionViewPtr view, std::optional<QStringList> paths)
{
    QStringList list;
    if (paths) {
        list = *paths;
    } else {
        for (const Project &p : view->projects)
            list.append(p.path);
    }
    if (list.isEmpty())
        co_return;

    QPointer<AppState> self(this);
    QHash<QString, GitInfo> found;
    try {
        found = parseGitStatus(co_await _runShell(view, gitStatusScript(list)));
    } catch (...) {
        // A failed run keeps the Git state already shown.
        co_return;
    }
    if (!self)
        co_return;
    for (const QString &path : list)
        view->gitInfo.remove(path);
    view->gitInfo.insert(found);
    emit changed();
}

QCoro::Task<QString> AppState::_runShell(ConnectionViewPtr view, QString script)
{
    // The script goes to the shell's standard input, never as an argument: one argument over
    // 128 KiB is refused by Linux, and the Git script of a few hundred folders is that long.
    if (view->isLocal()) {
        const ProcessResult result = co_await runLoginShellStdin(script, shellRunner);
        if (!result.started)
            throw std::runtime_error("login shell could not start");
        co_return QString::fromUtf8(result.standardOutput);
    }
    if (!view->connection->connected())
        co_return QString();
    co_return co_await view->connection->runCommand(QStringLiteral("$SHELL -l"), script.toUtf8());
}

std::optional<GitInfo> AppState::gitInfoFor(const ConnectionViewPtr &view, const Project &project) const
{
    const auto it = view->gitInfo.constFind(project.path);
    if (it == view->gitInfo.constEnd())
        return std::nullopt;
    return *it;
}
