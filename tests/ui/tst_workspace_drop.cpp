// Files and folders dropped onto the terminal area, a clipboard image pasted, the compose
// bar's attach, the bars under the terminal and the quick commands panel, through the real
// workspace screen on fake tabs and real folders.
#include "screens/workspace_screen.h"

#include "fake_tmux_session.h"
#include "recording_runner.h"
#include "services/settings.h"
#include "services/ssh_connection.h"
#include "sshd_fixture.h"
#include "widgets/app_menu_bar.h"
#include "widgets/command_sidebar.h"
#include "widgets/compose_bar.h"
#include "widgets/desktop_integration.h"
#include "widgets/drop_overlay.h"
#include "widgets/key_bar.h"
#include "widgets/toast.h"
#include "workspace_fixture.h"
#include "test_files.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QImage>
#include <QMainWindow>
#include <QMimeData>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QToolButton>
#include <QUrl>
#include <QtTest>

namespace {

// A window with the menu bar around the workspace screen, fake tabs, real project folders and a
// folder of files to drop.
struct Workspace {
    RecordingRunner shell; // the folders' session listings: none, so a folder opens at once
    WorkspaceFixture fixture{WorkspaceFixture::Tabs::Fake, &shell};
    Settings *settings = &fixture.settings();
    AppState *state = &fixture.state();
    QTemporaryDir files;
    QString projects = fixture.dir() + "/projets";
    QMainWindow window;
    AppMenuBar *menu = nullptr;
    WorkspaceScreen *screen = nullptr;
    DesktopIntegration desktop;

    Workspace()
    {
        QDir().mkpath(projects);
        menu = new AppMenuBar(&window, *state, *settings);
        screen = new WorkspaceScreen(*state, *settings, WorkspaceScreen::Options{false});
        screen->paneFactory = [](TmuxSession *) { return new QWidget; };
        window.setCentralWidget(screen);
        window.resize(1000, 640);
        window.show();
        QApplication::setActiveWindow(&window);
        QVERIFY(QTest::qWaitForWindowActive(&window));
        state->setTerminalIntegration(&desktop);
    }
    QString project(const QString &name)
    {
        QDir().mkpath(projects + "/" + name);
        return projects + "/" + name;
    }
    void open(const QString &path) { QCoro::waitFor(screen->openProject(state->localView(), projectForPath(path))); }
    QString file(const QString &name, const QByteArray &bytes = "contenu")
    {
        writeFile(files.filePath(name), bytes);
        return files.filePath(name);
    }
    FakeTmuxSession *tab(int index) const { return fixture.fakeTab(index); }
    // The fixture's server, "Atelier", in the workspace over a master of its own (no login dialog).
    std::shared_ptr<SshConnection> joinServer(const SshdFixture &sshd)
    {
        const SshProfile profile{SshProfile::newId(), "Atelier", "127.0.0.1", sshd.port(), sshd.keyUser(), "~/projets"};
        auto connection = std::make_shared<SshConnection>(profile);
        connection->prepareControlPath();
        connection->markConnected(QCoro::waitFor(connection->runCommand("echo \"$HOME\"")));
        state->addConnection(ConnectionView::remote(connection));
        return connection;
    }

    // Real drag events, as the window system delivers them to the terminal area.
    void dragEnter(const QStringList &paths)
    {
        QMimeData data;
        data.setUrls(urls(paths));
        QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(screen->terminalArea(), &enter);
    }
    void drop(const QStringList &paths)
    {
        dragEnter(paths);
        QMimeData data;
        data.setUrls(urls(paths));
        QDropEvent drop(QPointF(50, 50), Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(screen->terminalArea(), &drop);
    }
    static QList<QUrl> urls(const QStringList &paths)
    {
        QList<QUrl> list;
        for (const QString &path : paths)
            list << QUrl::fromLocalFile(path);
        return list;
    }
    QString toast() const { return screen->toast()->isVisible() ? screen->toast()->text() : QString(); }
};

QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

} // namespace

class TestWorkspaceDrop : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void overlayFollowsTheDrag();
    void twoFilesOntoALocalTab();
    void folderAndFileWithNoTab();
    void filesWithNoTab();
    void rootFolderOpensNothing();
    void refusedNameGoesOnWithTheOthers();
    void serverNotConnectedSaysWhy();
    void filesGoToTheTabTheyWereDroppedOn();
    void connectionLostDuringADropSaysHowFar();
    void pastedImage();
    void failedImagePasteSaysSo_data();
    void failedImagePasteSaysSo();
    void menuPasteWithTheComposeFieldFocused();
    void barsFollowTheActiveTab();
    void attachThroughTheComposeBar();
    void commandPanelFollowsTheSwitch();

private:
    QTemporaryDir _tmp;
};

void TestWorkspaceDrop::initTestCase()
{
    // The pasted image's private folder goes here, where the test can see what is left.
    qputenv("TMPDIR", _tmp.path().toUtf8());
}

void TestWorkspaceDrop::overlayFollowsTheDrag()
{
    Workspace w;
    QVERIFY(!w.screen->dropOverlay()->isVisible());
    w.dragEnter({w.file("a.txt")});
    QVERIFY(w.screen->dropOverlay()->isVisible());
    QCOMPARE(w.screen->dropOverlay()->geometry(), w.screen->terminalArea()->rect());
    QDragLeaveEvent leave;
    QApplication::sendEvent(w.screen->terminalArea(), &leave);
    QVERIFY(!w.screen->dropOverlay()->isVisible());
    QCOMPARE(DropOverlay::text(), QString("Déposez un dossier pour l'ouvrir, ou des fichiers pour les joindre"));
}

void TestWorkspaceDrop::twoFilesOntoALocalTab()
{
    Workspace w;
    const QString project = w.project("demo");
    w.open(project);
    QDir().mkpath(project + "/Upload");
    writeFile(project + "/Upload/a.txt", "older");
    w.drop({w.file("a.txt", "nouveau a"), w.file("b c.pdf", "nouveau b")});
    QVERIFY(!w.screen->dropOverlay()->isVisible());
    QTRY_COMPARE(w.tab(0)->sent, QByteArray("Upload/a.txt Upload/b c.pdf "));
    QCOMPARE(w.toast(), QString("2 fichier(s) ajouté(s) à Upload/"));
    QCOMPARE(readFile(project + "/Upload/a.txt"), QByteArray("nouveau a")); // replaced
    QCOMPARE(readFile(project + "/Upload/b c.pdf"), QByteArray("nouveau b"));
    QCOMPARE(filesIn(project + "/Upload"), QStringList({"a.txt", "b c.pdf"}));
}

void TestWorkspaceDrop::folderAndFileWithNoTab()
{
    Workspace w;
    const QString folder = w.project("nouveau");
    // The file comes first in the drop; the folder still opens first and receives it.
    w.drop({w.file("notes.md"), folder + "/"});
    QTRY_COMPARE(w.state->sessions().size(), 1);
    QCOMPARE(w.state->activeSession()->project(), projectForPath(folder));
    QTRY_COMPARE(w.tab(0)->sent, QByteArray("Upload/notes.md "));
    QCOMPARE(readFile(folder + "/Upload/notes.md"), QByteArray("contenu"));

    // Dropped again, the folder's tab is selected, not opened twice.
    w.open(w.project("autre"));
    w.drop({folder});
    QTRY_COMPARE(w.state->activeIndex(), 0);
    QCOMPARE(w.state->sessions().size(), 2);
}

void TestWorkspaceDrop::filesWithNoTab()
{
    Workspace w;
    w.drop({w.file("a.txt"), w.file("b.txt")});
    QTRY_COMPARE(w.toast(), QString("Ouvrez un projet avant de déposer des fichiers."));
    QVERIFY(w.state->sessions().isEmpty());
    QVERIFY(!QFileInfo::exists(w.projects + "/Upload"));
}

void TestWorkspaceDrop::rootFolderOpensNothing()
{
    Workspace w;
    w.drop({"/"});
    QTest::qWait(50);
    QVERIFY(w.state->sessions().isEmpty());
    QCOMPARE(w.toast(), QString());
}

void TestWorkspaceDrop::refusedNameGoesOnWithTheOthers()
{
    Workspace w;
    const QString project = w.project("demo");
    w.open(project);
    const QString bad = w.file("a\nrm -rf ~.txt");
    w.drop({bad});
    QTRY_COMPARE(w.toast(), QString("Échec\u00A0: a␊rm -rf ~.txt"));
    QVERIFY(w.tab(0)->sent.isEmpty());

    w.drop({bad, w.file("bon.txt")});
    QTRY_COMPARE(w.tab(0)->sent, QByteArray("Upload/bon.txt "));
    QCOMPARE(w.toast(), QString("1 fichier(s) ajouté(s) à Upload/"));
    QCOMPARE(filesIn(project + "/Upload"), QStringList{"bon.txt"});
}

void TestWorkspaceDrop::serverNotConnectedSaysWhy()
{
    Workspace w;
    ConnectionViewPtr server = w.fixture.addServer("srv", "/srv/projets");
    QCoro::waitFor(w.screen->openProject(server, projectForPath("/srv/projets/x")));
    w.drop({w.file("a.txt"), w.file("b.txt")});
    QTRY_COMPARE(w.toast(), QString("Connexion à «\u00A0srv\u00A0» perdue\u00A0: rien n'a été envoyé."));
    QVERIFY(w.tab(0)->sent.isEmpty());
}

// The first file takes its time on its way to the server; the user goes to another tab meanwhile.
// Every file still lands in the project of the tab they were dropped on, whose terminal gets
// their paths.
void TestWorkspaceDrop::filesGoToTheTabTheyWereDroppedOn()
{
    SshdFixture sshd;
    sshd.enableCommandGate();
    if (!sshd.start())
        QSKIP(qPrintable("sshd unavailable: " + sshd.error()));
    Workspace w;
    const std::shared_ptr<SshConnection> connection = w.joinServer(sshd);
    const QString remote = makeServerFolder(sshd.dir() + "/projets/distant", sshd.keyUser());
    QCoro::waitFor(w.screen->openProject(w.state->viewById(connection->profile().id), projectForPath(remote)));
    const QString local = w.project("ici");
    w.open(local);
    QCOMPARE(w.state->activeIndex(), 1);
    w.state->selectTab(0);

    sshd.holdCommands("premier.txt");
    w.drop({w.file("premier.txt", "un"), w.file("second.txt", "deux")});
    w.state->selectTab(1);
    sshd.holdCommands(QString());
    QTRY_COMPARE_WITH_TIMEOUT(w.tab(0)->sent, QByteArray("Upload/premier.txt Upload/second.txt "), 30000);
    QCOMPARE(w.toast(), QString("2 fichier(s) ajouté(s) à Upload/"));
    // The server is this machine: its file system is ours to read.
    QCOMPARE(readFile(remote + "/Upload/premier.txt"), QByteArray("un"));
    QCOMPARE(readFile(remote + "/Upload/second.txt"), QByteArray("deux"));
    QVERIFY(!QFileInfo::exists(local + "/Upload"));
    QVERIFY(w.tab(1)->sent.isEmpty());
    QCOMPARE(w.state->activeIndex(), 1);
    QCoro::waitFor(connection->disconnect());
}

// The server's connection is lost while the first of two files is on its way: the second is not
// tried, and the user is told how far the drop went.
void TestWorkspaceDrop::connectionLostDuringADropSaysHowFar()
{
    SshdFixture sshd;
    sshd.enableCommandGate();
    if (!sshd.start())
        QSKIP(qPrintable("sshd unavailable: " + sshd.error()));
    Workspace w;
    const std::shared_ptr<SshConnection> connection = w.joinServer(sshd);
    const QString remote = makeServerFolder(sshd.dir() + "/projets/distant", sshd.keyUser());
    QCoro::waitFor(w.screen->openProject(w.state->viewById(connection->profile().id), projectForPath(remote)));

    sshd.holdCommands("premier.txt");
    w.drop({w.file("premier.txt", "un"), w.file("second.txt", "deux")});
    connection->markLost(); // as a tab whose ssh ended with the connection tells it
    sshd.holdCommands(QString());
    QTRY_COMPARE_WITH_TIMEOUT(
        w.toast(), QString("Connexion à «\u00A0Atelier\u00A0» perdue pendant l'envoi\u00A0: 1 fichier(s) sur 2 ajouté(s) à Upload/."),
        30000);
    QVERIFY(!QFileInfo::exists(remote + "/Upload/second.txt"));
    QVERIFY(w.tab(0)->sent.isEmpty());
    QCoro::waitFor(connection->disconnect());
}

void TestWorkspaceDrop::pastedImage()
{
    Workspace w;
    const QString project = w.project("demo");
    w.open(project);
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(Qt::red);
    QGuiApplication::clipboard()->setImage(image);
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    QVERIFY(QCoro::waitFor(w.state->tryPasteImage(w.state->activeSession())));
    const qint64 after = QDateTime::currentMSecsSinceEpoch();

    const QRegularExpressionMatch typed =
        QRegularExpression("^Upload/(image-(\\d+)\\.png) $").match(QString::fromUtf8(w.tab(0)->sent));
    QVERIFY2(typed.hasMatch(), w.tab(0)->sent.constData());
    QVERIFY(typed.captured(2).toLongLong() >= before && typed.captured(2).toLongLong() <= after);
    QCOMPARE(QImage(project + "/Upload/" + typed.captured(1)).pixelColor(1, 1), QColor(Qt::red));
    // The temporary copy went with its private folder.
    QCOMPARE(QDir(_tmp.path()).entryList({"kestrune-paste-*"}, QDir::AllEntries | QDir::Hidden), QStringList());

    // Only text on the clipboard: no upload, the caller pastes the text.
    QGuiApplication::clipboard()->setText("du texte");
    w.tab(0)->sent.clear();
    QVERIFY(!QCoro::waitFor(w.state->tryPasteImage(w.state->activeSession())));
    QVERIFY(w.tab(0)->sent.isEmpty());

    // Pasted in a tab that is no longer the active one by then: into that tab's project and terminal.
    const QString other = w.project("autre");
    w.open(other);
    QGuiApplication::clipboard()->setImage(image);
    QVERIFY(QCoro::waitFor(w.state->tryPasteImage(w.state->sessions().at(0))));
    QVERIFY(w.tab(0)->sent.startsWith("Upload/image-"));
    QVERIFY(w.tab(1)->sent.isEmpty());
    QVERIFY(!QFileInfo::exists(other + "/Upload"));
}

void TestWorkspaceDrop::failedImagePasteSaysSo_data()
{
    QTest::addColumn<bool>("onServer");
    QTest::addColumn<QString>("shown");
    QTest::newRow("the upload folder cannot be made") << false << QString("Échec de l'image collée\u00A0: ");
    QTest::newRow("the server's connection is lost")
        << true << QString("Échec de l'image collée\u00A0: Connexion à «\u00A0srv\u00A0» perdue\u00A0: rien n'a été envoyé.");
}

// ⌘V with an image that cannot be uploaded: the user is told, and no text is pasted instead.
void TestWorkspaceDrop::failedImagePasteSaysSo()
{
    QFETCH(bool, onServer);
    QFETCH(QString, shown);
    Workspace w;
    if (onServer) {
        ConnectionViewPtr server = w.fixture.addServer("srv", "/srv/projets");
        QCoro::waitFor(w.screen->openProject(server, projectForPath("/srv/projets/x")));
    } else {
        const QString project = w.project("demo");
        writeFile(project + "/Upload", "un fichier, pas un dossier");
        w.open(project);
    }
    QImage image(2, 2, QImage::Format_RGB32);
    image.fill(Qt::green);
    QGuiApplication::clipboard()->setImage(image);
    w.menu->action(Command::Paste)->trigger();
    QTRY_VERIFY(w.toast().startsWith(shown));
    QVERIFY(w.tab(0)->sent.isEmpty());
    QCOMPARE(QDir(_tmp.path()).entryList({"kestrune-paste-*"}, QDir::AllEntries | QDir::Hidden), QStringList());
}

void TestWorkspaceDrop::menuPasteWithTheComposeFieldFocused()
{
    Workspace w;
    const QString project = w.project("demo");
    w.open(project);
    w.settings->setComposeBarVisible(true);
    QVERIFY(w.screen->composeBar());
    ComposeField *field = w.screen->composeBar()->field();
    field->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), field);

    QImage image(2, 2, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QGuiApplication::clipboard()->setImage(image);
    w.menu->action(Command::Paste)->trigger();
    QTRY_VERIFY(w.tab(0)->sent.startsWith("Upload/image-"));
    QCOMPARE(field->toPlainText(), QString());

    QGuiApplication::clipboard()->setText("du texte");
    w.tab(0)->sent.clear();
    w.menu->action(Command::Paste)->trigger();
    QTRY_COMPARE(field->toPlainText(), QString("du texte"));
    QVERIFY(w.tab(0)->sent.isEmpty());
}

void TestWorkspaceDrop::barsFollowTheActiveTab()
{
    Workspace w;
    w.settings->setComposeBarVisible(true);
    QVERIFY(!w.screen->keyBar()->isVisible());
    QVERIFY(!w.screen->composeBar()); // no tab: neither bar
    w.open(w.project("a"));
    w.open(w.project("b"));
    QVERIFY(w.screen->keyBar()->isVisible());
    QVERIFY(w.screen->composeBar());

    // The text stays while tabs switch and goes to the tab active when it is sent.
    w.screen->composeBar()->field()->setPlainText("bonjour");
    w.state->selectTab(0);
    QTest::keyClick(w.screen->composeBar()->field(), Qt::Key_Return);
    QCOMPARE(w.tab(0)->sent, QByteArray("bonjour\r"));
    QVERIFY(w.tab(1)->sent.isEmpty());
    w.screen->keyBar()->keyButton("^C")->click();
    QCOMPARE(w.tab(0)->sent, QByteArray("bonjour\r\x03"));

    // The switch hides the bar and its unsent text is gone.
    w.screen->composeBar()->field()->setPlainText("perdu");
    w.screen->keyBar()->composeToggle()->click();
    QVERIFY(!w.settings->composeBarVisible());
    QVERIFY(!w.screen->composeBar());
    w.screen->keyBar()->composeToggle()->click();
    QTRY_VERIFY(w.screen->composeBar() && w.screen->composeBar()->field()->toPlainText().isEmpty());
}

void TestWorkspaceDrop::attachThroughTheComposeBar()
{
    Workspace w;
    const QString project = w.project("demo");
    w.open(project);
    w.settings->setComposeBarVisible(true);
    ComposeBar *bar = w.screen->composeBar();
    bar->field()->setPlainText("lis");
    const std::optional<QString> path = QCoro::waitFor(bar->onAttach(w.file("mon fichier.pdf"), "mon fichier.pdf", {}));
    QCOMPARE(path, std::optional<QString>("Upload/mon fichier.pdf"));
    QCOMPARE(readFile(project + "/Upload/mon fichier.pdf"), QByteArray("contenu"));
    QVERIFY(w.tab(0)->sent.isEmpty()); // the compose bar adds the path to its own text
}

void TestWorkspaceDrop::commandPanelFollowsTheSwitch()
{
    Workspace w;
    QPointer<WorkspaceScreen> screen(w.screen);
    auto *panel = new CommandSidebar(*w.settings, [screen](const QString &command) { screen->runCommand(command); });
    w.screen->setCommandPanel(panel);
    QVERIFY(panel->isVisible()); // open by default
    auto *button = w.screen->findChild<QToolButton *>("commandsButton");
    button->click();
    QVERIFY(!w.settings->rightSidebarOpen());
    QVERIFY(!panel->isVisible());
    w.menu->action(Command::ToggleRightSidebar)->trigger();
    QVERIFY(panel->isVisible());

    CommandTile *tile = panel->tiles().at(0);
    QTest::mouseClick(tile, Qt::LeftButton, {}, QPoint(20, tile->height() / 2));
    QCOMPARE(w.toast(), QString("Ouvrez un projet avant de lancer une commande."));
    w.open(w.project("demo"));
    tile = panel->tiles().at(0);
    QTest::mouseClick(tile, Qt::LeftButton, {}, QPoint(20, tile->height() / 2));
    QCOMPARE(w.tab(0)->sent, SavedCommand::defaults().at(0).command.toUtf8() + "\r");
}

QTEST_MAIN(TestWorkspaceDrop)
#include "tst_workspace_drop.moc"
