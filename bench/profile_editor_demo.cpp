// Shows the server editor over a window, for looking at it (screenshots).
//   profile_editor_demo [HOST PORT USER [--next]]
// With a server, step 1 is filled in (a password of dots included); --next presses "Suivant" so
// that step 2 follows once the login has succeeded.

#include "screens/profile_edit_dialog.h"
#include "services/secure_store.h"
#include "style/theme.h"
#include "util/detached_task.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

namespace {
QCoro::Task<> run(QWidget *window)
{
    co_await showProfileEditDialog(window, std::nullopt, new SecureStore(QStringLiteral("Kestrune-demo")));
    QApplication::quit();
}
} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    theme::apply(app);
    const QStringList args = app.arguments();
    QWidget window;
    window.setObjectName(QStringLiteral("demoWindow"));
    window.setStyleSheet(QStringLiteral("#demoWindow { background: #0d0d0d; }"));
    window.resize(1000, 720);
    window.show();
    startDetached(run(&window));
    auto *dialog = window.findChild<ProfileEditDialog *>();
    if (args.size() >= 4) {
        dialog->hostField()->setText(args[1]);
        dialog->portField()->setText(args[2]);
        dialog->userField()->setText(args[3]);
        dialog->nameField()->setText(QStringLiteral("Serveur de démo"));
        dialog->passwordField()->setText(QStringLiteral("demo-password"));
        if (args.contains(QStringLiteral("--next")))
            QTimer::singleShot(500, dialog->nextButton(), &QPushButton::click);
    }
    return app.exec();
}
