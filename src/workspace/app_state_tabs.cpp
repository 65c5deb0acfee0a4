// Opening, selecting, closing, reordering, remembering and restoring tabs.
#include "workspace/app_state.h"

#include "util/detached_task.h"
#include "services/settings.h"

TmuxSession *AppState::activeSession() const
{
    if (activeIndex >= 0 && activeIndex < sessions.size())
        return sessions.at(activeIndex);
    return nullptr;
}

int AppState::tabIndexFor(const QString &connectionId, const QString &tmux) const
{
    for (int i = 0; i < sessions.size(); ++i)
        if (_connId(sessions.at(i)) == connectionId && sessions.at(i)->project().tmux == tmux)
            return i;
    return -1;
}

int AppState::tabIndexForPath(const ConnectionViewPtr &view, const QString &path) const
{
    for (int i = 0; i < sessions.size(); ++i)
        if (_connId(sessions.at(i)) == view->id && sessions.at(i)->project().path == path)
            return i;
    return -1;
}

void AppState::selectTab(int index)
{
    if (index < 0 || index >= sessions.size())
        return;
    activeIndex = index;
    attention.remove(sessions.at(index));
    _persistOpenTabs();
    emit changed();
}

QCoro::Task<> AppState::openProject(ConnectionViewPtr view, Project project,
                                    std::optional<AsyncQuestion> confirmTakeover)
{
    QPointer<AppState> self(this);
    co_await view->ready->wait();
    if (!self)
        co_return;

    const int existing = tabIndexFor(view->id, project.tmux);
    if (existing >= 0) {
        selectTab(existing);
        co_return;
    }
    if (!sessionFactory)
        co_return;

    QPointer<TmuxSession> session(sessionFactory(view, project));
    if (!session)
        co_return;
    session->setParent(this);
    session->onExit = [self, session] {
        if (self && session)
            startDetached(self->_handleSessionExit(session));
    };

    if (confirmTakeover) {
        const bool otherClient = co_await session->hasOtherClient();
        bool accepted = !otherClient;
        if (otherClient && self && session) {
            AsyncQuestion question = *confirmTakeover;
            accepted = co_await question();
        }
        if (!self || !session || !accepted) {
            if (session)
                session->deleteLater();
            co_return;
        }
    }

    const int index = _insertionIndexFor(session);
    sessions.insert(index, session.data());
    activeIndex = index;
    _persistOpenTabs();
    emit changed();

    co_await session->start();
}

void AppState::_forget(TmuxSession *session)
{
    sessions.removeOne(session);
    closing.remove(session);
    attention.remove(session);
    sentInput.remove(session);
}

QCoro::Task<> AppState::closeSession(QPointer<TmuxSession> session, bool remember)
{
    if (!session || !sessions.contains(session.data()))
        co_return;
    if (remember)
        _rememberClosedTab(session);

    // The pointer's value stays the key in the model's sets even if the object goes away meanwhile.
    TmuxSession *const key = session.data();
    QPointer<AppState> self(this);
    closing.insert(key);
    session->onExit = nullptr;
    co_await session->dispose();
    if (!self)
        co_return;

    _forget(key);
    if (activeIndex >= sessions.size())
        activeIndex = sessions.isEmpty() ? 0 : int(sessions.size()) - 1;
    _persistOpenTabs();
    emit changed();
    if (session)
        session->deleteLater();
}

QCoro::Task<> AppState::_handleSessionExit(QPointer<TmuxSession> session)
{
    if (!session)
        co_return;
    QPointer<AppState> self(this);
    closing.insert(session.data());
    co_await closeSession(session, false);
    if (!self)
        co_return;
    co_await refreshLiveSessions();
    if (self)
        emit changed();
}

void AppState::_rememberClosedTab(const TmuxSession *session)
{
    const QString connectionId = _connId(session);
    const Project &project = session->project();
    closedTabs.removeIf([&](const ClosedTab &tab) {
        return tab.connectionId == connectionId && tab.tmux == project.tmux;
    });
    closedTabs.append(ClosedTab{project.name, project.path, project.tmux, connectionId});
    while (closedTabs.size() > kClosedTabMemory)
        closedTabs.removeFirst();
}

QCoro::Task<> AppState::reopenLastClosedTab()
{
    if (closedTabs.isEmpty())
        co_return;
    const ClosedTab tab = closedTabs.takeLast();
    const ConnectionViewPtr view = viewById(tab.connectionId);
    if (!view)
        co_return;
    // Named first: g++ 12 destroys some temporaries of a co_await expression twice.
    Project project{tab.name, tab.path, tab.tmux};
    co_await openProject(view, std::move(project));
}

void AppState::reorderSession(int from, int to)
{
    const int count = int(sessions.size());
    if (from < 0 || from >= count)
        return;
    const int target = std::clamp(from < to ? to - 1 : to, 0, count - 1);
    if (target == from)
        return;
    TmuxSession *const active = activeSession();
    sessions.move(from, target);
    if (active)
        activeIndex = int(sessions.indexOf(active));
    _persistOpenTabs();
    emit changed();
}

void AppState::_persistOpenTabs()
{
    QHash<QString, QList<TabRecord>> byConnection;
    for (const TmuxSession *session : std::as_const(sessions)) {
        const Project &project = session->project();
        byConnection[_connId(session)].append(TabRecord{
            {QStringLiteral("name"), project.name},
            {QStringLiteral("path"), project.path},
            {QStringLiteral("tmux"), project.tmux},
        });
    }
    for (const ConnectionViewPtr &view : std::as_const(connections))
        _settings.saveOpenTabs(view->id, byConnection.value(view->id));
    _settings.saveActiveTab(activeIndex);
}

QCoro::Task<> AppState::restoreOpenTabs(ConnectionViewPtr view)
{
    if (!view->tmuxAvailable)
        co_return;
    const QList<TabRecord> records = _settings.openTabsFor(view->id);
    if (records.isEmpty())
        co_return;

    QPointer<AppState> self(this);
    for (const TabRecord &record : records) {
        const QString tmux = record.value(QStringLiteral("tmux"));
        const QString path = record.value(QStringLiteral("path"));
        const QString name = record.value(QStringLiteral("name"));
        if (!record.contains(QStringLiteral("tmux")) || !record.contains(QStringLiteral("path"))
            || !record.contains(QStringLiteral("name")))
            continue;
        if (!view->liveSessions.contains(tmux) || tabIndexFor(view->id, tmux) >= 0)
            continue;
        Project project{name, path, tmux};
        co_await openProject(view, std::move(project));
        if (!self)
            co_return;
    }

    if (view->id == QLatin1String("local")) {
        const int stored = _settings.activeTabFor();
        if (stored >= 0 && stored < sessions.size()) {
            activeIndex = stored;
            emit changed();
        }
    }
    _persistOpenTabs();
}
