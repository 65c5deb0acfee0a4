#include "widgets/window_placement.h"

#include "services/settings.h"

#include <QWidget>

bool restoreWindowPlacement(QWidget *window, const Settings &settings)
{
    const QByteArray placement = settings.windowPlacement();
    // The toolkit keeps the window on a screen that still exists, whole.
    return !placement.isEmpty() && window->restoreGeometry(placement);
}

void rememberWindowPlacement(const QWidget *window, Settings &settings)
{
    settings.saveWindowPlacement(window->saveGeometry());
}
