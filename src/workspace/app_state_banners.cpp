// Whether this computer has tmux, and what the workspace's two banners read: a server without
// tmux, duplicate sessions of one folder.
#include "workspace/app_state.h"

#include "services/tmux_check.h"

QCoro::Task<> AppState::detectLocalTmux()
{
    const bool available = co_await TmuxCheck::isAvailable();
    localView()->setTmuxAvailable(available);
    emit changed();
}

bool AppState::remoteTmuxMissing() const
{
    const TmuxSession *active = activeSession();
    if (!active || !active->connection())
        return false;
    const ConnectionViewPtr view = viewById(connectionIdOf(active));
    return view && !view->tmuxAvailable();
}

QStringList AppState::orphanSessions() const
{
    QStringList names;
    for (const ConnectionViewPtr &view : connections())
        names += view->orphans();
    return names;
}

void AppState::dismissOrphans()
{
    for (const ConnectionViewPtr &view : connections())
        view->setOrphans({});
}
