// Connections joining and leaving the workspace, and the tmux sessions alive on each.
#include "workspace/app_state.h"

#include "services/host_shell.h"
#include "services/live_sessions.h"
#include "services/ssh_connection.h"
#include "util/detached_task.h"

bool AppState::addConnection(ConnectionViewPtr view)
{
    return _connections.add(std::move(view));
}

QCoro::Task<> AppState::disconnectConnection(QString id, ServerTabs tabs)
{
    const ConnectionViewPtr view = viewById(id);
    if (!view || view->isLocal())
        co_return;
    QPointer<AppState> self(this);
    _reconnect.forgetServer(id);
    // Closed while the view is still listed, their stored tabs end empty; closed once it has left,
    // they stay stored.
    if (tabs == ServerTabs::KeepForNextJoin)
        _connections.remove(id);
    co_await _closeTabsOf(id);
    if (!self)
        co_return;
    if (viewById(id) == view)
        _connections.remove(id);
    co_await view->connection()->disconnect();
}

QCoro::Task<> AppState::_closeTabsOf(QString connectionId)
{
    QPointer<AppState> self(this);
    QList<QPointer<TmuxSession>> tabs;
    for (TmuxSession *session : sessions())
        if (connectionIdOf(session) == connectionId)
            tabs.append(session);
    for (const QPointer<TmuxSession> &session : tabs) {
        co_await closeSession(session, false);
        if (!self)
            co_return;
    }
}

QCoro::Task<> AppState::refreshLiveSessions()
{
    const QList<ConnectionViewPtr> views = connections();
    QPointer<AppState> self(this);
    for (const ConnectionViewPtr &view : views) {
        co_await _refreshLive(view);
        if (!self)
            co_return;
    }
}

void AppState::_refreshLiveInBackground()
{
    // Each connection on its own: a server that stopped answering holds up none of the others.
    for (const ConnectionViewPtr &view : connections())
        startDetached(_refreshLive(view, LiveListing::SkipWhenBusy));
}

namespace {

// Opens the host's gate again however the listing ends.
struct ListingDone {
    HostTmuxPtr host;
    ~ListingDone() { host->idle.open(); }
};

} // namespace

QCoro::Task<> AppState::_refreshLive(ConnectionViewPtr view, LiveListing when)
{
    // Nothing to list where there is no tmux: no probe every few seconds for nothing.
    if (!view->tmuxAvailable())
        co_return;
    HostTmuxPtr &known = _hostTmux[view->id()];
    if (!known)
        known = std::make_shared<HostTmux>();
    const HostTmuxPtr host = known;
    QPointer<AppState> self(this);
    // One listing per host at a time. A caller that needs what is alive now waits for the one under
    // way, then lists again; the periodic refresh leaves it to the one under way.
    while (!host->idle.isOpen()) {
        if (when == LiveListing::SkipWhenBusy)
            co_return;
        co_await host->idle.wait();
        if (!self)
            co_return;
    }
    host->idle.close();
    const ListingDone done{host};
    const std::optional<LiveSessions> live = co_await listLiveSessions(_shellOf(view), host);
    // The view lives on in this frame even if its server left meanwhile; a listing then changes nothing.
    if (!self || !live || !_isListed(view))
        co_return;
    view->setLiveSessions(live->names);
    view->setRingingSessions(live->ringing);
}
