// Shows the SSH login dialog against a given server, for looking at it (screenshots).
//   ssh_dialog_demo HOST PORT USER [PASSWORD]
// A PASSWORD given here is typed at the first prompt as a remembered one would be.

#include "models/ssh_profile.h"
#include "services/ssh_connection.h"
#include "widgets/ssh_connect_dialog.h"

#include <QApplication>
#include <QTextStream>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4) {
        QTextStream(stderr) << "usage: ssh_dialog_demo HOST PORT USER [PASSWORD]\n";
        return 2;
    }
    const SshProfile profile{SshProfile::newId(), QStringLiteral("Serveur de démo"), args[1], args[2].toInt(), args[3],
                             QStringLiteral("~/projets")};
    std::optional<QString> password;
    if (args.size() > 4)
        password = args[4];
    auto *dialog = new SshConnectDialog(profile, password);
    QObject::connect(dialog, &QDialog::finished, &app, [dialog](int) {
        QTextStream(stdout) << (dialog->connection() ? "connected, home " + dialog->connection()->home()
                                                     : QStringLiteral("no connection"))
                            << "\n";
        QApplication::quit();
    });
    dialog->open();
    return app.exec();
}
