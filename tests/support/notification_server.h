#pragma once
// A notification server of the tests' own: it owns org.freedesktop.Notifications on the session
// bus (the private bus the test command starts) through a connection of its own, so Kestrune talks
// to it over real D-Bus messages. It records every call and stands for the user's click.

#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

struct NotifyCall {
    QString appName;
    uint replacesId = 0;
    QString icon;
    QString summary;
    QString body;
    QStringList actions;
    QVariantMap hints;
    int expireTimeout = 0;
    uint id = 0; // the id this server answered
};

class NotificationServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    explicit NotificationServer(QStringList capabilities = {"actions", "body", "body-markup", "sound"});
    ~NotificationServer() override;

    // Takes the bus name; false when it is taken or there is no session bus.
    bool start();
    // Gives the name up (the daemon quits).
    void stop();
    // The server's own name on the bus (":1.n").
    QString uniqueName() const { return _bus.baseService(); }

    QList<NotifyCall> notifyCalls;
    QList<uint> closeCalls;

    // The user clicks notification `id`: the activation token, then the action.
    void click(uint id, const QString &token = QStringLiteral("token-1"), const QString &action = QStringLiteral("default"));
    // The notification expired or the user dismissed it.
    void expire(uint id);
    // From now on, each notification is clicked while it is being shown: the click goes out on
    // the bus before the answer that gives its id.
    void clickBeforeAnswering() { _clickBeforeAnswering = true; }

public slots:
    uint Notify(const QString &appName, uint replacesId, const QString &appIcon, const QString &summary,
                const QString &body, const QStringList &actions, const QVariantMap &hints, int expireTimeout);
    void CloseNotification(uint id);
    QStringList GetCapabilities();
    QString GetServerInformation(QString &vendor, QString &version, QString &specVersion);

signals:
    void NotificationClosed(uint id, uint reason);
    void ActionInvoked(uint id, const QString &actionKey);
    void ActivationToken(uint id, const QString &activationToken);

private:
    QDBusConnection _bus;
    QStringList _capabilities;
    QList<uint> _shown;
    uint _lastId = 0;
    bool _registered = false;
    bool _clickBeforeAnswering = false;
};
