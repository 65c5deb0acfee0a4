// Opening, selecting, closing, reordering, remembering and restoring tabs: the flows over the
// strip model, which re-read the model after every wait.
#include "workspace/app_state.h"

#include "services/app_notifications.h"
#include "services/settings.h"
#include "util/detached_task.h"

int AppState::tabIndexForPath(const ConnectionViewPtr &view, const QString &path) const
{
    return _tabs.indexForPath(view->id(), path);
}

void AppState::selectTab(int index)
{
    if (!_tabs.select(index))
        return;
    _tabShown(_tabs.activeSession());
    emit tabSelected(index);
}

QCoro::Task<> AppState::openProject(ConnectionViewPtr view, Project project,
                                    std::optional<AsyncQuestion> confirmTakeover)
{
    // A second open of a tab still being opened (a double-click) leaves it to the first.
    const QString key = view->id() + QStringLiteral("::") + project.tmux;
    if (_opening.contains(key))
        co_return;
    _opening.insert(key);
    QPointer<AppState> self(this);
    try {
        co_await _openNew(view, std::move(project), std::move(confirmTakeover));
    } catch (...) {
        if (self)
            _opening.remove(key);
        throw;
    }
    if (self)
        _opening.remove(key);
}

QCoro::Task<> AppState::_openNew(ConnectionViewPtr view, Project project, std::optional<AsyncQuestion> confirmTakeover)
{
    QPointer<AppState> self(this);
    // Selects the tab when one is open already; whether one was.
    auto selectExisting = [this, &view, &project] {
        const int existing = _tabs.indexFor(view->id(), project.tmux);
        if (existing >= 0)
            selectTab(existing);
        return existing >= 0;
    };

    co_await view->ready().wait();
    if (!self || !_isListed(view) || selectExisting())
        co_return;

    QPointer<TmuxSession> session(_makeSession(view, project));
    if (!session)
        co_return;
    session->setParent(this);
    _wireActivity(session);
    connect(session, &TmuxSession::exited, this, [this, session] { startDetached(_handleSessionExit(session)); });

    if (confirmTakeover) {
        const bool otherClient = co_await session->hasOtherClient();
        bool accepted = !otherClient;
        if (otherClient && self && session) {
            AsyncQuestion question = *confirmTakeover;
            accepted = co_await question();
        }
        // The wait may have seen the connection leave or another flow open the same tab.
        if (!self || !session || !accepted || !_isListed(view) || selectExisting()) {
            if (session)
                session->deleteLater();
            co_return;
        }
    }

    _tabs.insert(session);
    co_await session->start();
}

QCoro::Task<> AppState::closeSession(QPointer<TmuxSession> session, bool remember)
{
    if (!session || !_tabs.contains(session))
        co_return;
    if (remember)
        _tabs.remember(session);

    // The pointer's value stays the key in the tracker even if the object goes away meanwhile.
    TmuxSession *const key = session.data();
    const QString tabKey = tabKeyOf(key);
    QPointer<AppState> self(this);
    _activity.markClosing(key);
    _reconnect.forgetTab(key);
    _cancelPendingFinish(key);
    session->disconnect(this);
    co_await session->dispose();
    if (!self)
        co_return;

    _tabs.remove(key);
    _activity.forget(key);
    _notifications.dismiss(tabKey);
    if (session)
        session->deleteLater();
}

QCoro::Task<> AppState::_handleSessionExit(QPointer<TmuxSession> session)
{
    if (!session)
        co_return;
    QPointer<AppState> self(this);
    // A server tab that lost its connection stays, to attach again once it is back.
    const bool kept = co_await _keepIfConnectionLost(session);
    if (!self || !session || kept)
        co_return;
    _activity.markClosing(session);
    co_await closeSession(session, false);
    if (!self)
        co_return;
    co_await refreshLiveSessions();
}

QCoro::Task<> AppState::reopenLastClosedTab()
{
    const std::optional<ClosedTab> tab = _tabs.takeLastClosed();
    if (!tab)
        co_return;
    const ConnectionViewPtr view = viewById(tab->connectionId);
    if (!view)
        co_return;
    // Named first: g++ 12 destroys some temporaries of a co_await expression twice.
    Project project{tab->name, tab->path, tab->tmux};
    co_await openProject(view, std::move(project));
}

void AppState::reorderSession(int from, int to)
{
    _tabs.move(from, to);
}

QCoro::Task<> AppState::restoreOpenTabs(ConnectionViewPtr view)
{
    if (!view->tmuxAvailable())
        co_return;
    const QList<Project> projects = _tabs.storedTabsToReopen(*view);
    // Read before the loop: every tab opened below stores the active tab again.
    const int storedActive = _tabs.storedActiveIndex();
    const QString lastActive = _tabs.storedLastActive(view->id());
    if (projects.isEmpty() && _settings.openTabsFor(view->id()).isEmpty())
        co_return;

    QPointer<AppState> self(this);
    for (Project project : projects) {
        if (_tabs.indexFor(view->id(), project.tmux) >= 0)
            continue;
        co_await openProject(view, std::move(project));
        if (!self || !_isListed(view))
            co_return;
    }
    // The connection's tab that was active last among its tabs comes back active; for this
    // computer, a record from before that was stored falls back to the strip's active index.
    const int lastActiveIndex = lastActive.isEmpty() ? -1 : _tabs.indexFor(view->id(), lastActive);
    if (lastActiveIndex >= 0)
        _tabs.select(lastActiveIndex);
    else if (view->isLocal() && lastActive.isEmpty())
        _tabs.select(storedActive);
    _tabs.persist();
}
