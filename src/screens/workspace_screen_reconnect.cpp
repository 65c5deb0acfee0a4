// Server tabs waiting for their connection: an overlay over each one's terminal while it opens or
// while its lost connection comes back, and the login dialog, opened once per server, when the
// server wants a login Kestrune cannot give.
#include "screens/workspace_screen.h"

#include "services/ssh_connection.h"
#include "util/detached_task.h"
#include "widgets/connecting_overlay.h"
#include "widgets/lost_connection_overlay.h"
#include "widgets/ssh_connect_dialog.h"

LostConnectionOverlay *WorkspaceScreen::lostOverlayOf(TmuxSession *session) const
{
    return _lostOverlays.value(session);
}

void WorkspaceScreen::_syncLostOverlays()
{
    for (auto it = _lostOverlays.begin(); it != _lostOverlays.end();) {
        if (!it.value() || !_state.isTabLost(it.key())) {
            if (it.value())
                it.value()->deleteLater();
            it = _lostOverlays.erase(it);
        } else {
            ++it;
        }
    }
    for (TmuxSession *session : std::as_const(_state.sessions())) {
        QWidget *pane = _panes.value(session);
        if (!pane || !_state.isTabLost(session))
            continue;
        const QString connectionId = connectionIdOf(session);
        LostConnectionOverlay *overlay = _lostOverlays.value(session);
        if (!overlay) {
            overlay = new LostConnectionOverlay(pane);
            QPointer<TmuxSession> tab(session);
            connect(overlay, &LostConnectionOverlay::closeRequested, this, [this, tab] {
                if (tab)
                    startDetached(_state.closeSession(tab, true));
            });
            connect(overlay, &LostConnectionOverlay::loginRequested, this,
                    [this, connectionId] { startDetached(_logInAgain(connectionId)); });
            _lostOverlays.insert(session, overlay);
            overlay->show();
        }
        overlay->setLoginNeeded(_state.serverLinkOf(connectionId) == ServerLink::LoginNeeded);
        overlay->raise();
    }
}

bool WorkspaceScreen::_showsConnecting(const TmuxSession *session) const
{
    // This computer's tabs open in a blink: a veil would only flicker.
    return session->connection() && _state.isTabConnecting(session);
}

void WorkspaceScreen::_syncConnectingOverlays()
{
    for (auto it = _connectingOverlays.begin(); it != _connectingOverlays.end();) {
        if (!it.value() || !_state.sessions().contains(it.key()) || !_showsConnecting(it.key())) {
            if (it.value())
                it.value()->deleteLater();
            it = _connectingOverlays.erase(it);
        } else {
            ++it;
        }
    }
    for (TmuxSession *session : std::as_const(_state.sessions())) {
        QWidget *pane = _panes.value(session);
        if (!pane || !_showsConnecting(session) || _connectingOverlays.value(session))
            continue;
        auto *overlay = new ConnectingOverlay(session->connection()->profile().name, pane);
        _connectingOverlays.insert(session, overlay);
        overlay->show();
        overlay->raise();
    }
}

ConnectingOverlay *WorkspaceScreen::connectingOverlayOf(TmuxSession *session) const
{
    return _connectingOverlays.value(session);
}

QCoro::Task<> WorkspaceScreen::_logInAgain(QString connectionId)
{
    const ConnectionViewPtr view = _state.viewById(connectionId);
    if (!view || !view->profile() || _loggingIn.contains(connectionId))
        co_return;
    _loggingIn.insert(connectionId);
    QPointer<WorkspaceScreen> self(this);
    // The dialog's login opens the profile's master on the same control socket as the section's
    // connection, which then works again; the dialog's own connection object is not kept.
    const std::shared_ptr<SshConnection> loggedIn =
        co_await showSshConnectDialog(this, *view->profile(), std::nullopt, &_state.secureStore());
    if (!self)
        co_return;
    _loggingIn.remove(connectionId);
    if (loggedIn)
        _state.reconnectNow(connectionId);
}
