#pragma once
// Brings a window to the front after the user clicked one of its notifications.

#include <QString>

class QWidget;

// Shows the window (restored if minimised), raises and activates it. Under Wayland the desktop's
// activation token, when the notification server sent one, is what lets the window take the focus.
void bringWindowForward(QWidget *window, const QString &activationToken);
