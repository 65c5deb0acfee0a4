/*
 * Implements the test notification server. The constructor opens a named session-bus connection of
 * its own. start exports this object's slots and signals and claims the well-known name without
 * queueing or replacement; stop and the destructor give both up. Notify and CloseNotification
 * answer callers while recording each call. They keep a list of ids still shown, so a closing
 * signal goes out only for a notification that is still on screen.
 */
#include "notification_server.h"

#include <QDBusConnectionInterface>

namespace {
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
} // namespace

NotificationServer::NotificationServer(QStringList capabilities)
    : _bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("kestrune-test-notification-server"))),
      _capabilities(std::move(capabilities))
{
}

NotificationServer::~NotificationServer()
{
    stop();
    // The name matches the constructor's, so this closes that private connection and not any
    // shared session-bus connection.
    QDBusConnection::disconnectFromBus(QStringLiteral("kestrune-test-notification-server"));
}

bool NotificationServer::start()
{
    if (!_bus.isConnected())
        return false;
    if (!_bus.registerObject(kPath, this, QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals))
        return false;
    const auto reply = _bus.interface()->registerService(kService, QDBusConnectionInterface::DontQueueService,
                                                         QDBusConnectionInterface::DontAllowReplacement);
    _registered = reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered;
    // When the name cannot be had, the object is unexported again, so a later start begins from
    // the same state.
    if (!_registered)
        _bus.unregisterObject(kPath);
    return _registered;
}

void NotificationServer::stop()
{
    if (!_registered)
        return;
    _bus.unregisterService(kService);
    _bus.unregisterObject(kPath);
    _registered = false;
}

void NotificationServer::click(uint id, const QString &token, const QString &action)
{
    emit ActivationToken(id, token);
    emit ActionInvoked(id, action);
}

void NotificationServer::expire(uint id)
{
    // removeAll returns how many were removed, so a notification already closed or expired sends
    // no second NotificationClosed.
    if (_shown.removeAll(id))
        emit NotificationClosed(id, 1);
}

uint NotificationServer::Notify(const QString &appName, uint replacesId, const QString &appIcon,
                                const QString &summary, const QString &body, const QStringList &actions,
                                const QVariantMap &hints, int expireTimeout)
{
    // A replacesId is honoured only while that id is still shown. Otherwise, or when it is zero, a
    // fresh id counts up from 1. For example, replacing id 2 after it expired, with 3 ids handed
    // out so far, answers 4.
    const uint id = replacesId && _shown.contains(replacesId) ? replacesId : ++_lastId;
    if (!_shown.contains(id))
        _shown << id;
    notifyCalls << NotifyCall{appName, replacesId, appIcon, summary, body, actions, hints, expireTimeout, id};
    // The click's signals are emitted before this slot returns, so they reach the bus ahead of the
    // reply that carries the id.
    if (_clickBeforeAnswering)
        click(id);
    return id;
}

void NotificationServer::CloseNotification(uint id)
{
    // Every call is recorded, even for an unknown or already closed id.
    closeCalls << id;
    if (_shown.removeAll(id))
        emit NotificationClosed(id, 3);
}

QStringList NotificationServer::GetCapabilities()
{
    return _capabilities;
}

QString NotificationServer::GetServerInformation(QString &vendor, QString &version, QString &specVersion)
{
    vendor = QStringLiteral("Kestrune tests");
    version = QStringLiteral("1");
    specVersion = QStringLiteral("1.2");
    return QStringLiteral("test-notification-server");
}
