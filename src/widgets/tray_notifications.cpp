/*
 * Shows notifications as tray balloon messages and reports a click through `activated` with the
 * payload of the last message shown. `init` must succeed first: it sets up and shows the tray
 * icon.
 */
#include "widgets/tray_notifications.h"

#include <QApplication>
#include <QStyle>

TrayNotifications::TrayNotifications(QObject *parent) : NotificationService(parent)
{
    // The second argument is always empty here.
    connect(&_icon, &QSystemTrayIcon::messageClicked, this, [this] { emit activated(_shownPayload, QString()); });
}

QCoro::Task<bool> TrayNotifications::init()
{
    // Returns false without showing any icon.
    if (!QSystemTrayIcon::isSystemTrayAvailable() || !QSystemTrayIcon::supportsMessages())
        co_return false;
    QIcon icon = QApplication::windowIcon();
    // Uses a standard style icon when the application has no window icon.
    if (icon.isNull())
        icon = QApplication::style()->standardIcon(QStyle::SP_ComputerIcon);
    _icon.setIcon(icon);
    _icon.setToolTip(QStringLiteral("Kestrune"));
    _icon.show();
    co_return true;
}

void TrayNotifications::show(DesktopNotification notification)
{
    _shownPayload = notification.payload;
    _icon.showMessage(notification.title, notification.body, QSystemTrayIcon::Information);
}

void TrayNotifications::withdraw(quint32 id)
{
    // No way to take a message back; see the header.
    Q_UNUSED(id)
}
