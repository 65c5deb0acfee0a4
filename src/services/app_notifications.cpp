/*
 * Wraps a replaceable notification service so that callers can show and withdraw per-tab
 * notifications without checking whether the desktop supports them. setService installs a service
 * and resets readiness, init asks that service to start and keeps the answer only if the same
 * service is still installed, and later availability changes count only once init has been called.
 * agentFinished and dismiss do nothing until the service is ready. Clicks with a non-empty payload
 * are passed on as activated first, then tapped.
 */
#include "services/app_notifications.h"


#include <QCoreApplication>
#include <QPointer>

AppNotifications &AppNotifications::instance()
{
    // Created on the first call and parented to the application object, which deletes it.
    static AppNotifications *shared = new AppNotifications(nullptr, QCoreApplication::instance());
    return *shared;
}

AppNotifications::AppNotifications(std::unique_ptr<NotificationService> service, QObject *parent) : QObject(parent)
{
    setService(std::move(service));
}

AppNotifications::~AppNotifications() = default;

void AppNotifications::setService(std::unique_ptr<NotificationService> service)
{
    _service = std::move(service);
    _ready = false;
    if (!_service)
        return;
    connect(_service.get(), &NotificationService::activated, this, &AppNotifications::_onActivated);
    connect(_service.get(), &NotificationService::availabilityChanged, this, [this](bool available) {
        // Availability reports arriving before init are ignored, so a service cannot become ready
        // without init having been asked for.
        if (_initCalled)
            _ready = available;
    });
}

QCoro::Task<> AppNotifications::init()
{
    if (_ready || !_service)
        co_return;
    _initCalled = true;
    QPointer<AppNotifications> self(this);
    QPointer<NotificationService> service(_service.get());
    const bool ready = co_await _service->init();
    // setService may have swapped the service during the await; without this check the old
    // service's answer would mark the new one ready.
    if (self && service == _service.get())
        _ready = ready;
}

void AppNotifications::agentFinished(const QString &tabKey, const QString &projectName)
{
    if (!_ready)
        return;
    DesktopNotification n;
    n.id = idFor(tabKey);
    n.title = QStringLiteral("Agent terminé");
    n.body = projectName + QStringLiteral(" — l'agent a fini ou attend votre réponse.");
    n.payload = tabKey;
    _service->show(std::move(n));
}

void AppNotifications::dismiss(const QString &tabKey)
{
    if (_ready)
        _service->withdraw(idFor(tabKey));
}

quint32 AppNotifications::idFor(const QString &tabKey)
{
    quint32 h = 0x811c9dc5u;
    for (const char byte : tabKey.toUtf8()) {
        h ^= quint8(byte);
        h *= 0x01000193u;
    }
    return h & 0x7FFFFFFFu;
}

void AppNotifications::_onActivated(const QString &payload, const QString &activationToken)
{
    if (payload.isEmpty())
        return;
    emit activated(activationToken);
    emit tapped(payload);
}
