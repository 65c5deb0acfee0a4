// What the user reads when the system's secret store refuses: French, saying what happened and
// what to do, whatever the store said in its own words; those words go to the log only. The store
// here is a Secret Service of the test's own on a private bus, answering every call with the
// D-Bus error a real keyring gives.
#include "services/secure_store.h"

#include "await_task.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Replies to every call on /org/freedesktop/secrets and the paths below it with the error name and
// text the current data row set, and marks each message handled.
class RefusingSecretService : public QDBusVirtualObject {
public:
    // Set by each row before its store is created and read on every incoming call.
    QString errorName;
    QString errorText;
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        connection.send(message.createErrorReply(errorName, errorText));
        return true;
    }
    // An empty description: the object exposes no interface to introspection.
    QString introspect(const QString &) const override { return {}; }
};

} // namespace

class TestSecureStoreErrors : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void theUserReadsWhatHappenedAndWhatToDo_data();
    void theUserReadsWhatHappenedAndWhatToDo();

private:
    // Declared before _bus, so it is destroyed after the daemon whose config and socket it holds.
    QTemporaryDir _dir;
    QProcess _bus;
    RefusingSecretService _service;
};

void TestSecureStoreErrors::initTestCase()
{
    // A bus of this test's own that starts no service by itself: no keyring comes up unasked.
    const QString config = _dir.filePath(QStringLiteral("bus.conf"));
    QFile file(config);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // A session-type bus listening in the temporary directory, whose policy lets any connection
    // own any name and send anywhere, so the test can claim org.freedesktop.secrets itself.
    file.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
               "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig><type>session</type><listen>unix:dir=" + _dir.path().toUtf8() + "</listen>"
               "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
               "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
    file.close();
    _bus.start(QStringLiteral("dbus-daemon"), {"--nofork", "--print-address", "--config-file=" + config});
    // --print-address makes the daemon write its address as its first output line; no line within
    // 5 s skips every case.
    if (!_bus.waitForStarted(5000) || !_bus.waitForReadyRead(5000))
        QSKIP("dbus-daemon unavailable");
    const QByteArray address = _bus.readLine().trimmed();
    // Exported before any store exists, so the SecureStore built in each row reaches this bus as
    // its session bus.
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);
    // A named connection carries the fake service; each row reopens it by the name "refusing".
    QDBusConnection bus = QDBusConnection::connectToBus(QString::fromUtf8(address), QStringLiteral("refusing"));
    QVERIFY(bus.isConnected());
    // SubPath also routes calls on child paths such as aliases/default to _service.
    QVERIFY(bus.registerVirtualObject(QStringLiteral("/org/freedesktop/secrets"), &_service, QDBusConnection::SubPath));
}

void TestSecureStoreErrors::cleanupTestCase()
{
    // The connection is dropped before the daemon is killed.
    QDBusConnection::disconnectFromBus(QStringLiteral("refusing"));
    _bus.kill();
    _bus.waitForFinished(3000);
}

void TestSecureStoreErrors::theUserReadsWhatHappenedAndWhatToDo_data()
{
    QTest::addColumn<bool>("serviceThere");
    QTest::addColumn<QString>("errorName");
    QTest::addColumn<QString>("errorText");
    QTest::addColumn<int>("trouble");
    // Each row pairs a D-Bus error with the SecretStoreTrouble it must map to; the last row leaves
    // org.freedesktop.secrets without an owner, which must also count as Missing.
    QTest::newRow("no keyring was ever made")
        << true << "org.freedesktop.DBus.Error.UnknownObject"
        << "Object does not exist at path “/org/freedesktop/secrets/aliases/default”" << int(SecretStoreTrouble::Missing);
    QTest::newRow("the keyring is locked")
        << true << "org.freedesktop.Secret.Error.IsLocked" << "Cannot read the item: the collection is locked"
        << int(SecretStoreTrouble::Locked);
    QTest::newRow("the keyring refused") << true << "org.freedesktop.DBus.Error.AccessDenied"
                                         << "Access denied to the secret" << int(SecretStoreTrouble::Refused);
    // An error name with no dedicated case must map to Unusable.
    QTest::newRow("an error of its own") << true << "org.freedesktop.DBus.Error.Failed" << "Something went wrong"
                                         << int(SecretStoreTrouble::Unusable);
    QTest::newRow("no secret service on the desktop") << false << QString() << QString()
                                                      << int(SecretStoreTrouble::Missing);
}

void TestSecureStoreErrors::theUserReadsWhatHappenedAndWhatToDo()
{
    QFETCH(bool, serviceThere);
    QFETCH(QString, errorName);
    QFETCH(QString, errorText);
    QFETCH(int, trouble);
    QDBusConnection bus(QStringLiteral("refusing"));
    // Ownership persists across rows, so the absent-service row releases the name explicitly; its
    // result is not checked since the name may already be free.
    if (serviceThere)
        QVERIFY(bus.registerService(QStringLiteral("org.freedesktop.secrets")));
    else
        bus.unregisterService(QStringLiteral("org.freedesktop.secrets"));
    _service.errorName = errorName;
    _service.errorText = errorText;

    // The store's own words reach the log.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^secret store: pwd_p1 failed .*")));
    // A 20 s timeout, long enough that each row ends by the error reply, or the missing service,
    // rather than by the store's own timeout.
    SecureStore store(QStringLiteral("Kestrune-test-errors"), std::chrono::milliseconds(20000));
    try {
        awaitTask(store.loadPassword(QStringLiteral("p1")));
        QFAIL("the read completed against a store that refuses");
    } catch (const SecureStoreException &e) {
        // The message depends only on the trouble kind; the check below shows the service's own
        // text never appears in it.
        QCOMPARE(e.message(), secretStoreMessage(SecretStoreTrouble(trouble)));
        if (!errorText.isEmpty())
            QVERIFY(!e.message().contains(errorText));
    }
}

QTEST_GUILESS_MAIN(TestSecureStoreErrors)
#include "tst_secure_store_errors.moc"
