#pragma once
// A notification service that shows nothing: it records what Kestrune shows and withdraws, and
// stands for the user's click.

#include "services/notification_service.h"

#include <QList>

class RecordingNotifications : public NotificationService {
public:
    QList<DesktopNotification> shown;
    QList<quint32> withdrawn;
    bool available = true;

    QCoro::Task<bool> init() override { co_return available; }
    void show(DesktopNotification notification) override { shown << notification; }
    void withdraw(quint32 id) override { withdrawn << id; }

    void click(const QString &payload, const QString &activationToken = QString())
    {
        emit activated(payload, activationToken);
    }
};
