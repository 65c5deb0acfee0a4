#include "workspace/app_state.h"

#include "util/detached_task.h"
#include "services/settings.h"

#include <QCoreApplication>

namespace {
constexpr int kIdleCheckMs = 2000;
constexpr int kLiveRefreshMs = 8000;
} // namespace

AppState &AppState::instance()
{
    static AppState *shared = new AppState(Settings::instance(), QCoreApplication::instance());
    return *shared;
}

AppState::AppState(Settings &settings, QObject *parent) : QObject(parent), _settings(settings)
{
    connections.append(ConnectionView::local());
    sessionFactory = defaultSessionFactory();
    _startTimers();
}

AppState::~AppState() = default;

void AppState::_startTimers()
{
    _idleTimer = new QTimer(this);
    _idleTimer->setInterval(kIdleCheckMs);
    _idleTimer->start();

    _liveTimer = new QTimer(this);
    _liveTimer->setInterval(kLiveRefreshMs);
    connect(_liveTimer, &QTimer::timeout, this, [this] { startDetached(refreshLiveSessions()); });
    _liveTimer->start();
}

ConnectionViewPtr AppState::viewById(const QString &id) const
{
    for (const ConnectionViewPtr &view : connections)
        if (view->id == id)
            return view;
    return nullptr;
}
