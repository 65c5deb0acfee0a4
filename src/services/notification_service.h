#pragma once
// A desktop's notification service, as Kestrune uses it: show a notification under an id of
// ours (a later one with the same id replaces it), withdraw it, and hear which one the user clicked.

#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

struct DesktopNotification {
    quint32 id = 0;
    QString title;
    QString body;
    // Handed back with a click: what the notification is about.
    QString payload;
};

class NotificationService : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Prepares the service; whether it can show notifications. Returns quickly whatever the desktop
    // does: a missing service answers false at once.
    virtual QCoro::Task<bool> init() = 0;
    // Failures are ignored: a notification is a courtesy.
    virtual void show(DesktopNotification notification) = 0;
    virtual void withdraw(quint32 id) = 0;

signals:
    // The user clicked a notification of ours. `activationToken`, when the desktop gives one, lets the
    // window take the focus.
    void activated(const QString &payload, const QString &activationToken);
    // The service came or went after `init` (a notification daemon started or ended).
    void availabilityChanged(bool available);
};
