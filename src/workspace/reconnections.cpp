#include "workspace/reconnections.h"

#include <algorithm>

std::chrono::milliseconds Reconnections::delayAfter(int failures)
{
    std::chrono::milliseconds delay = kFirstDelay;
    for (int i = 0; i < failures && delay < kLongestDelay; ++i)
        delay *= 2;
    return std::min(delay, kLongestDelay);
}

Reconnections::Reconnections(RetryTimerFactory timers, QObject *parent)
    : QObject(parent), _timers(timers ? std::move(timers) : [](QObject *owner) -> RetryTimer * {
          return new SystemRetryTimer(owner);
      })
{
}

std::optional<ServerLink> Reconnections::linkOf(const QString &connectionId) const
{
    const auto it = _servers.constFind(connectionId);
    if (it == _servers.cend())
        return std::nullopt;
    return it->link;
}

bool Reconnections::isAttempting(const QString &connectionId) const
{
    return _servers.value(connectionId).attempting;
}

void Reconnections::markLost(const TmuxSession *tab, const QString &connectionId)
{
    _lostTabs.insert(tab, connectionId);
    if (!_servers.contains(connectionId)) {
        Server server;
        server.timer = _timers(this);
        connect(server.timer, &RetryTimer::timeout, this, [this, connectionId] { emit retryDue(connectionId); });
        server.timer->start(delayAfter(0));
        _servers.insert(connectionId, server);
    }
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
    const QString connectionId = it.value();
    _lostTabs.erase(it);
    // A try under way finds out for itself that nothing waits any more.
    if (!_hasLostTabs(connectionId) && !isAttempting(connectionId))
        _drop(connectionId);
    emit changed();
}

void Reconnections::forgetServer(const QString &connectionId)
{
    for (auto it = _lostTabs.begin(); it != _lostTabs.end();)
        it = it.value() == connectionId ? _lostTabs.erase(it) : std::next(it);
    _drop(connectionId);
    emit changed();
}

void Reconnections::_drop(const QString &connectionId)
{
    const Server server = _servers.take(connectionId);
    if (server.timer) {
        server.timer->stop();
        server.timer->deleteLater();
    }
}

bool Reconnections::beginAttempt(const QString &connectionId)
{
    const auto it = _servers.find(connectionId);
    if (it == _servers.end() || it->attempting)
        return false;
    it->attempting = true;
    it->link = ServerLink::Reconnecting;
    it->timer->stop();
    emit changed();
    return true;
}

void Reconnections::attemptFailed(const QString &connectionId, ServerLink link)
{
    const auto it = _servers.find(connectionId);
    if (it == _servers.end())
        return;
    it->attempting = false;
    if (!_hasLostTabs(connectionId)) {
        _drop(connectionId);
    } else {
        it->link = link;
        if (link == ServerLink::Reconnecting)
            it->timer->start(delayAfter(++it->failures));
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
    _drop(connectionId);
    emit changed();
    return tabs;
}
