// The connections dialog's server entries as a user reaches them: "Ajouter un serveur" and
// "Modifier" open the server editor and the list shows what it saved; "Installer ma clé SSH ici"
// installs this computer's key on a live server and says so. Against the real sshd and keyring.

#include "screens/connections_dialog.h"

#include "await_task.h"
#include "menu_helpers.h"
#include "screens/profile_edit_dialog.h"
#include "services/secure_store.h"
#include "sshd_fixture.h"
#include "tmux_fixture.h"
#include "util/detached_task.h"
#include "widgets/toast.h"
#include "workspace_fixture.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest>

namespace {

// Upper bound in milliseconds for the waits that depend on the live sshd, such as logging in,
// saving, joining and the toast, against the 2 s menu wait and the default of waitUntil.
constexpr int kWait = 30000;
// The keyring service every SecureStore of this test uses; init deletes its "profiles_v2" entry so
// each row starts from what it saves itself.
const QString kStoreService = QStringLiteral("Kestrune-test-server-entries");

// Clicks the tile's menu button, then polls up to 2 s until Qt reports an active popup that is a
// QMenu; gives nullptr if none opens, which the callers check with QVERIFY.
QMenu *openMenuOf(ProfileTile *tile)
{
    QTest::mouseClick(tile->menuButton(), Qt::LeftButton);
    QMenu *menu = nullptr;
    waitUntil([&] { return (menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) != nullptr; }, 2000);
    return menu;
}

// Texts in the menu's own order, so a QCOMPARE against a list checks both which entries are
// offered and where they stand.
QStringList labelsOf(const QMenu *menu)
{
    QStringList labels;
    for (const QAction *action : menu->actions())
        labels << action->text();
    return labels;
}

// An unreadable or missing file gives an empty array, so the comparison fails instead of the test
// aborting.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Each slot runs against a fresh TmuxFixture home, WorkspaceFixture and shown window built by
// init; the keyring store alone outlives the rows.
class TestServerEntries : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void editorSavesAndTheListShowsIt_data();
    void editorSavesAndTheListShowsIt();
    void keyInstalledOnALiveServer();

private:
    // "Connexions" as the sidebar opens it, over the test's window.
    ConnectionsDialog *openConnections();
    ProfileTile *tileOf(const QString &id) const;

    // Created once in initTestCase and handed to every row's WorkspaceFixture.
    std::unique_ptr<SecureStore> _store;
    std::unique_ptr<TmuxFixture> _home; // a private HOME for the control sockets
    std::unique_ptr<WorkspaceFixture> _fixture;
    std::unique_ptr<QWidget> _window;
    // A QPointer, so it reads null once the dialog object is deleted and tileOf then finds no
    // tile.
    QPointer<ConnectionsDialog> _dialog;
};

// Declares a local SshdFixture under the given name; an sshd that fails to start skips the row
// rather than failing it. QSKIP returns from the enclosing test function, so use it only at the
// top of a test slot.
#define START_SSHD(fixture)                                                                        \
    SshdFixture fixture;                                                                           \
    fixture.usePrivateHomes();                                                                     \
    if (!fixture.start())                                                                          \
        QSKIP(qPrintable("sshd unavailable: " + fixture.error()));

void TestServerEntries::initTestCase()
{
    // Without this variable the whole class is skipped, since the keyring below is needed.
    if (qEnvironmentVariableIsEmpty("KESTRUNE_TEST_ENV"))
        QSKIP("needs the keyring of scripts/test");
    _store = std::make_unique<SecureStore>(kStoreService);
}

void TestServerEntries::init()
{
    _home = std::make_unique<TmuxFixture>();
    // Cleared before the WorkspaceFixture is built, so the fixture and the dialog see no server
    // left by an earlier row.
    awaitTask(_store->deleteKey(QStringLiteral("profiles_v2")));
    _fixture = std::make_unique<WorkspaceFixture>(WorkspaceFixture::Tabs::Fake, nullptr, _store.get());
    _window = std::make_unique<QWidget>();
    _window->resize(1000, 700);
    _window->show();
}

void TestServerEntries::cleanup()
{
    // The window and the dialogs parented to it go first; then every non-local connection is
    // closed while the fixture still exists, and the private home goes last, after the connections
    // that used it.
    _window.reset();
    for (const ConnectionViewPtr &view : _fixture ? _fixture->state().connections() : QList<ConnectionViewPtr>())
        if (!view->isLocal())
            awaitTask(_fixture->state().disconnectConnection(view->id()));
    _fixture.reset();
    _home.reset();
}

ConnectionsDialog *TestServerEntries::openConnections()
{
    // The dialog's task is started without being awaited; among the window's ConnectionsDialog
    // children the last visible one is kept, so nullptr means none showed.
    startDetached(showConnectionsDialog(_window.get(), _fixture->state()));
    _dialog = nullptr;
    for (ConnectionsDialog *dialog : _window->findChildren<ConnectionsDialog *>())
        if (dialog->isVisible()) // not one closed earlier, still on its way out
            _dialog = dialog;
    return _dialog;
}

ProfileTile *TestServerEntries::tileOf(const QString &id) const
{
    // Returns nullptr when the dialog is gone or shows no tile for that id, so it can sit inside
    // waitUntil conditions.
    for (ProfileTile *tile : _dialog ? _dialog->tiles() : QList<ProfileTile *>())
        if (tile->profile().id == id)
            return tile;
    return nullptr;
}

void TestServerEntries::editorSavesAndTheListShowsIt_data()
{
    QTest::addColumn<bool>("saved"); // a server saved before the dialog opens, edited from its menu
    QTest::newRow("Ajouter un serveur: the new server is listed") << false;
    QTest::newRow("Modifier: the server keeps its place and id, under its new name") << true;
}

void TestServerEntries::editorSavesAndTheListShowsIt()
{
    QFETCH(bool, saved);
    START_SSHD(sshd);
    const SshProfile first{SshProfile::newId(), "Premier", "a.example", 22, "me", "~/projets"};
    const SshProfile edited{SshProfile::newId(), "Ancien nom", "127.0.0.1", sshd.port(), sshd.keyUser(), "~/projets"};
    awaitTask(_store->upsertProfile(first));
    if (saved)
        awaitTask(_store->upsertProfile(edited));
    // Tiles expected before editing: the first server, plus the edited one in the "Modifier" row.
    const int count = saved ? 2 : 1;
    ConnectionsDialog *dialog = openConnections();
    QVERIFY(dialog);
    QVERIFY(waitUntil([&] { return dialog->tiles().size() == count; }));

    if (saved) {
        QMenu *menu = openMenuOf(tileOf(edited.id));
        QVERIFY(menu);
        QCOMPARE(labelsOf(menu), (QStringList{"Modifier", "Supprimer"})); // not live: no key entry
        choose(menu, "Modifier");
    } else {
        QVERIFY(dialog->addButton()->isVisible() && dialog->addButton()->isEnabled());
        QCOMPARE(dialog->addButton()->text(), QStringLiteral("Ajouter un serveur"));
        QTest::mouseClick(dialog->addButton(), Qt::LeftButton);
    }
    QPointer<ProfileEditDialog> editor;
    // Waits until the editor is shown and no longer loading, so its fields hold the profile before
    // they are read or overwritten.
    QVERIFY(waitUntil([&] {
        editor = _window->findChild<ProfileEditDialog *>();
        return editor && editor->isVisible() && !editor->isLoading();
    }));
    // "Ajouter un serveur" opens an empty form; "Modifier" opens one filled from the saved
    // profile.
    QCOMPARE(editor->nameField()->text(), saved ? edited.name : QString());
    editor->nameField()->setText("Atelier");
    editor->hostField()->setText("127.0.0.1");
    editor->portField()->setText(QString::number(sshd.port()));
    editor->userField()->setText(sshd.keyUser());
    QTest::mouseClick(editor->nextButton(), Qt::LeftButton); // the key logs in by itself
    // Step 2 is reached only after the key login on the fixture's sshd succeeds, hence the long
    // wait.
    QVERIFY(waitUntil([&] { return editor && editor->step() == 2; }, kWait));
    const QString id = editor->id();
    // An edit keeps the saved profile's id; an added server gets a new one.
    QCOMPARE(id == edited.id, saved);
    QTest::mouseClick(editor->nextButton(), Qt::LeftButton); // "Enregistrer"
    // Either the editor closed or it was deleted, which the QPointer shows as null.
    QVERIFY(waitUntil([&] { return !editor || !editor->isVisible(); }, kWait));

    // Back in "Connexions", still open, with the list read again.
    QVERIFY(dialog->isVisible());
    // Waits for the list to be read again with the new name under that id.
    QVERIFY(waitUntil([&] { return tileOf(id) && tileOf(id)->profile().name == QLatin1String("Atelier"); }));
    // In both rows the first server stays at index 0 and the added or edited one follows it.
    QCOMPARE(dialog->tiles().size(), 2);
    QCOMPARE(dialog->tiles().at(0)->profile().id, first.id);
    QCOMPARE(dialog->tiles().at(1)->profile().id, id);
    QCOMPARE(_fixture->state().connections().size(), 1); // saved, not joined
    // The dialog grew for the button it offers: both tiles are seen whole.
    QVERIFY(waitUntil([&] {
        // A tile is seen whole when the bounding box of its visible region equals its full rect;
        // any clipping by the dialog's edge makes them differ.
        for (ProfileTile *tile : dialog->tiles())
            if (tile->visibleRegion().boundingRect() != tile->rect())
                return false;
        return true;
    }));
}

void TestServerEntries::keyInstalledOnALiveServer()
{
    START_SSHD(sshd);
    // A fixed public-key line, written as this computer's key and read back from the server's
    // authorized_keys.
    const QByteArray key = "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIKestruneTestKey l'atelier";
    QDir().mkpath(QDir::homePath() + QStringLiteral("/.ssh"));
    QFile pub(QDir::homePath() + QStringLiteral("/.ssh/id_test.pub"));
    // Written with a trailing newline, because the remote file is later compared byte for byte
    // with key plus newline.
    QVERIFY(pub.open(QIODevice::WriteOnly) && pub.write(key + '\n') > 0);
    pub.close();
    const SshProfile profile{SshProfile::newId(), "Atelier", "127.0.0.1", sshd.port(), sshd.keyUser(), "~/projets"};
    awaitTask(_store->upsertProfile(profile));

    // Joined first: the entry belongs to live servers.
    ConnectionsDialog *dialog = openConnections();
    // Waits for layout to give the tile a real width, so the click at its centre lands on it.
    QVERIFY(waitUntil([&] { return tileOf(profile.id) && tileOf(profile.id)->width() > 100; }));
    // Clicking a tile joins the server and accepts the dialog; the spy waits for that.
    QSignalSpy joined(dialog, &QDialog::accepted);
    ProfileTile *tile = tileOf(profile.id);
    QTest::mouseClick(tile, Qt::LeftButton, {}, tile->rect().center());
    QVERIFY(joined.wait(kWait));
    QVERIFY(_fixture->state().isConnectionLive(profile.id));

    // The joined dialog closed on accept, so a second one is opened; openConnections keeps only a
    // visible one.
    dialog = openConnections();
    QVERIFY(dialog);
    QVERIFY(waitUntil([&] { return tileOf(profile.id) && tileOf(profile.id)->showsLive(); }));
    QMenu *menu = openMenuOf(tileOf(profile.id));
    QVERIFY(menu);
    // The key entry appears between "Modifier" and "Supprimer" only for a live server, unlike the
    // non-live menu in the other test.
    QCOMPARE(labelsOf(menu), (QStringList{"Modifier", "Installer ma clé SSH ici", "Supprimer"}));
    choose(menu, "Installer ma clé SSH ici");

    const Toast *toast = Toast::ofWindow(_window.get());
    QVERIFY(waitUntil([&] { return toast->isVisible(); }, kWait));
    QCOMPARE(toast->kind(), Toast::Kind::Info);
    QCOMPARE(toast->text(),
             QStringLiteral("1 clé SSH installée sur le serveur — connexions suivantes sans mot de passe."));
    const QString authorized = sshd.remoteHome(sshd.keyUser()) + QStringLiteral("/.ssh/authorized_keys");
    // Exactly the one key line, which shows it was installed once and nothing else was written.
    QCOMPARE(readFile(authorized), key + '\n');
    // Installing the key reports by toast and leaves "Connexions" open.
    QVERIFY(dialog->isVisible());
}

QTEST_MAIN(TestServerEntries)
#include "tst_server_entries.moc"
