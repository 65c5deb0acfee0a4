// Shows the workspace with servers, for looking at it (screenshots), against a real sshd on
// 127.0.0.1 (the test fixture) and a private secret store:
//   remote_workspace_demo empty     the connections dialog with no saved server
//   remote_workspace_demo tiles     two saved servers, one of them joined
//   remote_workspace_demo joining   the second server joining (its projects listing held back)
//   remote_workspace_demo sidebar   a local and a remote section, a tab open on each
//   remote_workspace_demo lost      the same, then the server goes away: the remote tab waits
//   remote_workspace_demo menu      the joined server's menu, with the editor and the key entries
//   remote_workspace_demo installkey the key installed on the joined server, and its message
//   remote_workspace_demo editor    "Ajouter un serveur": the server editor over the dialog
//   remote_workspace_demo connecting a remote tab just opened, its server's login still under way
//   remote_workspace_demo refused   a remote tab whose tmux cannot start: it goes, saying why
//   remote_workspace_demo listing   a remote folder just clicked, its sessions still being listed
//   remote_workspace_demo editlive  "Modifier" on the joined server with another user: the question
//   remote_workspace_demo quickport a pasted command whose port is no port, refused
//   remote_workspace_demo droplost  a file dropped on the remote tab once its connection is lost
// It brings its own session bus and keyring, and ends them, the sshd and the masters on SIGTERM.

#include "platform/quit_signals.h"
#include "screens/connections_dialog.h"
#include "screens/profile_edit_dialog.h"
#include "screens/workspace_screen.h"
#include "services/secure_store.h"
#include "services/settings.h"
#include "services/ssh_connection.h"
#include "services/ssh_login.h"
#include "private_keyring.h"
#include "sshd_fixture.h"
#include "style/theme.h"
#include "util/detached_task.h"
#include "util/shell_quote.h"
#include "util/tmux_text.h"
#include "widgets/sidebar.h"
#include "workspace/app_state.h"

#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QMimeData>
#include <QUrl>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <QToolButton>

#include <unistd.h>

namespace {

// Runs a task to its end while the window keeps drawing.
template<typename T>
T wait(QCoro::Task<T> task)
{
    std::optional<T> result;
    QEventLoop loop;
    auto run = [&]() -> QCoro::Task<> {
        result = co_await std::move(task);
        loop.quit();
    };
    startDetached(run());
    if (!result)
        loop.exec();
    return *result;
}

void waitVoid(QCoro::Task<> task)
{
    wait([](QCoro::Task<> inner) -> QCoro::Task<bool> {
        co_await std::move(inner);
        co_return true;
    }(std::move(task)));
}

std::shared_ptr<SshConnection> logIn(const SshProfile &profile, SecureStore &store)
{
    SshLogin login(profile, QString(), &store);
    QEventLoop loop;
    QObject::connect(&login, &SshLogin::succeeded, &loop, &QEventLoop::quit);
    QObject::connect(&login, &SshLogin::failed, &loop, &QEventLoop::quit);
    login.start();
    loop.exec();
    return login.connection()->connected() ? login.connection() : nullptr;
}

void makeFolders(const QString &root, const QStringList &names)
{
    for (const QString &name : names)
        QDir().mkpath(root + u'/' + name);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    theme::apply(app);
    installQuitSignalHandlers([] { QApplication::quit(); });
    PrivateKeyring keyring;
    if (!keyring.start()) {
        QTextStream(stderr) << "no private keyring (dbus-daemon, gnome-keyring-daemon)\n";
        return 1;
    }
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("tiles");
    QTextStream err(stderr);

    SshdFixture sshd;
    sshd.enableCommandGate();
    if (mode == QLatin1String("installkey"))
        sshd.usePrivateHomes(); // the demo's key goes to a home of its own
    if (!sshd.start()) {
        err << "sshd unavailable: " << sshd.error() << "\n";
        return 1;
    }
    QTemporaryDir local;
    // A tmux server of the demo's own for the local tab.
    qputenv("TMUX_TMPDIR", local.path().toLocal8Bit());
    qunsetenv("TMUX");
    makeFolders(local.path() + "/projets", {"site-vitrine", "api-commandes", "notes"});
    const QString remoteRoot = sshd.dir() + "/projets";
    makeFolders(remoteRoot, {"entrainement-modele", "pipeline-donnees", "tableau-de-bord"});
    if (getuid() == 0)
        QProcess::execute("chown", {"-R", sshd.keyUser(), remoteRoot});

    Settings settings(std::make_unique<QSettings>(local.filePath("prefs.ini"), QSettings::IniFormat));
    settings.load();
    settings.setOnboardingDone(true);
    settings.setProjectsRoot(local.path() + "/projets");

    SecureStore store(QStringLiteral("Kestrune-demo"));
    waitVoid(store.deleteKey(QStringLiteral("profiles_v2")));
    const SshProfile atelier{SshProfile::newId(), "Atelier", "127.0.0.1", sshd.port(), sshd.keyUser(), remoteRoot};
    const SshProfile calcul{SshProfile::newId(), "Serveur de calcul", "127.0.0.1", sshd.port(), sshd.keyUser(),
                            remoteRoot};
    if (mode != QLatin1String("empty")) {
        waitVoid(store.upsertProfile(atelier));
        waitVoid(store.upsertProfile(calcul));
    }

    AppStateOptions options;
    options.secureStore = &store;
    options.startTimers = false;
    AppState state(settings, options);
    WorkspaceScreen screen(state, settings, WorkspaceScreen::Options{false});
    auto *sidebar = new Sidebar(state, [&](ConnectionViewPtr view, Project project) {
        startDetached(screen.openProject(std::move(view), std::move(project)));
    }, {});
    screen.setSidebar(sidebar);
    waitVoid(state.refreshProjects());
    screen.resize(1280, 800);
    screen.show();

    if (mode != QLatin1String("empty")) {
        const std::shared_ptr<SshConnection> connection = logIn(atelier, store);
        if (!connection || !wait(state.adoptConnection(connection, atelier))) {
            err << "join failed: " << state.connectionError().value_or(QString()) << "\n";
            return 1;
        }
    }
    if (mode == QLatin1String("sidebar") || mode == QLatin1String("lost") || mode == QLatin1String("droplost")) {
        const ConnectionViewPtr remote = state.connections().last();
        const Project localProject = state.localView()->projects().all().first();
        const Project remoteProject = remote->projects().all().first();
        waitVoid(screen.openProject(state.localView(), localProject));
        waitVoid(screen.openProject(remote, remoteProject));
        if (mode == QLatin1String("lost")) {
            // Once the remote prompt is drawn, the server drops every connection and stays away.
            state.activeSession()->sendBytes("ls -l\r");
            QTimer::singleShot(1500, &screen, [&sshd] { sshd.stop(); });
        }
        if (mode == QLatin1String("droplost")) {
            // The server goes away; once the tab knows it, a file is dropped onto it.
            QTimer::singleShot(1000, &screen, [&sshd] { sshd.stop(); });
            auto *dropped = new QTimer(&screen);
            QObject::connect(dropped, &QTimer::timeout, &screen, [&, dropped] {
                if (!state.isTabLost(state.activeSession()))
                    return;
                dropped->stop();
                QFile file(local.filePath("notes.txt"));
                if (file.open(QIODevice::WriteOnly))
                    file.write("à lire\n");
                QMimeData data;
                data.setUrls({QUrl::fromLocalFile(file.fileName())});
                QDragEnterEvent enter(QPoint(400, 300), Qt::CopyAction, &data, Qt::LeftButton, {});
                QApplication::sendEvent(screen.terminalArea(), &enter);
                QDropEvent drop(QPointF(400, 300), Qt::CopyAction, &data, Qt::LeftButton, {});
                QApplication::sendEvent(screen.terminalArea(), &drop);
            });
            dropped->start(200);
        }
        const int code = app.exec();
        sshd.restart();
        // The demo's tmux sessions go with it, here and on the server.
        state.releaseTabs();
        QProcess::execute("tmux", {"kill-server"});
        wait(remote->connection()->runCommand("tmux kill-session -t " + shellQuote(tmuxSessionTarget(remoteProject.tmux))));
        return code;
    }

    if (mode == QLatin1String("connecting") || mode == QLatin1String("refused") || mode == QLatin1String("listing")) {
        const ConnectionViewPtr remote = state.connections().last();
        waitVoid(screen.openProject(state.localView(), state.localView()->projects().all().first()));
        // The tab's own command waits (a slow login shell), or fails as a tmux that cannot start;
        // or the folder's listing (a login shell reading a script) waits.
        if (mode == QLatin1String("connecting"))
            sshd.holdCommands(QStringLiteral("tmux attach"));
        else if (mode == QLatin1String("refused"))
            sshd.refuseCommands(QStringLiteral("tmux attach"));
        else
            sshd.holdCommands(QStringLiteral("$SHELL -l"));
        startDetached(screen.openProject(remote, remote->projects().all().first()));
        const int code = app.exec();
        sshd.holdCommands(QString());
        state.releaseTabs();
        QProcess::execute("tmux", {"kill-server"});
        return code;
    }

    if (mode == QLatin1String("installkey")) {
        QDir().mkpath(QDir::homePath() + "/.ssh");
        QFile key(QDir::homePath() + "/.ssh/id_ed25519.pub");
        if (key.open(QIODevice::WriteOnly))
            key.write("ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIDemoKestruneKey demo@poste\n");
    }
    // Opened once the window has its size, as a click in the sidebar would.
    QTimer::singleShot(200, &screen, [&] {
        startDetached(showConnectionsDialog(&screen, state));
        auto *dialog = screen.findChild<ConnectionsDialog *>();
        if (mode == QLatin1String("joining")) {
            sshd.holdCommands("ls -1 -L -p");
            QTimer::singleShot(100, dialog, [dialog, calcul] { startDetached(dialog->connectProfile(calcul)); });
        } else if (mode == QLatin1String("menu")) {
            QTimer::singleShot(300, dialog, [dialog] { dialog->tiles().first()->menuButton()->click(); });
        } else if (mode == QLatin1String("installkey")) {
            QTimer::singleShot(100, dialog, [dialog, atelier] {
                startDetached(dialog->onProfileMenu(QStringLiteral("installkey"), atelier));
            });
        } else if (mode == QLatin1String("editor")) {
            QTimer::singleShot(100, dialog, [dialog] { dialog->addButton()->click(); });
        } else if (mode == QLatin1String("editlive")) {
            QTimer::singleShot(100, dialog, [dialog, atelier] {
                startDetached(dialog->onProfileMenu(QStringLiteral("edit"), atelier));
            });
            auto *asked = new QTimer(dialog);
            QObject::connect(asked, &QTimer::timeout, dialog, [dialog, asked] {
                auto *editor = dialog->findChild<ProfileEditDialog *>();
                if (!editor || editor->isLoading())
                    return;
                asked->stop();
                editor->userField()->setText(QStringLiteral("deploiement"));
                editor->nextButton()->click();
            });
            asked->start(100);
        } else if (mode == QLatin1String("quickport")) {
            QTimer::singleShot(300, dialog, [dialog] {
                dialog->quickField()->setText(QStringLiteral("ssh -p 70000 moi@atelier.example"));
                dialog->connectButton()->click();
            });
        }
    });
    const int code = app.exec();
    sshd.holdCommands(QString());
    return code;
}
