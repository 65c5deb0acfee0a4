// What the workspace's two banners read: a server without tmux, duplicate sessions of one folder.
#include "workspace/app_state.h"

#include "services/ssh_connection.h"

bool AppState::remoteTmuxMissing() const
{
    const TmuxSession *active = activeSession();
    if (!active || !active->connection())
        return false;
    const ConnectionViewPtr view = viewById(active->connection()->profile().id);
    return view && !view->tmuxAvailable;
}

QStringList AppState::orphanSessions() const
{
    QStringList names;
    for (const ConnectionViewPtr &view : connections)
        names += view->orphans;
    return names;
}

void AppState::dismissOrphans()
{
    for (const ConnectionViewPtr &view : std::as_const(connections))
        view->orphans.clear();
    emit changed();
}
