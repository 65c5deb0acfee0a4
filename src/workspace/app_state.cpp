#include "workspace/app_state.h"

#include "services/host_shell.h"
#include "services/pty_tmux_session.h"
#include "services/secure_store.h"
#include "services/settings.h"
#include "util/detached_task.h"

#include <QCoreApplication>
#include <QTimer>

namespace {
constexpr int kLiveRefreshMs = 8000;
} // namespace

AppState &AppState::instance()
{
    static AppState *shared = new AppState(Settings::instance(), {}, QCoreApplication::instance());
    return *shared;
}

AppState::AppState(Settings &settings, Options options, QObject *parent)
    : QObject(parent), _settings(settings), _options(std::move(options)),
      _store(_options.secureStore ? _options.secureStore : &SecureStore::instance()), _tabs(settings, _connections),
      _naming(settings)
{
    connect(&_connections, &Connections::changed, this, &AppState::changed);
    connect(&_servers, &ServerProfiles::changed, this, &AppState::changed);
    connect(&_tabs, &OpenTabs::changed, this, &AppState::changed);
    connect(&_activity, &ActivityTracker::changed, this, &AppState::changed);
    if (_options.startTimers) {
        auto *liveTimer = new QTimer(this);
        liveTimer->setInterval(kLiveRefreshMs);
        connect(liveTimer, &QTimer::timeout, this, [this] { startDetached(refreshLiveSessions()); });
        liveTimer->start();
    }
}

AppState::~AppState() = default;

TmuxSession *AppState::_makeSession(const ConnectionViewPtr &view, const Project &project)
{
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
