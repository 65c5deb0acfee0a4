// When the program in a tab has finished: the tab's input, output and bell go through the activity
// rules (ActivityTracker); an accepted finish of a background tab that was sent a line marks it and
// shows "Agent terminé". A click on the notification brings the tab forward.
#include "workspace/app_state.h"

#include "services/app_notifications.h"
#include "util/detached_task.h"

void AppState::_wireActivity(TmuxSession *session)
{
    connect(session, &TmuxSession::inputSent, this, [this, session] { _handleInput(session); });
    connect(session, &TmuxSession::outputReceived, this,
            [this, session](const QString &text) { _handleActivity(session, text); });
    connect(session, &TmuxSession::bellRang, this, [this, session] { _handleFinished(session); });
}

void AppState::_handleInput(TmuxSession *session)
{
    _activity.noteInput(session);
}

void AppState::_handleActivity(TmuxSession *session, const QString &text)
{
    if (_activity.noteOutput(session, text))
        _handleFinished(session);
}

void AppState::_handleFinished(TmuxSession *session)
{
    if (!_activity.acceptFinish(session))
        return;
    // The agent may have committed: its folder's branch and dirty mark are read again now.
    if (_tabs.contains(session))
        _refreshGitOf(session);
}

void AppState::_confirmFinish(TmuxSession *session)
{
    if (_activity.isClosing(session) || !_tabs.contains(session))
        return;
    const bool sentInput = _activity.takeInput(session);
    // No mark for the tab the user is looking at; its next finish needs a new line from the user.
    if (session == _tabs.activeSession() || !sentInput)
        return;
    _activity.markAttention(session);
    _notifications.agentFinished(tabKeyOf(session), session->project().name);
}

void AppState::_checkIdle()
{
    for (TmuxSession *session : _activity.takeQuiet(sessions()))
        _handleFinished(session);
}

void AppState::_cancelPendingFinish(TmuxSession *session)
{
    _activity.cancelPendingFinish(session);
}

void AppState::_tabShown(TmuxSession *session)
{
    _activity.clearAttention(session);
    _cancelPendingFinish(session);
    _notifications.dismiss(tabKeyOf(session));
    _refreshGitOf(session);
}

void AppState::_handleNotificationTap(const QString &tabKey)
{
    const QList<TmuxSession *> &tabs = sessions();
    for (int i = 0; i < tabs.size(); ++i) {
        if (tabKeyOf(tabs.at(i)) == tabKey) {
            selectTab(i);
            return;
        }
    }
    // Its tab was closed meanwhile: only the notification goes.
    _notifications.dismiss(tabKey);
    emit changed();
}

bool AppState::hasAttention(const ConnectionViewPtr &view, const Project &project) const
{
    const int index = _tabs.indexFor(view->id(), project.tmux);
    if (index >= 0)
        return _activity.needsAttention(sessions().at(index));
    // No tab shows the session: tmux's own bell flag tells that its agent is waiting.
    return view->ringingSessions().contains(project.tmux);
}

void AppState::_refreshGitOf(const TmuxSession *session)
{
    const ConnectionViewPtr view = viewById(connectionIdOf(session));
    const QString path = session->project().path;
    const QString key = connectionIdOf(session) + QStringLiteral("::") + path;
    if (!view || path.isEmpty() || _gitRefreshing.contains(key))
        return;
    _gitRefreshing.insert(key);
    startDetached([](QPointer<AppState> self, ConnectionViewPtr view, QString path, QString key) -> QCoro::Task<> {
        QStringList paths(path);
        try {
            co_await self->refreshGitInfo(std::move(view), std::move(paths));
        } catch (...) {
        }
        if (self)
            self->_gitRefreshing.remove(key);
    }(this, view, path, key));
}
