#include "widgets/desktop_integration.h"

#include <QClipboard>
#include <QGuiApplication>

void DesktopIntegration::setClipboardText(const QString &text)
{
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        app->clipboard()->setText(text);
}
