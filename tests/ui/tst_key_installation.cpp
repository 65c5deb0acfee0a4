// "Installer ma clé SSH ici" against a real sshd: the message a user reads after it.
#include "screens/key_installation.h"

#include "await_task.h"
#include "services/ssh_connection.h"
#include "sshd_fixture.h"

#include <QDir>
#include <QFile>
#include <QtTest>

namespace {

// Holds the last report and how many reports arrived, since each installation must report exactly
// once or, when the dialog is closed, not at all.
struct Reported {
    QString message;
    bool failure = false;
    int count = 0;
};

// Writes one public key file into $HOME/.ssh, creating the folder if needed; a failed open makes
// QVERIFY return from this helper before anything is written.
void writeKey(const QString &name, const QByteArray &text)
{
    const QString folder = qEnvironmentVariable("HOME") + QStringLiteral("/.ssh");
    QDir().mkpath(folder);
    QFile file(folder + u'/' + name);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
}

} // namespace

class TestKeyInstallation : public QObject {
    Q_OBJECT
private slots:
    void messages_data();
    void messages();
    void nothingToldOnceTheDialogClosed();
};

void TestKeyInstallation::messages_data()
{
    // Each keys entry becomes its own file, key0.pub, key1.pub and so on, and message and failure
    // are what the report callback must receive.
    QTest::addColumn<QByteArrayList>("keys");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("failure");
    // The key count decides the grammar: 1 gives "clé … installée", 2 gives "clés … installées".
    QTest::newRow("one key: singular")
        << QByteArrayList{"ssh-ed25519 AAAAC3Nz un"}
        << "1 clé SSH installée sur le serveur — connexions suivantes sans mot de passe." << false;
    QTest::newRow("two keys: clés and installées")
        << QByteArrayList{"ssh-ed25519 AAAAC3Nz un", "ecdsa-sha2-nistp256 AAAAE2Vj deux"}
        << "2 clés SSH installées sur le serveur — connexions suivantes sans mot de passe." << false;
#ifdef Q_OS_MACOS
    // The failure message names the computer with the wording for this platform.
    const QString computer = QStringLiteral("ce Mac");
#else
    const QString computer = QStringLiteral("cet ordinateur");
#endif
    QTest::newRow("no key: this computer named")
        << QByteArrayList{}
        << "Échec\u00A0: Aucune clé publique trouvée dans ~/.ssh sur " + computer + ". Génère-en une avec «\u00A0ssh-keygen\u00A0»."
        << true;
}

void TestKeyInstallation::messages()
{
    QFETCH(QByteArrayList, keys);
    SshdFixture sshd;
    sshd.usePrivateHomes();
    // Without a runnable sshd the row is skipped rather than failed.
    if (!sshd.start())
        QSKIP(qPrintable("sshd unavailable: " + sshd.error()));
    for (int i = 0; i < keys.size(); ++i)
        writeKey(QStringLiteral("key%1.pub").arg(i), keys[i]);
    auto connection = std::make_shared<SshConnection>(
        SshProfile{"keys", "k", "127.0.0.1", sshd.port(), sshd.keyUser(), "~"});
    connection->prepareControlPath();
    QWidget dialog;
    dialog.show();

    Reported reported;
    // Each call overwrites the message and failure flag and adds one to the count, so a second
    // report would show up as a count of 2.
    KeyInstallReport report = [&reported](const QString &message, bool failure) {
        reported = {message, failure, reported.count + 1};
    };
    awaitTask(installKeysAndReport(connection, &dialog, report));
    QCOMPARE(reported.count, 1);
    // QTEST compares each value with the current row's column of the same name.
    QTEST(reported.message, "message");
    QTEST(reported.failure, "failure");
}

void TestKeyInstallation::nothingToldOnceTheDialogClosed()
{
    int reports = 0;
    KeyInstallReport report = [&reports](const QString &, bool) { ++reports; };
    QWidget shown;
    shown.show();
    // No live connection: nothing happens at all.
    awaitTask(installKeysAndReport(nullptr, &shown, report));
    // A closed dialog is told nothing, even of a failure (here: no key in an empty home).
    const QByteArray savedHome = qgetenv("HOME");
    QTemporaryDir home;
    // HOME points at an empty temporary folder so no public key is found, and it is restored
    // before the count is checked.
    qputenv("HOME", home.path().toUtf8());
    auto connection = std::make_shared<SshConnection>(SshProfile{"k", "k", "127.0.0.1", 1, "x", "~"});
    QWidget closed;
    // closed is never shown, and that is what stands for a dialog the user has already closed.
    awaitTask(installKeysAndReport(connection, &closed, report));
    qputenv("HOME", savedHome);
    QCOMPARE(reports, 0);
}

QTEST_MAIN(TestKeyInstallation)
#include "tst_key_installation.moc"
