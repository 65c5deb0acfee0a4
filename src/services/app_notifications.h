#pragma once
// Kestrune's desktop notifications: "Agent terminé" when the program in a background tab has
// finished, withdrawn when the tab is looked at. Keyed by tab key; a click hands the key back
// (`tapped`) so that the workspace brings the tab forward, and asks the window to come to the front
// (`activated`). Until `init` has found a working service, nothing is shown and nothing fails.

#include "services/notification_service.h"

#include <QObject>
#include <memory>

class AppNotifications : public QObject {
    Q_OBJECT
public:
    // The program's: the platform's service is given by `main` before `init`.
    static AppNotifications &instance();
    explicit AppNotifications(std::unique_ptr<NotificationService> service = nullptr, QObject *parent = nullptr);
    ~AppNotifications() override;

    void setService(std::unique_ptr<NotificationService> service);
    QCoro::Task<> init();
    bool isReady() const { return _ready; }

    void agentFinished(const QString &tabKey, const QString &projectName);
    void dismiss(const QString &tabKey);

    // The notification id of a tab: the same in every run (32-bit FNV-1a of the key's UTF-8,
    // reduced to 31 bits), so a later notification of the tab replaces the earlier one.
    static quint32 idFor(const QString &tabKey);

signals:
    // A notification was clicked; its tab key, never empty.
    void tapped(const QString &tabKey);
    // The window should come to the front; the desktop's activation token, possibly empty.
    void activated(const QString &activationToken);

private:
    void _onActivated(const QString &payload, const QString &activationToken);

    std::unique_ptr<NotificationService> _service;
    bool _initCalled = false;
    bool _ready = false;
};
