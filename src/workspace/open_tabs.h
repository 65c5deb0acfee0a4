#pragma once
// The strip of open tabs: their order, the active one, where a new tab goes, the memory of closed
// tabs, and the open tabs stored for the next run (per connection, with the active index).

#include "models/project.h"
#include "workspace/tab_naming.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <optional>

class Connections;
class ConnectionView;
class Settings;
class TmuxSession;

// A remembered closed tab.
struct ClosedTab {
    QString name;
    QString path;
    QString tmux;
    QString connectionId;
};

class OpenTabs : public QObject {
    Q_OBJECT
public:
    static constexpr int kClosedTabMemory = 10;

    // Stores the tabs of every connection listed in `connections`.
    OpenTabs(Settings &settings, const Connections &connections, QObject *parent = nullptr);

    const QList<TmuxSession *> &sessions() const { return _sessions; }
    // May point past the end only while the strip is empty.
    int activeIndex() const { return _activeIndex; }
    TmuxSession *activeSession() const;
    bool contains(const TmuxSession *session) const { return _sessions.contains(session); }
    // The tab of this connection on that tmux session, or on that folder whatever its session; -1.
    int indexFor(const QString &connectionId, const QString &tmux) const;
    int indexForPath(const QString &connectionId, const QString &path) const;

    // Every change below stores the open tabs and notifies.
    // Ignores an index outside the strip; whether the tab became active.
    bool select(int index);
    // Takes the session (and its ownership) next to its connection's and group's tabs, active.
    void insert(TmuxSession *session);
    // Takes the session out (the caller deletes it); the tab on the right, or the last, is active.
    void remove(TmuxSession *session);
    // `to` is the slot before which the tab is dropped, counted before it is taken out.
    void move(int from, int to);
    // Quitting: the sessions go without touching what is stored, so the tabs come back next run.
    void releaseAll();

    // A tab is connecting from its insertion until its program shows (tmux attached, or the plain
    // shell's first output), or until it ends.
    bool isConnecting(const TmuxSession *session) const { return _connecting.contains(session); }
    void setConnected(const TmuxSession *session);

    // Oldest first, at most kClosedTabMemory, one per connection and tmux session.
    const QList<ClosedTab> &closedTabs() const { return _closedTabs; }
    void remember(const TmuxSession *session);
    std::optional<ClosedTab> takeLastClosed();

    // The stored tabs of the view worth reopening, in stored order: complete records whose tmux
    // session is alive and has no tab yet.
    QList<Project> storedTabsToReopen(const ConnectionView &view) const;
    // The active index stored by the previous run (-1 when none).
    int storedActiveIndex() const;
    // The tmux session of the connection's tab that was the active one last, stored by this run
    // or the previous one; empty when none was.
    QString storedLastActive(const QString &connectionId) const;
    // Stores the open tabs of every listed connection (an empty list for one without tabs;
    // connections not listed keep theirs), the active index, and the active tab as its
    // connection's last active one.
    void persist() const;

signals:
    void changed();

private:
    int _insertionIndexFor(const TmuxSession *session) const;

    Settings &_settings;
    const Connections &_connections;
    const TabNaming _naming;
    QList<TmuxSession *> _sessions;
    int _activeIndex = 0;
    QList<ClosedTab> _closedTabs;
    QSet<const TmuxSession *> _connecting;
};
