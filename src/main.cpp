/*
 * Starts the toolkit, names the application, loads the preferences and shows an empty main window
 * of 1200 by 800 until the event loop ends.
 */
#include "services/settings.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Kestrune"));
    QApplication::setApplicationName(QStringLiteral("Kestrune"));
    Settings::instance().load();
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Kestrune"));
    window.resize(1200, 800);
    window.show();
    return app.exec();
}
