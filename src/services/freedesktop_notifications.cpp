#include "services/freedesktop_notifications.h"

#include "util/detached_task.h"

#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusServiceWatcher>
#include <QPointer>
#include <QVariantMap>

#include <utility>
#include <qcoro/qcorodbuspendingcall.h>

namespace {
const QString kInterface = QString::fromLatin1(FreedesktopNotifications::kService);
// A server that does not answer this soon is taken as absent when Kestrune starts: nothing may wait
// on notifications.
constexpr int kCallTimeoutMs = 2000;
// The freedesktop sound name for an incoming message, which sound themes provide.
const QString kSound = QStringLiteral("message-new-instant");
const QString kDefaultAction = QStringLiteral("default");

QDBusMessage methodCall(const QString &method)
{
    return QDBusMessage::createMethodCall(kInterface, QString::fromLatin1(FreedesktopNotifications::kPath),
                                          kInterface, method);
}
} // namespace

FreedesktopNotifications::FreedesktopNotifications(QDBusConnection bus, QString desktopEntry, QObject *parent)
    : NotificationService(parent), _bus(std::move(bus)), _desktopEntry(std::move(desktopEntry))
{
}

FreedesktopNotifications::~FreedesktopNotifications() = default;

QCoro::Task<bool> FreedesktopNotifications::init()
{
    if (!_bus.isConnected())
        co_return false;
    if (!_watcher) {
        // Given a service name, QtDBus delivers only the signals its current owner sends.
        const QString path = QString::fromLatin1(kPath);
        _bus.connect(kInterface, path, kInterface, QStringLiteral("ActionInvoked"), this,
                     SLOT(_onActionInvoked(uint, QString)));
        _bus.connect(kInterface, path, kInterface, QStringLiteral("ActivationToken"), this,
                     SLOT(_onActivationToken(uint, QString)));
        _bus.connect(kInterface, path, kInterface, QStringLiteral("NotificationClosed"), this,
                     SLOT(_onNotificationClosed(uint, uint)));
        // A notification daemon started after Kestrune (or restarted) is taken up when it appears.
        _watcher = new QDBusServiceWatcher(kInterface, _bus, QDBusServiceWatcher::WatchForOwnerChange, this);
        connect(_watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
                [this](const QString &, const QString &, const QString &newOwner) { _onOwnerChanged(newOwner); });
    }
    co_return co_await _readCapabilities();
}

QCoro::Task<bool> FreedesktopNotifications::_readCapabilities()
{
    QPointer<FreedesktopNotifications> self(this);
    const QDBusMessage reply = co_await qCoro(_bus.asyncCall(methodCall(QStringLiteral("GetCapabilities")), kCallTimeoutMs))
                                   .waitForFinished();
    if (!self || reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        co_return false;
    _capabilities = reply.arguments().constFirst().toStringList();
    _owner = reply.service();
    co_return true;
}

void FreedesktopNotifications::_onOwnerChanged(const QString &newOwner)
{
    // A change announced before this service first asked may be heard after it: the server that
    // answered stays, with the ids it gave.
    if (!newOwner.isEmpty() && newOwner == _owner)
        return;
    _owner.clear();
    // Ids belong to the server that gave them.
    _serverIdOf.clear();
    _payloadOf.clear();
    _tokenOf.clear();
    _earlyClicks.clear();
    _earlyTokens.clear();
    if (newOwner.isEmpty()) {
        emit availabilityChanged(false);
        return;
    }
    startDetached([](QPointer<FreedesktopNotifications> self) -> QCoro::Task<> {
        const bool available = co_await self->_readCapabilities();
        if (self)
            emit self->availabilityChanged(available);
    }(this));
}

void FreedesktopNotifications::show(DesktopNotification notification)
{
    const quint64 generation = ++_nextGeneration;
    _generation.insert(notification.id, generation);
    startDetached(_notify(std::move(notification), generation));
}

QCoro::Task<> FreedesktopNotifications::_notify(DesktopNotification n, quint64 generation)
{
    // Servers that read the body as markup would take "<" or "&" of a folder name as markup.
    const QString body = _capabilities.contains(QStringLiteral("body-markup")) ? n.body.toHtmlEscaped() : n.body;
    QVariantMap hints;
    hints.insert(QStringLiteral("sound-name"), kSound);
    hints.insert(QStringLiteral("desktop-entry"), _desktopEntry);
    QDBusMessage call = methodCall(QStringLiteral("Notify"));
    call << QStringLiteral("Kestrune") << uint(_serverIdOf.value(n.id, 0)) << QString() << n.title << body
         << QStringList{kDefaultAction, QStringLiteral("Afficher")} << hints << int(-1);

    QPointer<FreedesktopNotifications> self(this);
    // Nothing waits on this answer, but a click can only be matched once it has come: a busy server
    // gets the bus's usual time to give it.
    ++_unansweredNotifies;
    const QDBusMessage reply = co_await qCoro(_bus.asyncCall(call)).waitForFinished();
    if (!self)
        co_return;
    --_unansweredNotifies;
    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
        _takeServerId(n, generation, reply.arguments().constFirst().toUInt());
    _matchEarlyClicks();
}

void FreedesktopNotifications::_takeServerId(const DesktopNotification &n, quint64 generation, quint32 serverId)
{
    if (_generation.value(n.id) != generation) {
        // Withdrawn or shown again while the server answered: this one must not stay.
        if (_serverIdOf.value(n.id) != serverId)
            _close(serverId);
        return;
    }
    const quint32 previous = _serverIdOf.value(n.id, 0);
    if (previous && previous != serverId) {
        // The server did not replace it (it may have closed it meanwhile): the old one goes.
        _forgetServerId(previous);
        _close(previous);
    }
    _serverIdOf.insert(n.id, serverId);
    _payloadOf.insert(serverId, n.payload);
}

void FreedesktopNotifications::withdraw(quint32 id)
{
    _generation.insert(id, ++_nextGeneration);
    const quint32 serverId = _serverIdOf.take(id);
    if (!serverId)
        return;
    _payloadOf.remove(serverId);
    _tokenOf.remove(serverId);
    _close(serverId);
}

void FreedesktopNotifications::_close(quint32 serverId)
{
    QDBusMessage call = methodCall(QStringLiteral("CloseNotification"));
    call << uint(serverId);
    _bus.asyncCall(call, kCallTimeoutMs);
}

void FreedesktopNotifications::_forgetServerId(quint32 serverId)
{
    _payloadOf.remove(serverId);
    _tokenOf.remove(serverId);
    for (auto it = _serverIdOf.begin(); it != _serverIdOf.end();) {
        if (it.value() == serverId)
            it = _serverIdOf.erase(it);
        else
            ++it;
    }
}

void FreedesktopNotifications::_onActionInvoked(uint serverId, const QString &actionKey)
{
    if (actionKey != kDefaultAction)
        return;
    const auto payload = _payloadOf.constFind(serverId);
    if (payload != _payloadOf.constEnd())
        emit activated(*payload, _tokenOf.value(serverId));
    else if (_unansweredNotifies > 0)
        _earlyClicks.append(serverId);
}

void FreedesktopNotifications::_onActivationToken(uint serverId, const QString &token)
{
    if (_payloadOf.contains(serverId))
        _tokenOf.insert(serverId, token);
    else if (_unansweredNotifies > 0)
        _earlyTokens.insert(serverId, token);
}

void FreedesktopNotifications::_matchEarlyClicks()
{
    const QList<quint32> clicks = std::exchange(_earlyClicks, {});
    for (quint32 serverId : clicks) {
        if (_payloadOf.contains(serverId)) {
            if (_earlyTokens.contains(serverId))
                _tokenOf.insert(serverId, _earlyTokens.take(serverId));
            _onActionInvoked(serverId, kDefaultAction);
        } else if (_unansweredNotifies > 0) {
            _earlyClicks.append(serverId);
        }
    }
    // Tokens of notifications that were never clicked are moved over the same way.
    for (auto it = _earlyTokens.begin(); it != _earlyTokens.end();) {
        if (_payloadOf.contains(it.key()))
            _tokenOf.insert(it.key(), it.value());
        if (_payloadOf.contains(it.key()) || _unansweredNotifies == 0)
            it = _earlyTokens.erase(it);
        else
            ++it;
    }
}

void FreedesktopNotifications::_onNotificationClosed(uint serverId, uint reason)
{
    Q_UNUSED(reason)
    _forgetServerId(serverId);
}
