/*
 * Tracks, for each server, the tabs that lost its connection and the state of getting that
 * connection back. `_lostTabs` maps each tab to its connection id, and `_servers` holds one entry
 * per connection being retried. `markLost` creates the entry and schedules the first wait, whose
 * timer emits `retryDue`. The caller then brackets a try with `beginAttempt` and either
 * `attemptFailed` or `finish`. An entry ends with `finish`, with `forgetServer`, or once no lost
 * tab is left and no try is under way.
 */
#include "workspace/reconnections.h"

#include <algorithm>

std::chrono::milliseconds Reconnections::delayAfter(int failures)
{
    std::chrono::milliseconds delay = kFirstDelay;
    // Doubles once per failure, stopping as soon as the cap is reached, so a large count cannot
    // overflow. For example, 0 gives 1000 ms, 3 gives 8000 ms, and 5 gives 32000 ms capped to
    // 30000 ms.
    for (int i = 0; i < failures && delay < kLongestDelay; ++i)
        delay *= 2;
    return std::min(delay, kLongestDelay);
}

Reconnections::Reconnections(Clock &clock, QObject *parent) : QObject(parent), _clock(clock)
{
}

std::optional<ServerLink> Reconnections::linkOf(const QString &connectionId) const
{
    const auto it = _servers.find(connectionId);
    if (it == _servers.end())
        return std::nullopt;
    return it->second.link;
}

QStringList Reconnections::reconnectingServers() const
{
    QStringList ids;
    // Ids come out in `std::map` key order.
    for (const auto &[id, server] : _servers)
        ids << id;
    return ids;
}

bool Reconnections::isAttempting(const QString &connectionId) const
{
    const auto it = _servers.find(connectionId);
    return it != _servers.end() && it->second.attempting;
}

std::optional<std::chrono::milliseconds> Reconnections::pendingWait(const QString &connectionId) const
{
    const auto it = _servers.find(connectionId);
    // Nothing while a try runs, after the timer has fired, or while the server waits for a login,
    // since none of these holds a timer.
    if (it == _servers.end() || !it->second.wait)
        return std::nullopt;
    return it->second.waitLength;
}

void Reconnections::_wait(const QString &connectionId, Server &server, std::chrono::milliseconds delay)
{
    server.waitLength = delay;
    server.wait = _clock.schedule(delay, false, [this, connectionId] {
        const QString id = connectionId; // the handle, and this action with it, may go below
        // A connection no longer tracked has nothing due.
        const auto it = _servers.find(id);
        if (it == _servers.end())
            return;
        it->second.wait.reset(); // spent; both clocks allow dropping it from its own action
        emit retryDue(id);
    });
}

void Reconnections::markLost(const TmuxSession *tab, const QString &connectionId)
{
    // A tab marked again takes the newer connection id.
    _lostTabs.insert(tab, connectionId);
    // Only a new server gets a wait. `operator[]` creates it with `Reconnecting` and 0 failures. A
    // server already waiting, trying or needing a login keeps its state and failure count.
    if (!_servers.count(connectionId))
        _wait(connectionId, _servers[connectionId], delayAfter(0));
    emit changed();
}

bool Reconnections::_hasLostTabs(const QString &connectionId) const
{
    return std::any_of(_lostTabs.cbegin(), _lostTabs.cend(), [&](const QString &id) { return id == connectionId; });
}

void Reconnections::forgetTab(const TmuxSession *tab)
{
    const auto it = _lostTabs.find(tab);
    if (it == _lostTabs.end())
        return;
    // Copied before `erase` invalidates the iterator.
    const QString connectionId = it.value();
    _lostTabs.erase(it);
    // A try under way finds out for itself that nothing waits any more.
    if (!_hasLostTabs(connectionId) && !isAttempting(connectionId))
        _servers.erase(connectionId);
    emit changed();
}

void Reconnections::forgetServer(const QString &connectionId)
{
    for (auto it = _lostTabs.begin(); it != _lostTabs.end();)
        it = it.value() == connectionId ? _lostTabs.erase(it) : std::next(it);
    _servers.erase(connectionId);
    emit changed();
}

bool Reconnections::beginAttempt(const QString &connectionId)
{
    const auto it = _servers.find(connectionId);
    // Refusing an unknown server or one already trying keeps at most one try per server.
    if (it == _servers.end() || it->second.attempting)
        return false;
    it->second.attempting = true;
    it->second.link = ServerLink::Reconnecting;
    // Dropping the timer stops `retryDue` from firing during the try.
    it->second.wait.reset();
    emit changed();
    return true;
}

void Reconnections::attemptFailed(const QString &connectionId, ServerLink link)
{
    const auto it = _servers.find(connectionId);
    if (it == _servers.end())
        return;
    Server &server = it->second;
    server.attempting = false;
    // Every tab closed while the try ran, so nothing waits for this server any more.
    if (!_hasLostTabs(connectionId)) {
        _servers.erase(it);
    } else {
        server.link = link;
        // Only `Reconnecting` counts a failure and waits. The first failure makes `failures` 1,
        // which gives a 2000 ms wait. `LoginNeeded` keeps no timer until the next `beginAttempt`.
        if (link == ServerLink::Reconnecting)
            _wait(connectionId, server, delayAfter(++server.failures));
    }
    emit changed();
}

QList<const TmuxSession *> Reconnections::finish(const QString &connectionId)
{
    QList<const TmuxSession *> tabs;
    for (auto it = _lostTabs.begin(); it != _lostTabs.end();) {
        if (it.value() == connectionId) {
            tabs.append(it.key());
            it = _lostTabs.erase(it);
        } else {
            ++it;
        }
    }
    // Erasing the entry also resets `failures`, so a later loss starts again at 1 s.
    _servers.erase(connectionId);
    emit changed();
    return tabs;
}
