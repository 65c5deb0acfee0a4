// The server editor end to end: real logins on a real sshd, a real secret store, real widgets.
#include "screens/profile_edit_dialog.h"

#include "await_task.h"
#include "login_helpers.h"
#include "services/ssh_login.h"
#include "services/secure_store.h"
#include "services/settings.h"
#include "services/ssh_connection.h"
#include "sshd_fixture.h"
#include "widgets/choice_chips.h"
#include "widgets/ssh_connect_dialog.h"
#include "util/shell_quote.h"
#include "util/tmux_text.h"
#include "workspace_fixture.h"

#include <QSignalSpy>

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QtTest>

namespace {

// Thirty seconds, the limit for a login to a real sshd and for a remote shell to answer.
constexpr int kLoginWait = 30000;
// A store service of its own for these tests. init clears its profiles key before each test.
const QString kStoreService = QStringLiteral("Kestrune-test-profile-editor");

// Texts of every label the editor shows now.
QStringList shownTexts(const QWidget *dialog)
{
    QStringList texts;
    for (const QLabel *label : dialog->findChildren<QLabel *>())
        if (label->isVisibleTo(dialog))
            texts << label->text();
    return texts;
}

// The whole widget lies within the visible part of the step.
bool shownInFull(const ProfileEditDialog *dialog, const QWidget *widget)
{
    // Returns false when there is no scroll area or the widget is hidden. Otherwise the widget's
    // rectangle, mapped into viewport coordinates, must lie wholly inside the viewport. In a 400
    // px viewport, a widget at y 380 that is 40 px high ends at 420 and fails.
    const QScrollArea *scroll = dialog->findChild<QScrollArea *>();
    if (!scroll || !widget->isVisible())
        return false;
    const QRect inViewport(widget->mapTo(scroll->viewport(), QPoint(0, 0)), widget->size());
    return scroll->viewport()->rect().contains(inViewport);
}

// The ssh master keeps a control socket at this path, and the tests watch it appear and disappear
// as the test connection starts and ends.
bool masterAlive(const QString &controlPath)
{
    return QFileInfo::exists(controlPath);
}

} // namespace

class TestProfileEditDialog : public QObject {
    Q_OBJECT
private slots:
    void init();

    void buildProfile_data();
    void buildProfile();
    void newServerThroughBothSteps();
    void backEndsTheTestConnection();
    void editingKeepsIdAndPassword();
    void failingStoreGivesTheButtonsBack();
    void closingWays();
    void errorBoxIsScrolledIntoView_data();
    void errorBoxIsScrolledIntoView();
    void portThatIsNoPortIsRefused_data();
    void portThatIsNoPortIsRefused();
    void editingALiveServerKeepsItsConnection();
    void newTargetForALiveServerAsksFirst();

private:
    // The editor is a child of `window`, which is how open() finds it. The task resolves true
    // after a save, false after "Annuler", and empty when the editor is dismissed. The QPointer
    // clears itself if the dialog is destroyed.
    struct Session {
        QWidget window;
        QCoro::Task<std::optional<bool>> task;
        QPointer<ProfileEditDialog> dialog;
    };
    // Opens the editor over a shown window.
    std::unique_ptr<Session> open(std::optional<SshProfile> profile, SecureStore *store, AppState *workspace = nullptr);
    // A workspace the server has joined (through its login, as from the connections dialog), with
    // a tab open on its project "demo" whose shell answers.
    struct LiveServer {
        // The workspace owns the connection and the tab. `tab` clears itself when the session
        // object goes away.
        std::unique_ptr<WorkspaceFixture> fixture;
        SshProfile profile;
        QPointer<TmuxSession> tab;
    };
    std::unique_ptr<LiveServer> joinLiveServer(SshdFixture &sshd);
    // Fills step 1 and goes on; true once step 2 shows.
    static bool reachFolderStep(ProfileEditDialog *dialog);
    static void fill(ProfileEditDialog *dialog, const QString &host, int port, const QString &user,
                     const QString &password = QString());

    // Built anew by init before each test.
    std::unique_ptr<SecureStore> _store;
};

// Declares the fixture in the caller's scope and gives each account a private home. If sshd cannot
// start, the test is skipped with the fixture's error.
#define START_SSHD(fixture)                                                                        \
    SshdFixture fixture;                                                                           \
    fixture.usePrivateHomes();                                                                     \
    if (!fixture.start())                                                                          \
        QSKIP(qPrintable("sshd unavailable: " + fixture.error()));

// Tests that touch the secret store run only when KESTRUNE_TEST_ENV is set.
#define NEEDS_KEYRING()                                                                            \
    if (qEnvironmentVariableIsEmpty("KESTRUNE_TEST_ENV"))                                          \
        QSKIP("needs the keyring of scripts/test");

void TestProfileEditDialog::init()
{
    _store = std::make_unique<SecureStore>(kStoreService);
    // The saved server list is cleared only where the keyring is available, so each keyring test
    // starts with no saved servers.
    if (!qEnvironmentVariableIsEmpty("KESTRUNE_TEST_ENV"))
        awaitTask(_store->deleteKey(QStringLiteral("profiles_v2")));
}

std::unique_ptr<TestProfileEditDialog::Session> TestProfileEditDialog::open(std::optional<SshProfile> profile,
                                                                           SecureStore *store, AppState *workspace)
{
    auto session = std::make_unique<Session>();
    session->window.resize(900, 700);
    session->window.show();
    session->task = showProfileEditDialog(&session->window, std::move(profile), store, workspace);
    session->dialog = session->window.findChild<ProfileEditDialog *>();
    return session;
}

void TestProfileEditDialog::fill(ProfileEditDialog *dialog, const QString &host, int port, const QString &user,
                                 const QString &password)
{
    dialog->hostField()->setText(host);
    dialog->portField()->setText(QString::number(port));
    dialog->userField()->setText(user);
    dialog->passwordField()->setText(password);
}

bool TestProfileEditDialog::reachFolderStep(ProfileEditDialog *dialog)
{
    QTest::mouseClick(dialog->nextButton(), Qt::LeftButton);
    // Waits until step 2 shows or the dialog pointer is null. On a timeout, it logs the login
    // dialog's error and its terminal text.
    const bool reached = QTest::qWaitFor([&] { return !dialog || dialog->step() == 2; }, kLoginWait);
    if (!reached)
        if (auto *login = dialog->findChild<SshConnectDialog *>())
            qWarning() << "login:" << login->errorLabel()->text() << terminalText(login->login()->terminal());
    // Succeeds only when step 2 shows and the test connection is connected.
    return reached && dialog
        && dialog->testConnection() && dialog->testConnection()->connected();
}

void TestProfileEditDialog::buildProfile_data()
{
    // The fields go in the order name, host, port, user, root.
    QTest::addColumn<QStringList>("fields"); // name, host, port, user, root
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("root");
    QTest::newRow("every text trimmed")
        << QStringList{" Prod ", " h.example ", " 2222 ", " ana ", " ~/src "} << "Prod" << "h.example" << 2222
        << "ana" << "~/src";
    QTest::newRow("no name: the host names it")
        << QStringList{"  ", "h.example", "22", "ana", "~/p"} << "h.example" << "h.example" << 22 << "ana" << "~/p";
    QTest::newRow("a port that is no integer is 22")
        << QStringList{"n", "h", "22a", "u", "~/p"} << "n" << "h" << 22 << "u" << "~/p";
    // A blank root gives ~/projets, a non-integer port gives 22, and an empty name takes the host.
    QTest::newRow("no root: ~/projets") << QStringList{"n", "h", "22", "u", " "} << "n" << "h" << 22 << "u"
                                        << "~/projets";
}

void TestProfileEditDialog::buildProfile()
{
    QFETCH(QStringList, fields);
    // Built on the stack and never shown. buildProfile reads the fields directly, with no login
    // and no store.
    ProfileEditDialog dialog(std::nullopt, *_store);
    dialog.nameField()->setText(fields[0]);
    dialog.hostField()->setText(fields[1]);
    dialog.portField()->setText(fields[2]);
    dialog.userField()->setText(fields[3]);
    dialog.rootField()->setText(fields[4]);
    const SshProfile profile = dialog.buildProfile();
    QTEST(profile.name, "name");
    QTEST(profile.host, "host");
    QTEST(profile.port, "port");
    QTEST(profile.username, "user");
    QTEST(profile.projectsRoot, "root");
}

void TestProfileEditDialog::newServerThroughBothSteps()
{
    NEEDS_KEYRING();
    START_SSHD(sshd);
    // Password logins need the password account, which the fixture has only when run as root.
    if (!sshd.hasPasswordUser())
        QSKIP("needs root (password account)");
    const QString user = QString::fromLatin1(SshdFixture::kPasswordUser);
    const QString password = QString::fromUtf8(SshdFixture::kPassword);
    // The chips are expected to list these two folders by name, notes before src.
    QDir().mkpath(sshd.remoteHome(user) + "/src");
    QDir().mkpath(sshd.remoteHome(user) + "/notes");

    auto session = open(std::nullopt, _store.get());
    ProfileEditDialog *dialog = session->dialog;
    QVERIFY(dialog);
    QTRY_VERIFY(dialog->isVisible());
    QVERIFY(!dialog->isLoading());
    QVERIFY(shownTexts(dialog).contains("Nouveau serveur"));
    QVERIFY(shownTexts(dialog).contains("Étape 1 / 2 — Connexion"));
    QCOMPARE(dialog->portField()->text(), QStringLiteral("22"));
    QCOMPARE(dialog->backButton()->text(), QStringLiteral("Annuler"));
    QCOMPARE(dialog->nextButton()->text(), QStringLiteral("Suivant"));
    QVERIFY(dialog->width() <= ProfileEditDialog::kWidth);

    // Host and user are required; nothing else happens.
    dialog->hostField()->setText("127.0.0.1");
    QTest::mouseClick(dialog->nextButton(), Qt::LeftButton);
    QVERIFY(dialog->errorBox()->isVisible());
    QCOMPARE(dialog->errorBox()->text(), QStringLiteral("Hôte et utilisateur sont requis."));
    QVERIFY(!dialog->findChild<SshConnectDialog *>());
    // Refused input neither opens a login nor assigns an id.
    QVERIFY(dialog->id().isEmpty());

    // The typed password logs in by itself through the login dialog.
    fill(dialog, "127.0.0.1", sshd.port(), user, password);
    QTest::mouseClick(dialog->nextButton(), Qt::LeftButton);
    // The id is assigned when "Suivant" is clicked, before the login ends, and step 2 keeps the
    // same id.
    const QString id = dialog->id();
    QVERIFY(!id.isEmpty());
    QVERIFY(!dialog->errorBox()->isVisible());
    QTRY_VERIFY(dialog->findChild<SshConnectDialog *>());
    QTRY_VERIFY_WITH_TIMEOUT(dialog->step() == 2, kLoginWait);
    QCOMPARE(dialog->id(), id);
    QVERIFY(shownTexts(dialog).contains("Étape 2 / 2 — Dossier des projets"));
    QVERIFY(shownTexts(dialog).contains("Connexion réussie"));
    QVERIFY(shownTexts(dialog).contains("Dossiers trouvés dans le home\u00A0:"));
    QCOMPARE(dialog->backButton()->text(), QStringLiteral("Retour"));
    QCOMPARE(dialog->nextButton()->text(), QStringLiteral("Enregistrer"));
    // The control path is read now, so the test can check later that saving ends the master.
    const QString controlPath = dialog->testConnection()->controlPath();
    QVERIFY(masterAlive(controlPath));

    // The chips: the home's folders in order; a chip follows the root field.
    QCOMPARE(dialog->chips()->names(), QStringList({"notes", "src"}));
    QCOMPARE(dialog->rootField()->text(), QStringLiteral("~/projets"));
    QCOMPARE(dialog->chips()->selected(), QString());
    QTest::mouseClick(dialog->chips()->chips().at(0), Qt::LeftButton);
    QCOMPARE(dialog->rootField()->text(), QStringLiteral("~/notes"));
    QCOMPARE(dialog->chips()->selected(), QStringLiteral("notes"));
    // Clicking the selected chip again does not unselect it.
    QTest::mouseClick(dialog->chips()->chips().at(0), Qt::LeftButton); // chosen again: still selected
    QCOMPARE(dialog->chips()->selected(), QStringLiteral("notes"));
    dialog->rootField()->setText("/srv/ailleurs");
    QCOMPARE(dialog->chips()->selected(), QString());
    // The match with the chips trims the field, so "  ~/notes " selects notes.
    dialog->rootField()->setText("  ~/notes ");
    QCOMPARE(dialog->chips()->selected(), QStringLiteral("notes"));

    QTest::mouseClick(dialog->nextButton(), Qt::LeftButton);
    QCOMPARE(awaitTask(std::move(session->task)), std::optional<bool>(true));
    // `ssh -O exit` is answered before the master removes its socket and leaves.
    QTRY_VERIFY(!masterAlive(controlPath));
    const QList<SshProfile> saved = awaitTask(_store->loadProfiles());
    QCOMPARE(saved.size(), 1);
    // The field order is id, name, host, port, user, root. The empty name field was saved as the
    // host, and the root was saved trimmed.
    QCOMPARE(saved[0], (SshProfile{id, "127.0.0.1", "127.0.0.1", sshd.port(), user, "~/notes"}));
    QCOMPARE(awaitTask(_store->loadPassword(id)), std::optional<QString>(password));

    // The next login types the saved password by itself.
    std::shared_ptr<SshConnection> next = awaitTask(showSshConnectDialog(&session->window, saved[0], std::nullopt,
                                                                         _store.get()));
    QVERIFY(next && next->connected());
    awaitTask(next->disconnect());
}

void TestProfileEditDialog::backEndsTheTestConnection()
{
    NEEDS_KEYRING();
    START_SSHD(sshd);
    auto session = open(std::nullopt, _store.get());
    ProfileEditDialog *dialog = session->dialog;
    QVERIFY(dialog);
    // The key user logs in by key, so no password is needed.
    fill(dialog, "127.0.0.1", sshd.port(), sshd.keyUser());
    QVERIFY(reachFolderStep(dialog));
    const QString id = dialog->id();
    const QString controlPath = dialog->testConnection()->controlPath();
    QVERIFY(masterAlive(controlPath));
    // An empty home: no caption, no chips.
    QVERIFY(dialog->chips()->names().isEmpty());
    QVERIFY(!shownTexts(dialog).contains("Dossiers trouvés dans le home\u00A0:"));

    QTest::mouseClick(dialog->backButton(), Qt::LeftButton);
    QTRY_COMPARE(dialog->step(), 1);
    // "Retour" drops the test connection, and its master leaves with it.
    QVERIFY(!dialog->testConnection());
    QTRY_VERIFY(!masterAlive(controlPath));
    QCOMPARE(dialog->nextButton()->text(), QStringLiteral("Suivant"));

    // Going on again logs in again, under the same id.
    QVERIFY(reachFolderStep(dialog));
    QCOMPARE(dialog->id(), id);
    // The same control path comes back alive on the second login.
    QVERIFY(masterAlive(controlPath));

    // A click beside the editor dismisses it: no answer, and the test connection ends.
    QVERIFY(dialog->barrier() && dialog->barrier()->isVisible());
    // (5, 5) lies on the barrier beside the editor, not on the editor itself.
    QTest::mouseClick(dialog->barrier(), Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(awaitTask(std::move(session->task)), std::optional<bool>());
    QTRY_VERIFY(!masterAlive(controlPath));
    QVERIFY(awaitTask(_store->loadProfiles()).isEmpty());
}

void TestProfileEditDialog::editingKeepsIdAndPassword()
{
    NEEDS_KEYRING();
    START_SSHD(sshd);
    if (!sshd.hasPasswordUser())
        QSKIP("needs root (password account)");
    const QString password = QString::fromUtf8(SshdFixture::kPassword);
    // A second profile sits before the edited one, so the test can check that the edited one keeps
    // its place in the saved list.
    const SshProfile first{SshProfile::newId(), "Premier", "first.example", 22, "ana", "~/projets"};
    const SshProfile edited{SshProfile::newId(), "Serveur", "127.0.0.1", sshd.port(), SshdFixture::kPasswordUser,
                            "~/code"};
    awaitTask(_store->upsertProfile(first));
    awaitTask(_store->upsertProfile(edited));
    awaitTask(_store->savePassword(edited.id, password));

    auto session = open(edited, _store.get());
    ProfileEditDialog *dialog = session->dialog;
    QVERIFY(dialog);
    // Loading the saved password is asynchronous, and the fields are read only once it ends.
    QTRY_VERIFY(!dialog->isLoading());
    QVERIFY(shownTexts(dialog).contains("Modifier le serveur"));
    QCOMPARE(dialog->nameField()->text(), edited.name);
    QCOMPARE(dialog->hostField()->text(), edited.host);
    QCOMPARE(dialog->portField()->text(), QString::number(sshd.port()));
    QCOMPARE(dialog->userField()->text(), edited.username);
    QCOMPARE(dialog->rootField()->text(), edited.projectsRoot);
    QCOMPARE(dialog->passwordField()->text(), password);

    dialog->nameField()->setText("Renommé");
    QVERIFY(reachFolderStep(dialog));
    QCOMPARE(dialog->id(), edited.id);
    QTest::mouseClick(dialog->nextButton(), Qt::LeftButton);
    QCOMPARE(awaitTask(std::move(session->task)), std::optional<bool>(true));
    SshProfile renamed = edited;
    renamed.name = "Renommé";
    // The edit replaces the profile in place: same id, same position, and the password stays
    // saved.
    QCOMPARE(awaitTask(_store->loadProfiles()), QList<SshProfile>({first, renamed})); // in its place
    QCOMPARE(awaitTask(_store->loadPassword(edited.id)), std::optional<QString>(password));

    // An empty password field: the login types the saved one, then the save forgets it.
    session = open(renamed, _store.get());
    dialog = session->dialog;
    QTRY_VERIFY(!dialog->isLoading());
    dialog->passwordField()->clear();
    QVERIFY(reachFolderStep(dialog));
    QTest::mouseClick(dialog->nextButton(), Qt::LeftButton);
    QCOMPARE(awaitTask(std::move(session->task)), std::optional<bool>(true));
    // Saving with an empty password field removes the saved password. The login before it still
    // used that saved password.
    QCOMPARE(awaitTask(_store->loadPassword(edited.id)), std::optional<QString>());
    QCOMPARE(awaitTask(_store->loadProfiles()), QList<SshProfile>({first, renamed}));
}

void TestProfileEditDialog::failingStoreGivesTheButtonsBack()
{
    NEEDS_KEYRING();
    START_SSHD(sshd);
    // A separate service whose stored list is made unreadable. init does not clear it, so the test
    // deletes its key at the end.
    SecureStore broken(kStoreService + QStringLiteral("-broken"));
    awaitTask(broken.writeKey(QStringLiteral("profiles_v2"), QStringLiteral("{damaged")));
    auto session = open(std::nullopt, &broken);
    ProfileEditDialog *dialog = session->dialog;
    QVERIFY(dialog);
    fill(dialog, "127.0.0.1", sshd.port(), sshd.keyUser());
    QVERIFY(reachFolderStep(dialog));

    QTest::mouseClick(dialog->nextButton(), Qt::LeftButton);
    // A failed save keeps the editor open on step 2, with its buttons enabled and its test
    // connection alive.
    QTRY_VERIFY(dialog->errorBox()->isVisible());
    QCOMPARE(dialog->errorBox()->text(), QStringLiteral("La liste des serveurs enregistrés est illisible."));
    QCOMPARE(dialog->nextButton()->text(), QStringLiteral("Enregistrer"));
    QVERIFY(dialog->nextButton()->isEnabled());
    QVERIFY(dialog->backButton()->isEnabled());
    QVERIFY(dialog->isVisible());
    QVERIFY(dialog->testConnection() && masterAlive(dialog->testConnection()->controlPath()));

    // Once the store reads again, the same step saves.
    awaitTask(broken.deleteKey(QStringLiteral("profiles_v2")));
    QTest::mouseClick(dialog->nextButton(), Qt::LeftButton);
    QCOMPARE(awaitTask(std::move(session->task)), std::optional<bool>(true));
    QCOMPARE(awaitTask(broken.loadProfiles()).size(), 1);
    awaitTask(broken.deleteKey(QStringLiteral("profiles_v2")));
}

void TestProfileEditDialog::closingWays()
{
    NEEDS_KEYRING();
    // "Annuler" answers false.
    auto session = open(std::nullopt, _store.get());
    QVERIFY(session->dialog);
    QTest::mouseClick(session->dialog->backButton(), Qt::LeftButton);
    QCOMPARE(awaitTask(std::move(session->task)), std::optional<bool>(false));

    // While the login dialog is up, a click beside the editor leaves it; once the login is
    // closed, step 1 shows again without a message, and a click beside it dismisses it.
    session = open(std::nullopt, _store.get());
    ProfileEditDialog *dialog = session->dialog;
    // Port 1 refuses at once, so the login fails quickly and offers "Fermer".
    fill(dialog, "127.0.0.1", 1, "personne"); // nothing listens on port 1: the login fails at once
    QTest::mouseClick(dialog->nextButton(), Qt::LeftButton);
    SshConnectDialog *login = nullptr;
    QTRY_VERIFY((login = dialog->findChild<SshConnectDialog *>()) && login->isVisible());
    // This click lands while the login dialog is up, and the editor stays open.
    QTest::mouseClick(dialog->barrier(), Qt::LeftButton, {}, QPoint(5, 5));
    QVERIFY(dialog->isVisible());
    QTRY_COMPARE(login->closeButton()->text(), QStringLiteral("Fermer"));
    QTest::mouseClick(login->closeButton(), Qt::LeftButton);
    QTRY_VERIFY(!dialog->findChild<SshConnectDialog *>());
    // Closing the failed login brings back step 1 with no error shown and "Suivant" usable again.
    QCOMPARE(dialog->step(), 1);
    QVERIFY(!dialog->errorBox()->isVisible());
    QVERIFY(dialog->nextButton()->isEnabled());
    QTest::mouseClick(dialog->barrier(), Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(awaitTask(std::move(session->task)), std::optional<bool>());
    QVERIFY(awaitTask(_store->loadProfiles()).isEmpty());
}

// "Suivant" with a field missing: the message shows at once, without scrolling by hand, whatever
// the editor's height.
void TestProfileEditDialog::errorBoxIsScrolledIntoView_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("user");
    QTest::newRow("no user") << "127.0.0.1" << "";
    QTest::newRow("no host") << "" << "root";
}

void TestProfileEditDialog::errorBoxIsScrolledIntoView()
{
    QFETCH(QString, host);
    QFETCH(QString, user);
    auto session = open(std::nullopt, _store.get());
    ProfileEditDialog *dialog = session->dialog;
    QVERIFY(dialog);
    QTRY_VERIFY(dialog->isVisible());
    dialog->hostField()->setText(host);
    dialog->userField()->setText(user);
    QTest::mouseClick(dialog->nextButton(), Qt::LeftButton);
    QCOMPARE(dialog->errorBox()->text(), QStringLiteral("Hôte et utilisateur sont requis."));
    // Polled, since scrolling to the error box can follow the next layout pass.
    QTRY_VERIFY(shownInFull(dialog, dialog->errorBox()));
    // Closes the editor; its task is left unawaited.
    dialog->reject();
}

void TestProfileEditDialog::portThatIsNoPortIsRefused_data()
{
    QTest::addColumn<QString>("port");
    QTest::newRow("zero") << "0";
    QTest::newRow("past 65535") << "70000";
}

// Saved, such a port would read back as 22, which may be another server: refused before any login.
void TestProfileEditDialog::portThatIsNoPortIsRefused()
{
    QFETCH(QString, port);
    auto session = open(std::nullopt, _store.get());
    ProfileEditDialog *dialog = session->dialog;
    QVERIFY(dialog);
    // Port 22 makes the other fields valid, and the port text is then replaced with the row's
    // value.
    fill(dialog, "127.0.0.1", 22, "ana");
    dialog->portField()->setText(port);
    QTest::mouseClick(dialog->nextButton(), Qt::LeftButton);
    QVERIFY(dialog->errorBox()->isVisible());
    QCOMPARE(dialog->errorBox()->text(), QStringLiteral("Port refusé\u00A0: %1. Un port va de 1 à 65535.").arg(port));
    QVERIFY(!dialog->findChild<SshConnectDialog *>());
    QCOMPARE(dialog->step(), 1);
    dialog->reject();
}

std::unique_ptr<TestProfileEditDialog::LiveServer> TestProfileEditDialog::joinLiveServer(SshdFixture &sshd)
{
    auto live = std::make_unique<LiveServer>();
    // Both folders are made on the server for the key user, and demo is the only project under the
    // root.
    const QString root = makeServerFolder(sshd.dir() + "/projets", sshd.keyUser());
    makeServerFolder(root + "/demo", sshd.keyUser());
    live->profile = SshProfile{SshProfile::newId(), "Atelier", "127.0.0.1", sshd.port(), sshd.keyUser(), root};
    awaitTask(_store->upsertProfile(live->profile));
    // Real tabs, with the test store, so the workspace can read the profile saved just before.
    live->fixture = std::make_unique<WorkspaceFixture>(WorkspaceFixture::Tabs::Real, nullptr, _store.get());
    SshLogin login(live->profile, QString(), _store.get());
    QSignalSpy ok(&login, &SshLogin::succeeded);
    login.start();
    // Returns null when the login fails or the workspace refuses the connection, so each caller's
    // QVERIFY(live) fails.
    if (!ok.wait(kLoginWait))
        return nullptr;
    AppState &state = live->fixture->state();
    if (!awaitTask(state.adoptConnection(login.connection(), live->profile)))
        return nullptr;
    const ConnectionViewPtr view = state.viewById(live->profile.id);
    // Opens the first project found under the root, and the tab it opens becomes the active
    // session.
    awaitTask(state.openProject(view, view->projects().all().first()));
    live->tab = state.activeSession();
    return live;
}

namespace {

// The tab's remote shell answers a line typed now (the arithmetic is the shell's: what was typed
// never holds the answer).
bool shellAnswers(QPointer<TmuxSession> tab, const QString &marker)
{
    if (!tab)
        return false;
    // "\r" acts as Enter. For the marker "KR_AVANT_", the wait looks for "KR_AVANT_42".
    tab->sendBytes(QStringLiteral("echo %1$((40+2))\r").arg(marker).toUtf8());
    // The QPointer is checked again inside the wait, because the tab can be destroyed while the
    // wait runs.
    return QTest::qWaitFor([&] { return tab && terminalText(tab->terminal()).contains(marker + "42"); }, kLoginWait);
}

void endServerSession(const SshdFixture &sshd, const QString &session)
{
    // Kills the tab's tmux session on the server as the key user, with the target shell-quoted, so
    // no session outlives the test.
    onServer(sshd, sshd.keyUser(), QStringLiteral("tmux kill-session -t %1").arg(shellQuote(tmuxSessionTarget(session))));
}

} // namespace

// "Modifier" on a server in the workspace, saved with a new name and password: its connection,
// and the tab riding on it, go on as they were.
void TestProfileEditDialog::editingALiveServerKeepsItsConnection()
{
    NEEDS_KEYRING();
    START_SSHD(sshd);
    const std::unique_ptr<LiveServer> live = joinLiveServer(sshd);
    QVERIFY(live && live->tab);
    AppState &state = live->fixture->state();
    const QString session = live->tab->project().tmux;
    QVERIFY(shellAnswers(live->tab, "KR_AVANT_"));
    // The connection is kept before the edit, so the test can later check that the same object
    // still serves the tab.
    const std::shared_ptr<SshConnection> connection = state.liveConnection(live->profile.id);

    auto editor = open(live->profile, _store.get(), &state);
    ProfileEditDialog *dialog = editor->dialog;
    QVERIFY(dialog);
    QTRY_VERIFY(!dialog->isLoading());
    dialog->nameField()->setText("Atelier renommé");
    dialog->passwordField()->setText("un autre secret");
    QVERIFY(reachFolderStep(dialog));
    // A new name and password do not change host, port or user, so the editor does not ask about
    // the live connection.
    QVERIFY(!dialog->liveConnectionQuestion());
    QTest::mouseClick(dialog->nextButton(), Qt::LeftButton);
    QCOMPARE(awaitTask(std::move(editor->task)), std::optional<bool>(true));
    QCOMPARE(awaitTask(_store->loadProfiles()).first().name, QStringLiteral("Atelier renommé"));

    QVERIFY(awaitTask(connection->isMasterAlive()));
    QVERIFY(shellAnswers(live->tab, "KR_APRES_"));
    QVERIFY(!state.isTabLost(live->tab));
    QVERIFY(connection->connected() && state.isConnectionLive(live->profile.id));
    awaitTask(state.disconnectConnection(live->profile.id));
    // Disconnects and ends the remote session.
    endServerSession(sshd, session);
}

// A new user for a server in the workspace: its connection leads to the old account, so it must
// end, and the editor asks first. "Annuler" leaves everything as it was; "Fermer la connexion"
// takes the server out of the workspace, its tabs kept for its next join, before the new login.
void TestProfileEditDialog::newTargetForALiveServerAsksFirst()
{
    NEEDS_KEYRING();
    START_SSHD(sshd);
    const std::unique_ptr<LiveServer> live = joinLiveServer(sshd);
    QVERIFY(live && live->tab);
    AppState &state = live->fixture->state();
    const QString id = live->profile.id;
    const QString session = live->tab->project().tmux;
    const std::shared_ptr<SshConnection> connection = state.liveConnection(id);

    auto editor = open(live->profile, _store.get(), &state);
    ProfileEditDialog *dialog = editor->dialog;
    QVERIFY(dialog);
    QTRY_VERIFY(!dialog->isLoading());
    dialog->userField()->setText("quelqu-un-d-autre");
    // Clicks "Suivant" and waits, within the default time, for the question about the live
    // connection to show. It returns null if the question does not show.
    const auto question = [&]() -> QDialog * {
        QTest::mouseClick(dialog->nextButton(), Qt::LeftButton);
        QDialog *shown = nullptr;
        const bool up = QTest::qWaitFor([&] { return (shown = dialog->liveConnectionQuestion()) && shown->isVisible(); });
        return up ? shown : nullptr;
    };
    // Finds the button with exactly this text, or returns null.
    const auto button = [](QDialog *on, const QString &text) {
        for (QPushButton *candidate : on->findChildren<QPushButton *>())
            if (candidate->text() == text)
                return candidate;
        return static_cast<QPushButton *>(nullptr);
    };

    QDialog *asked = question();
    QVERIFY(asked);
    QVERIFY(shownTexts(asked).contains(
        QStringLiteral("«\u00A0Atelier\u00A0» est connecté. Changer son hôte, son port ou son utilisateur ferme cette "
                       "connexion\u00A0: ses onglets se ferment et reviendront à sa prochaine connexion, ses sessions "
                       "tmux continuent sur le serveur.")));
    QTest::mouseClick(button(asked, "Annuler"), Qt::LeftButton);
    QTRY_VERIFY(!dialog->liveConnectionQuestion());
    QCOMPARE(dialog->step(), 1);
    QVERIFY(!dialog->findChild<SshConnectDialog *>());
    // After "Annuler" the workspace's connection, its master and its tab are all untouched.
    QVERIFY(state.isConnectionLive(id) && awaitTask(connection->isMasterAlive()));
    QVERIFY(shellAnswers(live->tab, "KR_GARDE_"));

    asked = question();
    QVERIFY(asked);
    QTest::mouseClick(button(asked, "Fermer la connexion"), Qt::LeftButton);
    SshConnectDialog *login = nullptr;
    // Closing the connection comes before the new login, which is why its login dialog is awaited
    // first.
    QTRY_VERIFY_WITH_TIMEOUT((login = dialog->findChild<SshConnectDialog *>()) && login->isVisible(), kLoginWait);
    QVERIFY(!state.isConnectionLive(id));
    QVERIFY(state.sessions().isEmpty());
    // The settings still remember the server's one open tab, to be reopened at its next join.
    QCOMPARE(live->fixture->settings().openTabsFor(id).size(), 1);
    QVERIFY(!awaitTask(connection->isMasterAlive()));
    // The new login targets the new user on the same host.
    QCOMPARE(login->login()->connection()->target(), QStringLiteral("quelqu-un-d-autre@127.0.0.1"));
    // Closes the login first and then the editor, and then kills the remote tmux session.
    login->reject();
    QTRY_VERIFY(!dialog->findChild<SshConnectDialog *>());
    dialog->reject();
    endServerSession(sshd, session);
}

QTEST_MAIN(TestProfileEditDialog)
#include "tst_profile_edit_dialog.moc"
