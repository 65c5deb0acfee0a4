#pragma once
// Server tabs whose connection was lost and wait to attach again, and where each of their
// servers is in getting its connection back: one try at a time, the next one after a wait that
// doubles (1, 2, 4… s, at most 30 s), or none until the user logs in again.

#include "util/clock.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <chrono>
#include <map>
#include <memory>
#include <optional>

class TmuxSession;

enum class ServerLink {
    Reconnecting, // tries again by itself
    LoginNeeded,  // neither a key nor a stored password lets it in: waits for the login dialog
};

class Reconnections : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kFirstDelay{1000};
    static constexpr std::chrono::milliseconds kLongestDelay{30000};
    // The wait before the next try after `failures` failed ones (the first try waits too).
    static std::chrono::milliseconds delayAfter(int failures);

    // The waits run on `clock`.
    explicit Reconnections(Clock &clock, QObject *parent = nullptr);

    bool isLost(const TmuxSession *tab) const { return _lostTabs.contains(tab); }
    // The server's state, nothing when its connection is not being got back.
    std::optional<ServerLink> linkOf(const QString &connectionId) const;
    QStringList reconnectingServers() const;
    bool isAttempting(const QString &connectionId) const;
    // The wait before the server's next try, while one runs.
    std::optional<std::chrono::milliseconds> pendingWait(const QString &connectionId) const;

    // The tab lost its connection; its server starts reconnecting when it was not already.
    void markLost(const TmuxSession *tab, const QString &connectionId);
    // The tab closed; a server left without lost tabs stops trying.
    void forgetTab(const TmuxSession *tab);
    // The server left the workspace: no more tries, its tabs are no longer waiting.
    void forgetServer(const QString &connectionId);

    // Starts a try unless one is under way; the server's timer stops meanwhile.
    bool beginAttempt(const QString &connectionId);
    // The try failed: `Reconnecting` waits for the next delay, `LoginNeeded` for the user.
    void attemptFailed(const QString &connectionId, ServerLink link);
    // The connection is back: the server's state ends; gives its lost tabs, which wait no more.
    QList<const TmuxSession *> finish(const QString &connectionId);

signals:
    void changed();
    // A server's wait is over: time for its next try.
    void retryDue(const QString &connectionId);

private:
    struct Server {
        ServerLink link = ServerLink::Reconnecting;
        int failures = 0;
        bool attempting = false;
        std::unique_ptr<ClockTimer> wait;
        std::chrono::milliseconds waitLength{0};
    };
    bool _hasLostTabs(const QString &connectionId) const;
    void _wait(const QString &connectionId, Server &server, std::chrono::milliseconds delay);

    Clock &_clock;
    std::map<QString, Server> _servers;
    QHash<const TmuxSession *, QString> _lostTabs;
};
