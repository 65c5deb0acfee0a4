/*
 * Keeps per-session activity state, keyed by pointer. Output chunks add to a character volume that
 * a trailing shell prompt, or a later `takeQuiet` pass, turns into a finish signal. `acceptFinish`
 * filters signals through the closing state and the debounce, then arms a confirmation timer whose
 * firing emits `finishDue`. `forget` must run when a tab goes, or stale keys stay.
 */
#include "workspace/activity_tracker.h"

#include "workspace/shell_prompt.h"

ActivityTracker::ActivityTracker(Clock &clock, QObject *parent) : QObject(parent), _clock(clock) {}

ActivityTracker::~ActivityTracker() = default;

void ActivityTracker::markAttention(TmuxSession *session)
{
    // Duplicate marks emit nothing, so listeners redraw only on a real change.
    if (_attention.contains(session))
        return;
    _attention.insert(session);
    emit changed();
}

void ActivityTracker::clearAttention(TmuxSession *session)
{
    if (_attention.remove(session))
        emit changed();
}

void ActivityTracker::markClosing(TmuxSession *session)
{
    if (_closing.contains(session))
        return;
    _closing.insert(session);
    emit changed();
}

void ActivityTracker::noteInput(TmuxSession *session)
{
    _sentInput.insert(session);
}

bool ActivityTracker::takeInput(TmuxSession *session)
{
    return _sentInput.remove(session);
}

bool ActivityTracker::noteOutput(TmuxSession *session, const QString &text)
{
    // The first chunk for a session creates a zero entry.
    qsizetype &volume = _outputVolume[session];
    volume += text.size();
    _lastOutputAt.insert(session, _clock.now());
    // A volume of 450 plus a 100-character chunk gives 550; it is reset only if this chunk ends in
    // a prompt, and otherwise waits for `takeQuiet`.
    if (volume <= kOutputVolumeThreshold || !endsWithShellPrompt(text))
        return false;
    volume = 0;
    return true;
}

QList<TmuxSession *> ActivityTracker::takeQuiet(const QList<TmuxSession *> &sessions)
{
    const Clock::TimePoint now = _clock.now();
    QList<TmuxSession *> quiet;
    for (TmuxSession *session : sessions) {
        const auto last = _lastOutputAt.constFind(session);
        // A session with no output yet, or with output less than 4 s ago, keeps its volume.
        if (last == _lastOutputAt.constEnd() || now - *last < kIdleThreshold)
            continue;
        const qsizetype volume = _outputVolume.value(session, 0);
        // Even a volume under the threshold is reset, so small bursts don't add up across quiet
        // spells.
        _outputVolume.insert(session, 0);
        if (volume > kOutputVolumeThreshold)
            quiet.append(session);
    }
    return quiet;
}

bool ActivityTracker::acceptFinish(TmuxSession *session)
{
    if (_closing.contains(session))
        return false;
    const Clock::TimePoint now = _clock.now();
    const auto last = _lastFinishedAt.constFind(session);
    // After a finish accepted at 10 s, a signal at 14 s is ignored, but one at 16.5 s is accepted.
    if (last != _lastFinishedAt.constEnd() && now - *last < kFinishDebounce)
        return false;
    _lastFinishedAt.insert(session, now);
    // Replacing the handle cancels the timer armed before.
    _pendingFinish.insert(session, _clock.schedule(kConfirmationDelay, false, [this, session] {
        // Kept alive until the signal is over: the handle is the timer that is calling.
        const std::shared_ptr<ClockTimer> self = _pendingFinish.take(session);
        emit finishDue(session);
    }));
    return true;
}

void ActivityTracker::cancelPendingFinish(TmuxSession *session)
{
    _pendingFinish.remove(session);
}

void ActivityTracker::forget(TmuxSession *session)
{
    _pendingFinish.remove(session);
    _sentInput.remove(session);
    _outputVolume.remove(session);
    _lastOutputAt.remove(session);
    _lastFinishedAt.remove(session);
    // The bitwise `|` runs both removals; `||` would skip `_closing` whenever the attention mark
    // existed.
    const bool shown = _attention.remove(session) | _closing.remove(session);
    if (shown)
        emit changed();
}
