#pragma once
// What the workspace knows of each tab's activity, and the rules that decide when the program in
// a tab has finished: a line sent by the user, then more than 500 characters of output ending in a
// shell prompt or followed by 4 seconds of quiet, or a bell. A finish signal less than 6 seconds
// after the last accepted one is ignored; an accepted one takes effect 1.5 seconds later
// (`finishDue`), when the workspace decides whether the tab is marked.
//
// Only the attention marks and the closing state are shown anywhere: `changed` follows them. The
// counters move with every output chunk and notify nobody.

#include "util/clock.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <memory>
#include <optional>

class TmuxSession;

class ActivityTracker : public QObject {
    Q_OBJECT
public:
    static constexpr int kOutputVolumeThreshold = 500; // characters (UTF-16 code units)
    static constexpr Clock::Duration kIdleThreshold{4000};
    static constexpr Clock::Duration kIdleCheckPeriod{2000};
    static constexpr Clock::Duration kFinishDebounce{6000};
    static constexpr Clock::Duration kConfirmationDelay{1500};

    explicit ActivityTracker(Clock &clock, QObject *parent = nullptr);
    ~ActivityTracker() override;

    bool needsAttention(const TmuxSession *session) const { return _attention.contains(session); }
    void markAttention(TmuxSession *session);
    void clearAttention(TmuxSession *session);

    bool isClosing(const TmuxSession *session) const { return _closing.contains(session); }
    void markClosing(TmuxSession *session);

    // A line went to the tab: its next finish may mark it.
    void noteInput(TmuxSession *session);
    // Whether the user sent a line since the last finish; forgets it.
    bool takeInput(TmuxSession *session);
    // Counts a chunk of output; true when it is a finish signal (the volume, over the threshold,
    // is then reset).
    bool noteOutput(TmuxSession *session, const QString &text);
    // Of these sessions, in their order, those quiet for the idle threshold after more than the
    // volume threshold; every quiet session's volume is reset.
    QList<TmuxSession *> takeQuiet(const QList<TmuxSession *> &sessions);

    // A finish signal: false when ignored (closing, or within the debounce of the last accepted
    // one); otherwise the confirmation timer is armed again and `finishDue` follows it.
    bool acceptFinish(TmuxSession *session);
    void cancelPendingFinish(TmuxSession *session);
    bool hasPendingFinish(const TmuxSession *session) const { return _pendingFinish.contains(session); }

    // The tab has left the strip: nothing is kept of it, its timer is cancelled.
    void forget(TmuxSession *session);

signals:
    void changed();
    // The confirmation delay of an accepted finish signal is over (its timer is gone).
    void finishDue(TmuxSession *session);

private:
    Clock &_clock;
    // Sessions are held by identity; a key may outlive its object until `forget`.
    QSet<const TmuxSession *> _attention;
    QSet<const TmuxSession *> _closing;
    QSet<const TmuxSession *> _sentInput;
    QHash<const TmuxSession *, qsizetype> _outputVolume;
    QHash<const TmuxSession *, Clock::TimePoint> _lastOutputAt;
    QHash<const TmuxSession *, Clock::TimePoint> _lastFinishedAt;
    QHash<const TmuxSession *, std::shared_ptr<ClockTimer>> _pendingFinish;
};
