/*
 * Keeps the strip as an ordered list of session pointers, with an active index, a set of tabs
 * still connecting and a short memory of closed tabs. Each change of order or active tab writes
 * the whole strip to the settings through persist, then emits changed. The stored records are read
 * back by storedTabsToReopen and the two stored-active getters when a connection is restored.
 */
#include "workspace/open_tabs.h"

#include "services/settings.h"
#include "services/tmux_session.h"
#include "workspace/connections.h"

OpenTabs::OpenTabs(Settings &settings, const Connections &connections, QObject *parent)
    : QObject(parent), _settings(settings), _connections(connections), _naming(settings)
{
}

TmuxSession *OpenTabs::activeSession() const
{
    // The index stays 0 on an empty strip, so it is bounds-checked before use.
    if (_activeIndex >= 0 && _activeIndex < _sessions.size())
        return _sessions.at(_activeIndex);
    return nullptr;
}

int OpenTabs::indexFor(const QString &connectionId, const QString &tmux) const
{
    for (int i = 0; i < _sessions.size(); ++i)
        if (connectionIdOf(_sessions.at(i)) == connectionId && _sessions.at(i)->project().tmux == tmux)
            return i;
    return -1;
}

int OpenTabs::indexForPath(const QString &connectionId, const QString &path) const
{
    for (int i = 0; i < _sessions.size(); ++i)
        if (connectionIdOf(_sessions.at(i)) == connectionId && _sessions.at(i)->project().path == path)
            return i;
    return -1;
}

bool OpenTabs::select(int index)
{
    if (index < 0 || index >= _sessions.size())
        return false;
    _activeIndex = index;
    persist();
    emit changed();
    return true;
}

int OpenTabs::_insertionIndexFor(const TmuxSession *session) const
{
    const QString connectionId = connectionIdOf(session);
    // Another session of a folder already open goes right after that folder's tabs: the project is
    // the closest group.
    const QString path = session->project().path;
    // Three scans run from the right, each returning the slot after the last match: same
    // connection and folder, then same parent group, then same connection; otherwise the end. For
    // [local /p, server /q, local /r], a new local /p tab goes to 1.
    for (int i = int(_sessions.size()) - 1; i >= 0; --i)
        if (connectionIdOf(_sessions.at(i)) == connectionId && _sessions.at(i)->project().path == path)
            return i + 1;
    const std::optional<QString> group = _naming.parentGroupOf(session);
    // Two sessions without a group compare equal here, so ungrouped tabs gather together.
    for (int i = int(_sessions.size()) - 1; i >= 0; --i)
        if (connectionIdOf(_sessions.at(i)) == connectionId && _naming.parentGroupOf(_sessions.at(i)) == group)
            return i + 1;
    for (int i = int(_sessions.size()) - 1; i >= 0; --i)
        if (connectionIdOf(_sessions.at(i)) == connectionId)
            return i + 1;
    return int(_sessions.size());
}

void OpenTabs::insert(TmuxSession *session)
{
    const int index = _insertionIndexFor(session);
    session->setParent(this);
    _sessions.insert(index, session);
    _connecting.insert(session);
    _activeIndex = index;
    persist();
    emit changed();
}

void OpenTabs::setConnected(const TmuxSession *session)
{
    if (_connecting.remove(session))
        emit changed();
}

void OpenTabs::remove(TmuxSession *session)
{
    if (!_sessions.removeOne(session))
        return;
    _connecting.remove(session);
    // Closing a tab left of the active one makes the next tab to the right active.
    if (_activeIndex >= _sessions.size())
        _activeIndex = _sessions.isEmpty() ? 0 : int(_sessions.size()) - 1;
    persist();
    emit changed();
}

void OpenTabs::move(int from, int to)
{
    const int count = int(_sessions.size());
    if (from < 0 || from >= count)
        return;
    // Dropping to the right counts a slot that vanishes once the tab is taken out, hence to - 1:
    // with 4 tabs, from 1 to 3 lands at 2, while from 1 to 2 lands back at 1 and nothing happens.
    const int target = std::clamp(from < to ? to - 1 : to, 0, count - 1);
    if (target == from)
        return;
    // The active tab is followed by pointer, so it stays active wherever the move puts it.
    TmuxSession *const active = activeSession();
    _sessions.move(from, target);
    if (active)
        _activeIndex = int(_sessions.indexOf(active));
    persist();
    emit changed();
}

void OpenTabs::releaseAll()
{
    if (_sessions.isEmpty())
        return;
    // The list is emptied before the sessions are deleted, and persist is not called, so the
    // stored tabs stay as last written.
    qDeleteAll(std::exchange(_sessions, {}));
    _connecting.clear();
    _activeIndex = 0;
    emit changed();
}

void OpenTabs::remember(const TmuxSession *session)
{
    const QString connectionId = connectionIdOf(session);
    const Project &project = session->project();
    // An older entry for the same connection and tmux session is dropped, so reopening never
    // returns one tab twice; past the limit the oldest entries go.
    _closedTabs.removeIf([&](const ClosedTab &tab) {
        return tab.connectionId == connectionId && tab.tmux == project.tmux;
    });
    _closedTabs.append(ClosedTab{project.name, project.path, project.tmux, connectionId});
    while (_closedTabs.size() > kClosedTabMemory)
        _closedTabs.removeFirst();
    emit changed();
}

std::optional<ClosedTab> OpenTabs::takeLastClosed()
{
    if (_closedTabs.isEmpty())
        return std::nullopt;
    const ClosedTab tab = _closedTabs.takeLast();
    emit changed();
    return tab;
}

QList<Project> OpenTabs::storedTabsToReopen(const ConnectionView &view) const
{
    QList<Project> projects;
    for (const TabRecord &record : _settings.openTabsFor(view.id())) {
        const auto name = record.constFind(QStringLiteral("name"));
        const auto path = record.constFind(QStringLiteral("path"));
        const auto tmux = record.constFind(QStringLiteral("tmux"));
        if (name == record.constEnd() || path == record.constEnd() || tmux == record.constEnd())
            continue;
        if (!view.liveSessions().contains(*tmux) || indexFor(view.id(), *tmux) >= 0)
            continue;
        projects.append(Project{*name, *path, *tmux});
    }
    return projects;
}

int OpenTabs::storedActiveIndex() const
{
    return _settings.activeTabFor();
}

QString OpenTabs::storedLastActive(const QString &connectionId) const
{
    return _settings.lastActiveTabOf(connectionId);
}

void OpenTabs::persist() const
{
    QHash<QString, QList<TabRecord>> byConnection;
    for (const TmuxSession *session : _sessions) {
        const Project &project = session->project();
        byConnection[connectionIdOf(session)].append(TabRecord{
            {QStringLiteral("name"), project.name},
            {QStringLiteral("path"), project.path},
            {QStringLiteral("tmux"), project.tmux},
        });
    }
    // Every listed connection is written, with an empty list when it has no tab, so closing a
    // connection's last tab clears what is stored for it.
    for (const QString &id : _connections.ids())
        _settings.saveOpenTabs(id, byConnection.value(id));
    // The index is written even on an empty strip, as 0; the last active tab is written only when
    // one exists, so an empty strip keeps the previous record.
    _settings.saveActiveTab(_activeIndex);
    // Per connection, so that a server joining later brings back the tab its user was on, wherever
    // the strip's active tab is by then.
    if (const TmuxSession *active = activeSession())
        _settings.saveLastActiveTab(connectionIdOf(active), active->project().tmux);
}
