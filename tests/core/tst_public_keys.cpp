// This computer's public keys, and their installation on a real sshd in a home of the test's own.
#include "services/ssh_connection.h"

#include "await_task.h"
#include "platform/platform_text.h"
#include "sshd_fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtTest>

#include <sys/stat.h>

namespace {

// The ed25519 key line, with no line feed; listings and authorized_keys lines are compared against
// it byte for byte, so any blanks around it in a key file must be gone from the result.
const QString kEd25519 = QStringLiteral("ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIHx1 ana@portable");
// A comment with an apostrophe and a backslash sequence: stored exactly, never read as quoting
// or as an escape.
const QString kEcdsa = QStringLiteral("ecdsa-sha2-nistp256 AAAAE2VjZHNhLXNoYTItbmlzdHAyNTYAAAAI l'ami\\nde Ana");

// Creates any missing parent folders, then replaces earlier content; a failing QVERIFY here
// returns from this helper only, so the test is marked failed but the caller goes on.
void writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

// An absent or unreadable file reads as empty, so a comparison fails instead of throwing.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Reads HOME on each call, so after init it points into the test's own temporary home.
QString sshFolder()
{
    return qEnvironmentVariable("HOME") + QStringLiteral("/.ssh");
}

// Sorts a copy, so the order in which the folder is listed never decides a comparison.
QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

// How often a line occurs in a text.
qsizetype linesEqualTo(const QByteArray &text, const QString &line)
{
    // Splits on line feeds and counts whole lines only, so a key inside a longer line does not
    // count; "a\nb\na\n" against "a" gives 2.
    return text.split('\n').count(line.toUtf8());
}

// The permission bits of a file or folder.
int modeOf(const QString &path)
{
    struct stat info{};
    // Keeps the permission, setuid, setgid and sticky bits; a failing stat, as on a missing path,
    // gives -1, which matches no expected mode.
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

// What the test plants in the remote home belongs to the remote account, with these permissions.
void plant(const SshdFixture &sshd, const QString &path, int mode)
{
    // A nonzero exit of chown fails the test; the test must have the rights to hand the path to
    // the key account.
    QCOMPARE(QProcess::execute("chown", {sshd.keyUser(), path}), 0);
    QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode_t(mode)), 0);
}

// Runs the task to its end and returns an SshException's message; a task that ends normally gives
// a marker text that no expected message equals.
QString failureOf(QCoro::Task<int> task)
{
    try {
        awaitTask(std::move(task));
    } catch (const SshException &e) {
        return e.message();
    }
    return QStringLiteral("<no failure>");
}

} // namespace

class TestPublicKeys : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void localKeysTakeOnlySingleLineKeyFiles();
    void noSshFolderGivesNoKeys();
    void unreadableKeyFileFails();

    // Against a real sshd.
    void installTwiceKeepsEachKeyOnce();
    void missingFolderCreatedOwnerOnly();
    void lastLineWithoutLineFeedKeptIntact();
    void noLocalKeyFails();
    void remoteFailureCarriesItsMessage();

private:
    // Made in init and deleted in cleanup, so each test function starts from an empty home.
    QTemporaryDir *_home = nullptr;
    // The HOME in effect before init, put back by cleanup.
    QByteArray _savedHome;
};

// Declares the fixture, the connection and remoteSsh in the calling test's scope; private homes
// are chosen before start, and a fixture that cannot start skips the test instead of failing it.
#define START_SSHD(fixture)                                                                        \
    SshdFixture fixture;                                                                           \
    fixture.usePrivateHomes();                                                                     \
    if (!fixture.start())                                                                          \
        QSKIP(qPrintable("sshd unavailable: " + fixture.error()));                                 \
    SshConnection connection(SshProfile{"keys", "k", "127.0.0.1", fixture.port(), fixture.keyUser(), "~"}); \
    connection.prepareControlPath();                                                               \
    const QString remoteSsh = fixture.remoteHome(fixture.keyUser()) + QStringLiteral("/.ssh");

void TestPublicKeys::init()
{
    _savedHome = qgetenv("HOME");
    _home = new QTemporaryDir(QStringLiteral("/tmp/kpk-XXXXXX"));
    // Set after the folder exists, so sshFolder() resolves inside the temporary home from the
    // first line of each test.
    qputenv("HOME", _home->path().toUtf8());
}

void TestPublicKeys::cleanup()
{
    qputenv("HOME", _savedHome);
    // Deleting the QTemporaryDir removes the folder and everything planted in it.
    delete _home;
    _home = nullptr;
}

void TestPublicKeys::localKeysTakeOnlySingleLineKeyFiles()
{
    const QString ssh = sshFolder();
    // Blank line and spaces around the key; the expected listing holds kEd25519 bare.
    writeFile(ssh + "/id_ed25519.pub", "\n  " + kEd25519.toUtf8() + "  \n");
    writeFile(ssh + "/id_ecdsa.pub", kEcdsa.toUtf8() + "\n");
    // Security-key types and other texts are no keys for this purpose.
    writeFile(ssh + "/id_ed25519_sk.pub", "sk-ssh-ed25519@openssh.com AAAAGnNrLXNzaC1lZDI1NTE5 x\n");
    writeFile(ssh + "/notes.pub", "pas une clé\n");
    // A second line would become a second authorized_keys line, options and forced command included.
    writeFile(ssh + "/two-lines.pub", "ssh-ed25519 AAAAC3Nz one\ncommand=\"/bin/evil\" ssh-ed25519 AAAAC3Nz two\n");
    // A lone carriage return splits two keys as well, so this file is left out like the two-line
    // one.
    writeFile(ssh + "/carriage.pub", "ssh-ed25519 AAAAC3Nz one\rssh-rsa AAAAB3Nz two\n");
    // A private key is never read: invalid UTF-8 in it would fail the whole listing.
    writeFile(ssh + "/id_rsa", "\xff\xfe private");
    // A folder named like a key file is not listed.
    QDir().mkpath(ssh + "/folder.pub");
    // A link to a key file counts as a file; a dangling link does not.
    writeFile(_home->path() + "/elsewhere/work.pub", "ssh-rsa AAAAB3NzaC1yc2E work\n");
    QVERIFY(QFile::link(_home->path() + "/elsewhere/work.pub", ssh + "/work.pub"));
    // The link's target is never created.
    QVERIFY(QFile::link(_home->path() + "/missing.pub", ssh + "/dangling.pub"));

    // Three keys remain: the trimmed ed25519 key, the ecdsa key with its quote and backslash as
    // written, and the key reached through the link.
    QCOMPARE(sorted(SshConnection::localPublicKeys()),
             sorted({kEd25519, kEcdsa, QStringLiteral("ssh-rsa AAAAB3NzaC1yc2E work")}));
}

void TestPublicKeys::noSshFolderGivesNoKeys()
{
    // The fresh home has no .ssh folder; the result is an empty list, not an exception.
    QCOMPARE(SshConnection::localPublicKeys(), QStringList());
}

void TestPublicKeys::unreadableKeyFileFails()
{
    writeFile(sshFolder() + "/id_ed25519.pub", kEd25519.toUtf8());
    // These bytes are not valid UTF-8, so the whole listing throws and names this file, although
    // id_ed25519.pub beside it is fine.
    writeFile(sshFolder() + "/broken.pub", "ssh-ed25519 \xc3\x28 x");
    try {
        SshConnection::localPublicKeys();
        QFAIL("no failure");
    } catch (const SshException &e) {
        QCOMPARE(e.message(), sshFolder() + "/broken.pub n'est pas un texte UTF-8 valide.");
    }
}

void TestPublicKeys::installTwiceKeepsEachKeyOnce()
{
    START_SSHD(sshd);
    writeFile(sshFolder() + "/id_ed25519.pub", kEd25519.toUtf8() + "\n");
    writeFile(sshFolder() + "/id_ecdsa.pub", kEcdsa.toUtf8() + "\n");
    writeFile(sshFolder() + "/two-lines.pub", "ssh-ed25519 AAAAC3Nz one\nssh-ed25519 AAAAC3Nz two\n");
    // An existing key that must stay the first line.
    writeFile(remoteSsh + "/authorized_keys", "ssh-rsa AAAAB3Nz old\n");
    // Planted after writing, since writeFile creates files as the test's own user.
    plant(sshd, remoteSsh, 0700);
    plant(sshd, remoteSsh + "/authorized_keys", 0600);

    QCOMPARE(awaitTask(connection.installPublicKeys()), 2);
    // The second install still reports 2, the local keys found, though it adds no line.
    QCOMPARE(awaitTask(connection.installPublicKeys()), 2);
    const QByteArray installed = readFile(remoteSsh + "/authorized_keys");
    QCOMPARE(linesEqualTo(installed, kEd25519), 1);
    QCOMPARE(linesEqualTo(installed, kEcdsa), 1);
    QVERIFY2(!installed.contains("AAAAC3Nz one") && !installed.contains("AAAAC3Nz two"), installed);
    QVERIFY(installed.startsWith("ssh-rsa AAAAB3Nz old\n"));
    // Three lines: the old key and the two new ones, so the second run appended nothing.
    QCOMPARE(installed.count('\n'), 3);
    QVERIFY(installed.endsWith('\n'));
}

void TestPublicKeys::missingFolderCreatedOwnerOnly()
{
    START_SSHD(sshd);
    writeFile(sshFolder() + "/id_ed25519.pub", kEd25519.toUtf8());
    QVERIFY(!QFileInfo::exists(remoteSsh));

    // The install itself creates the missing folder and file.
    QCOMPARE(awaitTask(connection.installPublicKeys()), 1);
    QCOMPARE(modeOf(remoteSsh), 0700);
    QCOMPARE(modeOf(remoteSsh + "/authorized_keys"), 0600);
    QCOMPARE(QFileInfo(remoteSsh).owner(), sshd.keyUser());
    // The key file had no line feed; one is added after the key.
    QCOMPARE(readFile(remoteSsh + "/authorized_keys"), kEd25519.toUtf8() + "\n");
}

void TestPublicKeys::lastLineWithoutLineFeedKeptIntact()
{
    START_SSHD(sshd);
    writeFile(sshFolder() + "/id_ed25519.pub", kEd25519.toUtf8());
    const QString file = remoteSsh + "/authorized_keys";
    writeFile(file, "ssh-rsa AAAAB3Nz first\nssh-rsa AAAAB3Nz last");
    // What exists keeps its permissions: the umask is only for what is created.
    plant(sshd, remoteSsh, 0755);
    plant(sshd, file, 0644);

    QCOMPARE(awaitTask(connection.installPublicKeys()), 1);
    // A line feed goes after "last" before the new key, so the two lines do not merge.
    QCOMPARE(readFile(file), "ssh-rsa AAAAB3Nz first\nssh-rsa AAAAB3Nz last\n" + kEd25519.toUtf8() + "\n");
    QCOMPARE(modeOf(file), 0644);
    QCOMPARE(modeOf(remoteSsh), 0755);
}

void TestPublicKeys::noLocalKeyFails()
{
    START_SSHD(sshd);
    writeFile(sshFolder() + "/notes.pub", "pas une clé");
    // The expected text goes through platformText, the same as the code under test gives on this
    // platform.
    QCOMPARE(failureOf(connection.installPublicKeys()),
             platformText("Aucune clé publique trouvée dans ~/.ssh sur ce Mac. Génère-en une avec «\u00A0ssh-keygen\u00A0»."));
    // With no key found, nothing is created on the server.
    QVERIFY(!QFileInfo::exists(remoteSsh));
}

void TestPublicKeys::remoteFailureCarriesItsMessage()
{
    START_SSHD(sshd);
    writeFile(sshFolder() + "/id_ed25519.pub", kEd25519.toUtf8());
    // A folder its owner may not write into.
    QDir().mkpath(remoteSsh);
    // Read and search but no write for the owner, so creating authorized_keys inside fails
    // remotely.
    plant(sshd, remoteSsh, 0500);
    const QString failure = failureOf(connection.installPublicKeys());
    // The failure must carry both the file name and the remote error text.
    QVERIFY2(failure.contains("authorized_keys") && failure.contains("Permission denied"), qPrintable(failure));
}

// Runs with a QCoreApplication, no GUI.
QTEST_GUILESS_MAIN(TestPublicKeys)
#include "tst_public_keys.moc"
