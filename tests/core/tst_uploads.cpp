// Files copied into the project of the tab they were given to: on real folders here, and over a
// real sshd.
#include "workspace/app_state.h"

#include "await_task.h"
#include "fake_tmux_session.h"
#include "services/attachments.h"
#include "services/settings.h"
#include "services/ssh_connection.h"
#include "sshd_fixture.h"
#include "test_files.h"
#include "util/user_facing_error.h"
#include "workspace_fixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A model with one fake local tab on a real project folder, and a folder of source files.
struct Uploads {
    WorkspaceFixture fixture;
    QTemporaryDir sources;
    // Initialized after fixture because it is declared after it, and it reads fixture.dir().
    QString project = fixture.dir() + QStringLiteral("/projets/demo");

    Uploads()
    {
        QDir().mkpath(project);
        // Opening the project in the local view makes it the active tab that upload() sends to.
        awaitTask(fixture.state().openProject(fixture.state().localView(), projectForPath(project)));
    }
    QString source(const QByteArray &bytes)
    {
        // The counter gives each source its own file (src-1, src-2, …) so that sources never
        // overwrite each other.
        const QString path = sources.filePath(QStringLiteral("src-") + QString::number(++_count));
        writeFile(path, bytes);
        return path;
    }
    // Blocks until the upload ends. It returns the path relative to the project, or nullopt when
    // there is no tab to send to.
    std::optional<QString> upload(const QString &name, const QString &sourcePath, UploadProgress progress = {})
    {
        return awaitTask(fixture.state().uploadToTab(fixture.state().activeSession(), name, sourcePath, std::move(progress)));
    }
    // Hidden files are listed too, so a temporary copy left behind would show up.
    QStringList uploadFolder() const { return QDir(project + QStringLiteral("/Upload")).entryList(QDir::Files | QDir::Hidden); }

private:
    int _count = 0;
};

} // namespace

class TestUploads : public QObject {
    Q_OBJECT
private slots:
    void localCopy_data();
    void localCopy();
    void controlCharactersRefused_data();
    void controlCharactersRefused();
    void nowhereToUpload();
    void lostServerSaysWhy();
    void unreadableSourceFails();
    void progressReachesAHundred();
    void remoteThroughTheTabsConnection();
};

void TestUploads::localCopy_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("alreadyThere");
    QTest::newRow("plain name") << "notes.txt" << false;
    QTest::newRow("space kept, unquoted") << "mon fichier.pdf" << false;
    QTest::newRow("single quote and accents") << "l'été.png" << false;
    // The existing file is longer than the new bytes, so a copy that did not truncate would leave
    // its tail behind.
    QTest::newRow("an existing file is replaced") << "a.txt" << true;
}

void TestUploads::localCopy()
{
    QFETCH(QString, name);
    QFETCH(bool, alreadyThere);
    Uploads u;
    if (alreadyThere) {
        QDir().mkpath(u.project + "/Upload");
        writeFile(u.project + "/Upload/" + name, "older and longer content");
    }
    // The explicit length keeps the embedded NUL and the bytes after it. The C-string constructor
    // would stop at the NUL.
    const QByteArray bytes("new\0bytes\n", 10);
    QCOMPARE(u.upload(name, u.source(bytes)), std::optional<QString>("Upload/" + name));
    QCOMPARE(readFile(u.project + "/Upload/" + name), bytes);
    QCOMPARE(u.uploadFolder(), QStringList{name}); // no temporary copy left beside it
    QVERIFY(u.fixture.fakeTab(0)->sent.isEmpty()); // typing the path is the caller's
}

void TestUploads::controlCharactersRefused_data()
{
    QTest::addColumn<QString>("name");
    // A line feed followed by shell text, which must not reach a prompt.
    QTest::newRow("line feed") << "a\nrm -rf ~.txt";
    QTest::newRow("carriage return") << "a\rb.txt";
    QTest::newRow("escape") << "a\x1b[31mb.txt";
    QTest::newRow("tab") << "a\tb.txt";
    QTest::newRow("C1 control") << QString("a") + QChar(0x9b) + "b.txt";
}

void TestUploads::controlCharactersRefused()
{
    QFETCH(QString, name);
    Uploads u;
    const QString source = u.source("x");
    QString message;
    // If no UserFacingError is thrown, message stays empty and the startsWith check below fails.
    try {
        u.upload(name, source);
    } catch (const UserFacingError &error) {
        message = error.message();
    }
    QVERIFY2(message.startsWith("Nom de fichier refusé"), qPrintable(message));
    // The refusal message must not echo the raw line feed or escape from the name.
    QVERIFY(!message.contains(u'\n') && !message.contains(u'\x1b'));
    // The name is refused before anything is written, so not even the Upload folder exists.
    QVERIFY(!QFileInfo::exists(u.project + "/Upload"));
}

void TestUploads::nowhereToUpload()
{
    Uploads u;
    const QString source = u.source("x");
    // A null tab gives nullopt, not an error.
    QCOMPARE(awaitTask(u.fixture.state().uploadToTab(nullptr, "f", source)), std::nullopt);

    // A tab closed before its upload started receives nothing, and no other tab does.
    QPointer<TmuxSession> closed = u.fixture.state().activeSession();
    const QString other = u.fixture.dir() + "/projets/autre";
    // A second open tab gives a misrouted upload somewhere to land, which the check on other's
    // Upload folder would catch.
    awaitTask(u.fixture.state().openProject(u.fixture.state().localView(), projectForPath(other)));
    awaitTask(u.fixture.state().closeSession(closed));
    QCOMPARE(awaitTask(u.fixture.state().uploadToTab(closed, "f", source)), std::nullopt);
    QVERIFY(!QFileInfo::exists(u.project + "/Upload"));
    QVERIFY(!QFileInfo::exists(other + "/Upload"));
}

void TestUploads::lostServerSaysWhy()
{
    WorkspaceFixture fixture;
    QTemporaryDir dir;
    writeFile(dir.filePath("f"), "x");
    // A tab on a server whose connection is not connected: refused, saying which and why.
    ConnectionViewPtr server = fixture.addServer("srv", "/srv/projets");
    awaitTask(fixture.state().openProject(server, projectForPath("/srv/projets/x")));
    TmuxSession *tab = fixture.state().activeSession();
    // The expected text uses no-break spaces (U+00A0) around the quoted name and before the colon.
    const QString why = QStringLiteral("Connexion à «\u00A0srv\u00A0» perdue\u00A0: rien n'a été envoyé.");
    // uploadRefusal gives the reason before any upload is tried, and uploadToTab then throws with
    // the same text.
    QCOMPARE(fixture.state().uploadRefusal(tab), std::optional<QString>(why));
    try {
        awaitTask(fixture.state().uploadToTab(tab, "f", dir.filePath("f")));
        QFAIL("the upload went on");
    } catch (const SshException &e) {
        QCOMPARE(e.message(), why);
    }
}

void TestUploads::unreadableSourceFails()
{
    Uploads u;
    QVERIFY_THROWS_EXCEPTION(UserFacingError, u.upload("gone.txt", u.sources.filePath("no-such-file")));
    QVERIFY(!QFileInfo::exists(u.project + "/Upload/gone.txt"));
    QCOMPARE(u.uploadFolder(), QStringList());
}

void TestUploads::progressReachesAHundred()
{
    Uploads u;
    // 24 << 20 is 25,165,824 bytes, so the copy runs long enough to report progress more than
    // once.
    const QString source = u.source(QByteArray(24 << 20, 'k'));
    QList<int> seen;
    u.upload("big.bin", source, [&seen](int percent) { seen << percent; });
    QVERIFY(!seen.isEmpty());
    QCOMPARE(seen.last(), 100);
    // Percentages never go down from one report to the next.
    QVERIFY(std::is_sorted(seen.begin(), seen.end()));
}

void TestUploads::remoteThroughTheTabsConnection()
{
    SshdFixture sshd;
    if (!sshd.start())
        QSKIP(qPrintable("sshd unavailable: " + sshd.error()));
    WorkspaceFixture fixture;
    SshProfile profile{SshProfile::newId(), "test", "127.0.0.1", sshd.port(), sshd.keyUser(), "~/projets"};
    auto connection = std::make_shared<SshConnection>(profile);
    connection->prepareControlPath();
    // The server's home is read over the connection before it is marked connected, and the project
    // path is built under it.
    const QString home = awaitTask(connection->runCommand("echo \"$HOME\"")).trimmed();
    connection->markConnected(home);
    ConnectionViewPtr view = ConnectionView::remote(connection);
    QVERIFY(fixture.state().addConnection(view));
    // A space and a single quote in the remote folder name check that both reach the server
    // intact.
    const QString project = home + "/kestrune-upload-test/l'ancien projet";
    awaitTask(fixture.state().openProject(view, projectForPath(project)));

    QTemporaryDir dir;
    writeFile(dir.filePath("src"), "contenu du serveur");
    // A connected tab has no refusal.
    QVERIFY(!fixture.state().uploadRefusal(fixture.state().activeSession()));
    const auto uploaded =
        awaitTask(fixture.state().uploadToTab(fixture.state().activeSession(), "l'été.png", dir.filePath("src")));
    QCOMPARE(uploaded, std::optional<QString>("Upload/l'été.png"));
    // The server is this machine: its file system is ours to read.
    QCOMPARE(readFile(project + "/Upload/l'été.png"), QByteArray("contenu du serveur"));
    // Removes the remote test folder and closes the connection once the checks have passed.
    awaitTask(connection->runCommand("rm -rf \"$HOME/kestrune-upload-test\""));
    awaitTask(connection->disconnect());
}

QTEST_GUILESS_MAIN(TestUploads)
#include "tst_uploads.moc"
