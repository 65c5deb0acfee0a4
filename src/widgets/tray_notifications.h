#pragma once
// Notifications through the system tray's balloon messages (QSystemTrayIcon): the macOS service,
// built everywhere. It can show one message at a time and hear a click on it, but it cannot
// withdraw a message by id: a withdrawn message stays until the system hides it, and a click on it
// still brings its tab forward.

#include "services/notification_service.h"

#include <QSystemTrayIcon>

class TrayNotifications : public NotificationService {
    Q_OBJECT
public:
    explicit TrayNotifications(QObject *parent = nullptr);

    QCoro::Task<bool> init() override;
    void show(DesktopNotification notification) override;
    void withdraw(quint32 id) override;

private:
    QSystemTrayIcon _icon;
    // The message shown last: the only one a click can be about.
    QString _shownPayload;
};
