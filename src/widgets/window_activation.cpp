#include "widgets/window_activation.h"

#include <QGuiApplication>
#include <QWidget>

void bringWindowForward(QWidget *window, const QString &activationToken)
{
    if (!window)
        return;
    // Qt's Wayland backend takes the token from the environment at the next activation request.
    if (!activationToken.isEmpty() && QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        qputenv("XDG_ACTIVATION_TOKEN", activationToken.toUtf8());
    if (window->isMinimized())
        window->showNormal();
    else
        window->show();
    window->raise();
    window->activateWindow();
}
