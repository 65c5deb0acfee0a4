#pragma once
// What the workspace knows of each tab's activity: the tabs whose agent finished unseen
// (attention) and the tabs being closed, whose late signals no longer count.

#include <QObject>
#include <QSet>

class TmuxSession;

class ActivityTracker : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    bool needsAttention(const TmuxSession *session) const { return _attention.contains(session); }
    void markAttention(TmuxSession *session);
    void clearAttention(TmuxSession *session);

    bool isClosing(const TmuxSession *session) const { return _closing.contains(session); }
    void markClosing(TmuxSession *session);

    // The tab has left the strip: nothing is kept of it.
    void forget(TmuxSession *session);

signals:
    void changed();

private:
    // Sessions are held by identity; a key may outlive its object until `forget`.
    QSet<const TmuxSession *> _attention;
    QSet<const TmuxSession *> _closing;
};
