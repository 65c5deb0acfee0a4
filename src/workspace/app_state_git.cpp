/*
 * Reads Git state for a connection's folders, the given paths or else every project path, with one
 * status script run through its shell; the parsed results go back into its project list.
 */
#include "workspace/app_state.h"

#include "services/git_status.h"
#include "services/host_shell.h"

QCoro::Task<> AppState::refreshGitInfo(ConnectionViewPtr view, std::optional<QStringList> paths)
{
    QStringList list;
    if (paths) {
        list = *paths;
    } else {
        for (const Project &p : view->projects().all())
            list.append(p.path);
    }
    // An empty list, even an explicit one, runs no script.
    if (list.isEmpty())
        co_return;

    QPointer<AppState> self(this);
    QHash<QString, GitInfo> found;
    try {
        found = parseGitStatus(co_await _shellOf(view).run(gitStatusScript(list)));
    } catch (...) {
        // A failed run keeps the Git state already shown.
        co_return;
    }
    if (!self)
        co_return;
    view->projects().updateGitInfo(list, found);
}

std::optional<GitInfo> AppState::gitInfoFor(const ConnectionViewPtr &view, const Project &project) const
{
    return view->projects().gitInfoAt(project.path);
}
