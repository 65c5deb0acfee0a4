/*
 * Checks that SecureStore turns a Secret Service call that never gets a reply into a
 * SecureStoreException once its configured timeout expires. initTestCase starts a private session
 * bus, exports its address, and registers a silent object under the Secret Service name. The test
 * builds a store with an 800 ms timeout; the read must fail with the NoAnswer message, and a later
 * write on the same store must fail too.
 */
#include "services/secure_store.h"

#include "await_task.h"

#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QProcess>
#include <QtTest>

namespace {

// A Secret Service that takes every call and never answers, as a locked keyring whose unlock
// prompt nobody sees behaves.
class SilentSecretService : public QDBusVirtualObject {
public:
    // Returning true keeps QtDBus from sending an unknown-method error, so the caller only ever
    // waits.
    bool handleMessage(const QDBusMessage &, const QDBusConnection &) override { return true; }
    QString introspect(const QString &) const override { return {}; }
};

} // namespace

class TestSecureStoreTimeout : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void unansweredCallsBecomeErrors();

private:
    QProcess _bus;
    SilentSecretService _service;
};

void TestSecureStoreTimeout::initTestCase()
{
    // A bus of this test's own, set before anything in the process has talked to a session bus.
    _bus.start(QStringLiteral("dbus-daemon"), {"--session", "--nofork", "--print-address"});
    if (!_bus.waitForStarted(5000) || !_bus.waitForReadyRead(5000))
        QSKIP("dbus-daemon unavailable");
    const QByteArray address = _bus.readLine().trimmed();
    // Set before the store is built, so the store connects to this bus.
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);
    QDBusConnection bus = QDBusConnection::connectToBus(QString::fromUtf8(address), QStringLiteral("silent"));
    QVERIFY(bus.isConnected());
    QVERIFY(bus.registerVirtualObject(QStringLiteral("/org/freedesktop/secrets"), &_service,
                                      QDBusConnection::SubPath));
    // Owning the well-known name delivers calls addressed to the Secret Service to _service.
    QVERIFY(bus.registerService(QStringLiteral("org.freedesktop.secrets")));
}

void TestSecureStoreTimeout::cleanupTestCase()
{
    QDBusConnection::disconnectFromBus(QStringLiteral("silent"));
    _bus.kill();
    _bus.waitForFinished(3000);
}

void TestSecureStoreTimeout::unansweredCallsBecomeErrors()
{
    SecureStore store(QStringLiteral("Kestrune-test-timeout"), std::chrono::milliseconds(800));
    try {
        awaitTask(store.loadPassword(QStringLiteral("p1")));
        QFAIL("the read completed against a service that never answers");
    } catch (const SecureStoreException &e) {
        QCOMPARE(e.message(), secretStoreMessage(SecretStoreTrouble::NoAnswer));
        // Pins the French wording, including the no-break space before the colon.
        QCOMPARE(e.message(), QStringLiteral("Le trousseau du système ne répond pas\u00A0: il attend sans doute d'être "
                                             "déverrouillé. Déverrouillez-le, puis réessayez."));
    }
    // A write after the timed-out read also throws instead of hanging.
    QVERIFY_THROWS_EXCEPTION(SecureStoreException, awaitTask(store.savePassword("p1", "x")));
}

QTEST_GUILESS_MAIN(TestSecureStoreTimeout)
#include "tst_secure_store_timeout.moc"
