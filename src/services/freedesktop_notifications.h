#pragma once
// Notifications over the freedesktop notification protocol (org.freedesktop.Notifications on the
// session D-Bus), the Linux desktops' notification servers. Each of our ids maps to the id the
// server gave, so a later notification replaces the earlier one and a withdrawal finds it; clicks
// arrive as the "default" action. The server's signals reach every client: only the ids this
// object was given count, and only from the name's current owner.

#include "services/notification_service.h"
#include "util/app_info.h"

#include <QDBusConnection>
#include <QHash>
#include <QStringList>

class QDBusServiceWatcher;

class FreedesktopNotifications : public NotificationService {
    Q_OBJECT
public:
    static constexpr const char *kService = "org.freedesktop.Notifications";
    static constexpr const char *kPath = "/org/freedesktop/Notifications";

    // `desktopEntry`: the name of Kestrune's .desktop file, without ".desktop", for the server to find
    // its icon and settings.
    explicit FreedesktopNotifications(QDBusConnection bus = QDBusConnection::sessionBus(),
                                      QString desktopEntry = appDesktopEntry(), QObject *parent = nullptr);
    ~FreedesktopNotifications() override;

    QCoro::Task<bool> init() override;
    void show(DesktopNotification notification) override;
    void withdraw(quint32 id) override;

private slots:
    void _onActionInvoked(uint serverId, const QString &actionKey);
    void _onActivationToken(uint serverId, const QString &token);
    void _onNotificationClosed(uint serverId, uint reason);

private:
    QCoro::Task<bool> _readCapabilities();
    QCoro::Task<> _notify(DesktopNotification notification, quint64 generation);
    void _close(quint32 serverId);
    void _forgetServerId(quint32 serverId);
    void _takeServerId(const DesktopNotification &notification, quint64 generation, quint32 serverId);
    void _matchEarlyClicks();
    void _onOwnerChanged(const QString &newOwner);

    QDBusConnection _bus;
    QString _desktopEntry;
    QDBusServiceWatcher *_watcher = nullptr;
    QStringList _capabilities;
    // The unique bus name of the server that answered, once one has.
    QString _owner;
    // Our id -> the server's; the server's -> our payload and the click's activation token.
    QHash<quint32, quint32> _serverIdOf;
    QHash<quint32, QString> _payloadOf;
    QHash<quint32, QString> _tokenOf;
    // Bumped by every show and withdrawal of an id: a late answer to an older Notify is withdrawn.
    QHash<quint32, quint64> _generation;
    quint64 _nextGeneration = 0;
    // Notify calls still waiting for the server's id. Qt may hand us a click on a notification
    // before the answer that names its id: such a click (and its token) waits for that answer.
    int _unansweredNotifies = 0;
    QList<quint32> _earlyClicks;
    QHash<quint32, QString> _earlyTokens;
};
