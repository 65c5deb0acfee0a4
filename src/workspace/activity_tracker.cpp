#include "workspace/activity_tracker.h"

void ActivityTracker::markAttention(TmuxSession *session)
{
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

void ActivityTracker::forget(TmuxSession *session)
{
    const bool known = _attention.remove(session) | _closing.remove(session);
    if (known)
        emit changed();
}
