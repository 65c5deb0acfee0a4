/*
 * Builds the workspace model from injected options or the system defaults, and forwards every
 * owned model's `changed` as its own. It routes finish confirmations, notification taps and
 * reconnect retries to their handlers. It also starts the idle check, the live-session refresh and
 * the network watch unless disabled. It builds each tab's session through a test factory, or as a
 * remote or local tmux session.
 */
#include "workspace/app_state.h"

#include "platform/network_watch.h"
#include "services/app_notifications.h"
#include "services/host_shell.h"
#include "services/pty_tmux_session.h"
#include "services/secure_store.h"
#include "services/settings.h"
#include "util/detached_task.h"

#include <QCoreApplication>

namespace {
// How often the live tmux sessions of every connection are listed again.
constexpr Clock::Duration kLiveRefreshPeriod{8000};
} // namespace

AppState &AppState::instance()
{
    // Created on the first call and parented to the application object, which destroys it.
    static AppState *shared = new AppState(Settings::instance(), {}, QCoreApplication::instance());
    return *shared;
}

// `_clock` and `_notifications` read from `_options`, and `_tabs` uses `_connections`, so the
// header's member order must keep those declared first.
AppState::AppState(Settings &settings, Options options, QObject *parent)
    : QObject(parent), _settings(settings), _options(std::move(options)),
      _clock(_options.clock ? *_options.clock : Clock::system()),
      _notifications(_options.notifications ? *_options.notifications : AppNotifications::instance()),
      _store(_options.secureStore ? _options.secureStore : &SecureStore::instance()), _tabs(settings, _connections),
      _activity(_clock), _naming(settings), _reconnect(_clock)
{
    connect(&_connections, &Connections::changed, this, &AppState::changed);
    // A server that left takes the shell kept open there for its listings with it.
    connect(&_connections, &Connections::changed, this,
            [this] { _hostTmux.removeIf([this](const auto &host) { return !viewById(host.key()); }); });
    connect(&_servers, &ServerProfiles::changed, this, &AppState::changed);
    connect(&_tabs, &OpenTabs::changed, this, &AppState::changed);
    connect(&_activity, &ActivityTracker::changed, this, &AppState::changed);
    connect(&_activity, &ActivityTracker::finishDue, this, &AppState::_confirmFinish);
    connect(&_notifications, &AppNotifications::tapped, this, &AppState::_handleNotificationTap);
    connect(&_reconnect, &Reconnections::changed, this, &AppState::changed);
    // A signal handler cannot await, so the reconnect attempt runs as a detached task.
    connect(&_reconnect, &Reconnections::retryDue, this,
            [this](const QString &connectionId) { startDetached(_attemptReconnect(connectionId)); });
    // With timers off, nothing runs periodically and network recovery is never reported.
    if (_options.startTimers) {
        // Both timers repeat and are owned by this object, so they stop when it is destroyed.
        _idleTimer = _clock.schedule(ActivityTracker::kIdleCheckPeriod, true, [this] { _checkIdle(); });
        _liveTimer = _clock.schedule(kLiveRefreshPeriod, true, [this] { _refreshLiveInBackground(); });
        // A null watch means no network-back signal is ever connected.
        if (NetworkWatch *network = NetworkWatch::start(this))
            connect(network, &NetworkWatch::networkBack, this, &AppState::networkCameBack);
    }
}

AppState::~AppState() = default;

TmuxSession *AppState::_makeSession(const ConnectionViewPtr &view, const Project &project)
{
    // An injected factory is used for every view, local or remote.
    if (_options.sessionFactory)
        return _options.sessionFactory(view, project);
    if (!view->isLocal())
        return PtyTmuxSession::remote(project, view->connection(), view->tmuxAvailable(), _integration, nullptr, _store);
    return PtyTmuxSession::local(project, view->tmuxAvailable(), _integration);
}

HostShell AppState::_shellOf(const ConnectionViewPtr &view) const
{
    return HostShell(view->connection(), _options.shellRunner);
}

QColor AppState::sessionColor(const TmuxSession *session) const
{
    return _connections.colorOf(connectionIdOf(session));
}
