// "Connexions": the saved servers and their state, joining one (against the real sshd), quick
// connect, deletion, and the red messages of its failures.

#include "screens/connections_dialog.h"

#include "await_task.h"
#include "services/secure_store.h"
#include "services/ssh_connection.h"
#include "services/ssh_login.h"
#include "sshd_fixture.h"
#include "tmux_fixture.h"
#include "util/detached_task.h"
#include "widgets/ssh_connect_dialog.h"
#include "widgets/toast.h"
#include "menu_helpers.h"
#include "workspace_fixture.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>
#include <QWidget>
#include <QtTest>

#include <limits>

namespace {

// Wait in milliseconds for steps that go through the real sshd.
constexpr int kWait = 30000;
// A keyring service used only by these tests, so wiping its profile list leaves other entries
// alone.
const QString kStoreService = QStringLiteral("Kestrune-test-connections");
// The message expected when the stored server list cannot be read.
const QString kUnreadableList = QStringLiteral("La liste des serveurs enregistrés est illisible.");

// Waits up to 2000 ms for an active popup and returns it, or null on timeout, which callers check
// with QVERIFY.
QMenu *openMenu()
{
    QMenu *menu = nullptr;
    waitUntil([&] { return (menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) != nullptr; }, 2000);
    return menu;
}

// The login dialog shown over the connections dialog, if any.
SshConnectDialog *shownLogin(const QWidget *parent)
{
    for (SshConnectDialog *login : parent->findChildren<SshConnectDialog *>())
        if (login->isVisible())
            return login;
    return nullptr;
}

} // namespace

class TestConnectionsDialog : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void emptyListStillOffersQuickConnect();
    void tilesShowEachServerAndItsState();
    void clickOnLiveServerClosesWithoutLogin();
    void unparsableCommandIsRefused();
    void quickConnectSavesNothingUntilLoggedIn();
    void quickConnectRefusesWhatIsNoPort_data();
    void quickConnectRefusesWhatIsNoPort();
    void quickConnectJoinsServer();
    void quickConnectToASavedServerJoinsIt();
    void joiningThenFailingThenJoining();
    void deleteAsksFirst();
    void failingSecretStoreIsShown();
    void closedDuringLoginJoinsNothing();

private:
    // The dialog, shown over the test's window.
    ConnectionsDialog *openDialog();
    // The red message at the bottom of the window, when one is shown.
    QString failureShown() const;
    SshProfile saveProfile(const QString &name, const QString &host, int port, const QString &user);
    void clickTile(const QString &profileId);

    // For the whole run: a keyring request still under way when a test ends must find it.
    std::unique_ptr<SecureStore> _store;
    std::unique_ptr<WorkspaceFixture> _fixture;
    std::unique_ptr<TmuxFixture> _home; // a private HOME for the control sockets
    std::unique_ptr<QWidget> _window;
    QPointer<ConnectionsDialog> _dialog;
};

void TestConnectionsDialog::initTestCase()
{
    // Without this variable the whole case is skipped, before any store is created.
    if (qEnvironmentVariableIsEmpty("KESTRUNE_TEST_ENV"))
        QSKIP("needs the keyring of scripts/test");
    _store = std::make_unique<SecureStore>(kStoreService);
}

void TestConnectionsDialog::init()
{
    // The private HOME is set up before the workspace fixture, which uses it for its control
    // sockets.
    _home = std::make_unique<TmuxFixture>();
    // The saved list is wiped so every test starts with no servers; awaitTask blocks until the
    // keyring has answered.
    awaitTask(_store->deleteKey(QStringLiteral("profiles_v2")));
    // Fake tabs, and the run-wide store, so the dialog and the tests read the same saved profiles.
    _fixture = std::make_unique<WorkspaceFixture>(WorkspaceFixture::Tabs::Fake, nullptr, _store.get());
    _window = std::make_unique<QWidget>();
    _window->resize(1000, 700);
    _window->show();
}

void TestConnectionsDialog::cleanup()
{
    _window.reset(); // the dialog with it
    // Every remote connection is closed so no session outlives its test; the ternary guards a
    // fixture that was never created.
    for (const ConnectionViewPtr &view : _fixture ? _fixture->state().connections() : QList<ConnectionViewPtr>())
        if (!view->isLocal())
            awaitTask(_fixture->state().disconnectConnection(view->id()));
    // Torn down in reverse order of creation, the private HOME last.
    _fixture.reset();
    _home.reset();
}

ConnectionsDialog *TestConnectionsDialog::openDialog()
{
    // _dialog is a QPointer, so it becomes null when the window that parents the dialog is
    // destroyed.
    _dialog = new ConnectionsDialog(_window.get(), _fixture->state());
    // open() shows the dialog window-modal and returns at once, so the test keeps driving it.
    _dialog->open();
    return _dialog;
}

QString TestConnectionsDialog::failureShown() const
{
    // Only a visible toast of the Failure kind counts; any other state gives an empty string.
    const Toast *toast = Toast::ofWindow(_window.get());
    return toast->isVisible() && toast->kind() == Toast::Kind::Failure ? toast->text() : QString();
}

SshProfile TestConnectionsDialog::saveProfile(const QString &name, const QString &host, int port, const QString &user)
{
    // A fresh id for each profile, with "~/projets" as its remote directory.
    SshProfile profile{SshProfile::newId(), name, host, port, user, QStringLiteral("~/projets")};
    awaitTask(_store->upsertProfile(profile));
    return profile;
}

void TestConnectionsDialog::clickTile(const QString &profileId)
{
    for (ProfileTile *tile : _dialog->tiles())
        if (tile->profile().id == profileId) {
            // Laid out first: a click where the tile is not yet would land on the barrier.
            QVERIFY(waitUntil([&] { return tile->isVisible() && tile->width() > 100; }));
            QTest::mouseClick(tile, Qt::LeftButton, {}, QPoint(tile->width() / 2, tile->height() / 2));
            return;
        }
    // Reached only when no tile carries that id.
    QFAIL("no tile for that server");
}

void TestConnectionsDialog::emptyListStillOffersQuickConnect()
{
    ConnectionsDialog *dialog = openDialog();
    // The empty-state text appears once the empty list has loaded.
    QVERIFY(waitUntil([&] { return dialog->emptyText()->isVisible(); }));
    QCOMPARE(dialog->emptyText()->text(),
             QStringLiteral("Aucun serveur enregistré. Ajoutez-en un, ou collez une commande ssh ci-dessous."));
    QVERIFY(dialog->tiles().isEmpty());
    QVERIFY(dialog->quickField()->isVisible() && dialog->connectButton()->isEnabled());
    QCOMPARE(dialog->quickField()->placeholderText(), QStringLiteral("Coller une commande ssh…"));
    // No server editor connected to this dialog: its button is not offered.
    QVERIFY(!dialog->addButton()->isVisible());
    // A click inside, on nothing that takes it, leaves the dialog open; the barrier's closes it.
    QTest::mouseClick(dialog->emptyText(), Qt::LeftButton);
    QVERIFY(dialog->isVisible());
    auto *close = dialog->findChild<QToolButton *>("dialogClose");
    QCOMPARE(close->toolTip(), QStringLiteral("Fermer"));
    QTest::mouseClick(close, Qt::LeftButton);
    QVERIFY(!dialog->isVisible());
}

void TestConnectionsDialog::tilesShowEachServerAndItsState()
{
    // The second profile has an empty user, which shows as a leading "@" in its subtitle.
    const SshProfile named = saveProfile("Atelier", "a.example", 2222, "me");
    const SshProfile anonymous = saveProfile("Sans nom", "b.example", 22, "");
    // Only the first server is joined, so only its tile shows the live state.
    _fixture->addServer(named.id, "~/projets"); // live
    ConnectionsDialog *dialog = openDialog();
    QVERIFY(waitUntil([&] { return dialog->tiles().size() == 2; }));
    QVERIFY(!dialog->emptyText()->isVisible());
    const ProfileTile *first = dialog->tiles().at(0);
    const ProfileTile *second = dialog->tiles().at(1);
    QCOMPARE(first->profile().id, named.id);
    QCOMPARE(first->subtitle(), QStringLiteral("me@a.example:2222"));
    QCOMPARE(second->subtitle(), QStringLiteral("@b.example:22"));
    QVERIFY(first->showsLive() && !second->showsLive());
    QVERIFY(first->menuButton() && second->menuButton());
    // With neither installKey nor editProfile set, delete is the only menu value.
    QCOMPARE(dialog->menuValuesFor(named), QStringList{"delete"});

    // The key installation is offered for live servers only; the editor's entries when it exists.
    dialog->installKey = [](SshProfile) -> QCoro::Task<> { co_return; };
    dialog->editProfile = [](QWidget *, std::optional<SshProfile>) -> QCoro::Task<bool> { co_return false; };
    QCOMPARE(dialog->menuValuesFor(named), (QStringList{"edit", "installkey", "delete"}));
    // A server that is not live gets no key installation even when the hook exists.
    QCOMPARE(dialog->menuValuesFor(anonymous), (QStringList{"edit", "delete"}));

    QTest::mouseClick(dialog->tiles().at(1)->menuButton(), Qt::LeftButton);
    QMenu *menu = openMenu();
    QVERIFY(menu);
    QStringList labels;
    for (const QAction *action : menu->actions())
        labels << action->text();
    // The menu shows the French labels of edit and delete, in the same order as the values.
    QCOMPARE(labels, (QStringList{"Modifier", "Supprimer"}));
    menu->close();
}

void TestConnectionsDialog::clickOnLiveServerClosesWithoutLogin()
{
    const SshProfile profile = saveProfile("Atelier", "a.example", 22, "me");
    _fixture->addServer(profile.id, "~/projets");
    ConnectionsDialog *dialog = openDialog();
    QVERIFY(waitUntil([&] { return dialog->tiles().size() == 1; }));
    clickTile(profile.id);
    // Clicking a server that is already live accepts the dialog at once, with no login dialog.
    QVERIFY(!dialog->isVisible());
    QCOMPARE(dialog->result(), int(QDialog::Accepted));
    QVERIFY(!shownLogin(dialog));
}

void TestConnectionsDialog::unparsableCommandIsRefused()
{
    ConnectionsDialog *dialog = openDialog();
    // A port with no host cannot be parsed: it is refused with an example, the field keeps its
    // text and nothing is saved.
    QTest::keyClicks(dialog->quickField(), "ssh -p 22");
    QTest::keyClick(dialog->quickField(), Qt::Key_Return);
    QCOMPARE(failureShown(), QStringLiteral("Commande ssh non reconnue. Exemple\u00A0: ssh -p 22 user@hote"));
    QCOMPARE(dialog->quickField()->text(), QStringLiteral("ssh -p 22"));
    QVERIFY(awaitTask(_store->loadProfiles()).isEmpty());
}

// A pasted server that never let the user in leaves no tile behind, however often it is tried;
// the field keeps the command to be corrected.
void TestConnectionsDialog::quickConnectSavesNothingUntilLoggedIn()
{
    ConnectionsDialog *dialog = openDialog();
    // Run twice so a second try of the same command also leaves nothing saved.
    for (int i = 0; i < 2; ++i) {
        QTest::keyClicks(dialog->quickField(), "ssh -p 2200 moi@127.0.0.1");
        QTest::mouseClick(dialog->connectButton(), Qt::LeftButton);
        SshConnectDialog *login = nullptr;
        QVERIFY(waitUntil([&] { return (login = shownLogin(dialog)) != nullptr; }));
        // The login dialog carries the port parsed from the command.
        QCOMPARE(login->login()->connection()->profile().port, 2200);
        login->reject();
        QVERIFY(waitUntil([&] { return !shownLogin(dialog); }));
        QCOMPARE(dialog->quickField()->text(), QStringLiteral("ssh -p 2200 moi@127.0.0.1"));
        dialog->quickField()->clear();
    }
    QVERIFY(awaitTask(_store->loadProfiles()).isEmpty());
    QVERIFY(dialog->tiles().isEmpty());
    QVERIFY(dialog->isVisible());
    // Only the one connection the workspace already had remains; the rejected logins added none.
    QCOMPARE(_fixture->state().connections().size(), 1);
}

void TestConnectionsDialog::quickConnectRefusesWhatIsNoPort_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("port");
    QTest::newRow("zero") << "ssh -p 0 moi@127.0.0.1" << 0;
    QTest::newRow("negative") << "ssh -p -5 moi@127.0.0.1" << -5;
    QTest::newRow("past 65535") << "ssh -p 70000 moi@127.0.0.1" << 70000;
    // The hexadecimal value glued to -p is 0x10000, that is 65536, one past 65535.
    QTest::newRow("glued, in hexadecimal, one past the last") << "ssh -p0x10000 moi@127.0.0.1" << 65536;
    // A value too large for an int is reported as the int maximum.
    QTest::newRow("past any integer") << "ssh -p 99999999999 moi@127.0.0.1" << std::numeric_limits<int>::max();
}

// Refused before any login or save: stored, such a port would read back as 22, maybe another server.
void TestConnectionsDialog::quickConnectRefusesWhatIsNoPort()
{
    QFETCH(QString, command);
    QFETCH(int, port);
    ConnectionsDialog *dialog = openDialog();
    QTest::keyClicks(dialog->quickField(), command);
    QTest::keyClick(dialog->quickField(), Qt::Key_Return);
    // The message quotes the port as parsed, so 0x10000 is shown as 65536.
    QCOMPARE(failureShown(), QStringLiteral("Port refusé\u00A0: %1. Un port va de 1 à 65535.").arg(port));
    QVERIFY(!shownLogin(dialog));
    QCOMPARE(dialog->quickField()->text(), command);
    QVERIFY(awaitTask(_store->loadProfiles()).isEmpty());
}

void TestConnectionsDialog::quickConnectJoinsServer()
{
    SshdFixture sshd;
    if (!sshd.start())
        QSKIP(qPrintable("sshd unavailable: " + sshd.error()));
    ConnectionsDialog *dialog = openDialog();
    QSignalSpy accepted(dialog, &QDialog::accepted);
    // The fixture's key user logs in without a password, so Return alone should lead to a joined
    // server.
    QTest::keyClicks(dialog->quickField(), QStringLiteral("ssh -p %1 %2@127.0.0.1").arg(sshd.port()).arg(sshd.keyUser()));
    QTest::keyClick(dialog->quickField(), Qt::Key_Return);
    // The key lets the login through by itself; the server joins and the dialog closes.
    QVERIFY(accepted.wait(kWait));
    // Two connections: the one the workspace already had and the server just joined.
    QCOMPARE(_fixture->state().connections().size(), 2);
    QCOMPARE(_fixture->state().connections().last()->profile()->host, QStringLiteral("127.0.0.1"));
    QVERIFY(failureShown().isEmpty());
    // Saved once it let the user in, under the id it joined with.
    const QList<SshProfile> saved = awaitTask(_store->loadProfiles());
    QCOMPARE(saved.size(), 1);
    QCOMPARE(saved.first().id, _fixture->state().connections().last()->id());
    QCOMPARE(saved.first().port, sshd.port());
}

// The same server pasted again joins under its saved profile (its name, password and tabs), and
// no second tile appears.
void TestConnectionsDialog::quickConnectToASavedServerJoinsIt()
{
    SshdFixture sshd;
    if (!sshd.start())
        QSKIP(qPrintable("sshd unavailable: " + sshd.error()));
    const SshProfile profile = saveProfile("Atelier", "127.0.0.1", sshd.port(), sshd.keyUser());
    ConnectionsDialog *dialog = openDialog();
    QVERIFY(waitUntil([&] { return dialog->tiles().size() == 1; }));
    QSignalSpy accepted(dialog, &QDialog::accepted);
    // Host before -p this time: the option order of the pasted command does not matter.
    QTest::keyClicks(dialog->quickField(), QStringLiteral("ssh %1@127.0.0.1 -p %2").arg(sshd.keyUser()).arg(sshd.port()));
    QTest::keyClick(dialog->quickField(), Qt::Key_Return);
    QVERIFY(accepted.wait(kWait));
    QCOMPARE(_fixture->state().connections().size(), 2);
    QCOMPARE(_fixture->state().connections().last()->id(), profile.id);
    // The saved list is still exactly that profile, with no second entry for the pasted command.
    QCOMPARE(awaitTask(_store->loadProfiles()), QList<SshProfile>{profile});
}

void TestConnectionsDialog::joiningThenFailingThenJoining()
{
    SshdFixture sshd;
    // The command gate is enabled before start, so the test can later hold or refuse given
    // commands.
    sshd.enableCommandGate();
    if (!sshd.start())
        QSKIP(qPrintable("sshd unavailable: " + sshd.error()));
    const SshProfile profile = saveProfile("Atelier", "127.0.0.1", sshd.port(), sshd.keyUser());
    ConnectionsDialog *dialog = openDialog();
    QVERIFY(waitUntil([&] { return dialog->tiles().size() == 1; }));

    sshd.holdCommands("ls -1 -L -p"); // the projects listing waits
    clickTile(profile.id);
    // Polls until the dialog reports this profile as the one it is connecting.
    QVERIFY(waitUntil([&] { return dialog->connectingId() == profile.id; }, kWait));
    QVERIFY(dialog->tiles().first()->showsProgress());
    QVERIFY(!dialog->tiles().first()->menuButton());
    // While connecting, the tile shows progress without its menu, and connect and add are
    // disabled.
    QVERIFY(!dialog->connectButton()->isEnabled() && !dialog->addButton()->isEnabled());
    // Further clicks and Enter do nothing meanwhile.
    clickTile(profile.id);
    QTest::keyClicks(dialog->quickField(), "ssh moi@ailleurs");
    QTest::keyClick(dialog->quickField(), Qt::Key_Return);
    QVERIFY(!shownLogin(dialog));
    // Still one saved profile: the second command did not add or save anything.
    QCOMPARE(awaitTask(_store->loadProfiles()).size(), 1);

    // Refusal is set before the hold is lifted; the failure below quotes the test server's refusal
    // message.
    sshd.refuseCommands("ls -1 -L -p");
    sshd.holdCommands(QString());
    QVERIFY(waitUntil([&] { return !dialog->connectingId(); }, kWait));
    QCOMPARE(failureShown(), QStringLiteral("Échec\u00A0: Commande refusée par le serveur de test."));
    QVERIFY(dialog->isVisible());
    QVERIFY(dialog->tiles().first()->menuButton() && !dialog->tiles().first()->showsLive());
    QVERIFY(dialog->connectButton()->isEnabled());
    // The failed join leaves only the connection the workspace already had.
    QCOMPARE(_fixture->state().connections().size(), 1);

    // Usable again: the next try joins.
    sshd.refuseCommands(QString());
    dialog->quickField()->clear();
    // The spy exists before the click, so an accept that comes quickly is still counted.
    QSignalSpy accepted(dialog, &QDialog::accepted);
    clickTile(profile.id);
    QVERIFY(accepted.wait(kWait));
    QCOMPARE(_fixture->state().connections().size(), 2);
}

void TestConnectionsDialog::deleteAsksFirst()
{
    const SshProfile profile = saveProfile("Atelier", "a.example", 22, "me");
    // A password is stored too, so the deletion can be shown to erase the credentials along with
    // the profile.
    awaitTask(_store->savePassword(profile.id, "secret"));
    ConnectionsDialog *dialog = openDialog();
    QVERIFY(waitUntil([&] { return dialog->tiles().size() == 1; }));

    // Cancel first, then confirm, each through the menu and the confirmation dialog.
    for (const bool confirm : {false, true}) {
        QTest::mouseClick(dialog->tiles().first()->menuButton(), Qt::LeftButton);
        QMenu *menu = openMenu();
        QVERIFY(menu);
        choose(menu, "Supprimer");
        QDialog *question = nullptr;
        QVERIFY(waitUntil([&] {
            // The question is a child of the test's window, found by its object name.
            question = _window->findChild<QDialog *>("deleteServerDialog");
            return question && question->isVisible();
        }));
        QCOMPARE(question->windowTitle(), QStringLiteral("Supprimer le serveur\u202F?"));
        QStringList texts;
        for (const QLabel *label : question->findChildren<QLabel *>())
            texts << label->text();
        QVERIFY(texts.contains("«\u00A0Atelier\u00A0» et ses identifiants seront effacés de cet ordinateur."));
        auto *buttons = question->findChild<QDialogButtonBox *>();
        for (QAbstractButton *button : buttons->buttons())
            if (button->text() == (confirm ? "Supprimer" : "Annuler"))
                button->click();
        // After Annuler, the profile and its tile are still there.
        if (!confirm) {
            QCOMPARE(awaitTask(_store->loadProfiles()).size(), 1);
            QCOMPARE(dialog->tiles().size(), 1);
        }
    }
    QVERIFY(waitUntil([&] { return dialog->tiles().isEmpty() && dialog->emptyText()->isVisible(); }));
    QVERIFY(awaitTask(_store->loadProfiles()).isEmpty());
    // Confirmed deletion also removes the stored password.
    QVERIFY(!awaitTask(_store->loadPassword(profile.id)));
}

void TestConnectionsDialog::failingSecretStoreIsShown()
{
    // Writes a value that is not a profile list under the key, so loading the list fails.
    awaitTask(_store->writeKey(QStringLiteral("profiles_v2"), QStringLiteral("pas une liste")));
    ConnectionsDialog *dialog = openDialog();
    QVERIFY(waitUntil([&] { return failureShown() == QStringLiteral("Échec\u00A0: ") + kUnreadableList; }));

    // Hidden so that the next wait only succeeds on a failure shown again by the quick connect.
    Toast::ofWindow(_window.get())->hide();
    QTest::keyClicks(dialog->quickField(), "ssh me@a.example");
    QTest::keyClick(dialog->quickField(), Qt::Key_Return);
    // Quick connect runs into the same unreadable list and shows the same failure without opening
    // a login.
    QVERIFY(waitUntil([&] { return failureShown() == QStringLiteral("Échec\u00A0: ") + kUnreadableList; }));
    QVERIFY(!shownLogin(dialog));
    QCOMPARE(dialog->quickField()->text(), QStringLiteral("ssh me@a.example"));
}

void TestConnectionsDialog::closedDuringLoginJoinsNothing()
{
    SshdFixture sshd;
    if (!sshd.start())
        QSKIP(qPrintable("sshd unavailable: " + sshd.error()));
    ConnectionsDialog *dialog = openDialog();
    QTest::keyClicks(dialog->quickField(), QStringLiteral("ssh -p %1 %2@127.0.0.1").arg(sshd.port()).arg(sshd.keyUser()));
    QTest::keyClick(dialog->quickField(), Qt::Key_Return);
    QVERIFY(waitUntil([&] { return shownLogin(dialog) != nullptr; }));
    // Destroys the window, the connections dialog and the login dialog with it, in the middle of
    // the login.
    _window.reset(); // the window went, and the dialogs over it
    // One second for any work still under way; it must not add a connection.
    QTest::qWait(1000);
    QCOMPARE(_fixture->state().connections().size(), 1);
}

QTEST_MAIN(TestConnectionsDialog)
#include "tst_connections_dialog.moc"
