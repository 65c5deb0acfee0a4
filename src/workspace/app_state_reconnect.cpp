// Server tabs that survive a lost connection: a tab whose ssh ended with the connection stays in
// the strip, its server's master is opened again in the background (one try at a time, waits
// doubling up to 30 s), and the tab attaches again to its tmux session in place.
#include "workspace/app_state.h"

#include "services/ssh_connection.h"
#include "util/detached_task.h"

namespace {

// OpenSSH's exit status for a connection error.
constexpr int kSshConnectionError = 255;

QString plainShellLostText(const QString &label)
{
    return QStringLiteral("Connexion perdue\u00A0: l'onglet «\u00A0%1\u00A0» (sans tmux) a été fermé, son shell "
                          "s'est arrêté avec elle.")
        .arg(label);
}

} // namespace

QCoro::Task<bool> AppState::_keepIfConnectionLost(QPointer<TmuxSession> session)
{
    const std::shared_ptr<SshConnection> connection = session->connection();
    const QString connectionId = connectionIdOf(session);
    if (!connection || !viewById(connectionId))
        co_return false;
    QPointer<AppState> self(this);
    bool lost = session->exitStatus() == kSshConnectionError;
    if (!lost) {
        // The tab's own program ended (tmux session gone, shell left) unless the master went too.
        lost = !co_await connection->isMasterAlive();
        if (!self || !session)
            co_return true;
        // Closed or disconnected meanwhile: nothing left to keep.
        if (!_tabs.contains(session) || !viewById(connectionId))
            co_return true;
    }
    if (!lost)
        co_return false;
    // Refreshes and listings skip the server until its connection is back.
    connection->markLost();
    if (!session->useTmux()) {
        emit notice(plainShellLostText(tabLabelOf(session)));
        co_return false;
    }
    _reconnect.markLost(session, connectionId);
    co_return true;
}

void AppState::reconnectNow(const QString &connectionId)
{
    if (_reconnect.linkOf(connectionId) && !_reconnect.isAttempting(connectionId))
        startDetached(_attemptReconnect(connectionId));
}

void AppState::networkCameBack()
{
    for (const QString &connectionId : _reconnect.reconnectingServers())
        reconnectNow(connectionId);
}

QCoro::Task<> AppState::_attemptReconnect(QString connectionId)
{
    const ConnectionViewPtr view = viewById(connectionId);
    if (!view || view->isLocal()) {
        _reconnect.forgetServer(connectionId);
        co_return;
    }
    if (!_reconnect.beginAttempt(connectionId))
        co_return;
    QPointer<AppState> self(this);
    const std::shared_ptr<SshConnection> connection = view->connection();
    const MasterReopen outcome = co_await connection->reopenMaster(_store);
    if (!self)
        co_return;
    if (!_isListed(view)) {
        _reconnect.forgetServer(connectionId);
        co_return;
    }
    if (outcome == MasterReopen::Unreachable || outcome == MasterReopen::LoginNeeded) {
        _reconnect.attemptFailed(connectionId, outcome == MasterReopen::LoginNeeded ? ServerLink::LoginNeeded
                                                                                    : ServerLink::Reconnecting);
        co_return;
    }

    connection->markConnected(connection->home());
    const QList<const TmuxSession *> waiting = _reconnect.finish(connectionId);
    // In strip order; each tab is checked again after every wait.
    QList<QPointer<TmuxSession>> tabs;
    for (TmuxSession *session : sessions())
        if (waiting.contains(session))
            tabs.append(session);
    for (const QPointer<TmuxSession> &session : tabs) {
        if (session && _tabs.contains(session))
            co_await session->reattach();
        if (!self)
            co_return;
    }
    if (_isListed(view))
        co_await _refreshLive(view);
}
