/*
 * Exercises SecureStore end to end against a live Secret Service: profiles kept as one JSON array
 * under profiles_v2, passwords under pwd_ plus the profile id, and the chosen profile under
 * active_profile. Each case takes the process-wide instance through store() and blocks on every
 * QCoro task with awaitTask, so each step finishes before the next starts. init wipes the same six
 * keys before every case, which keeps the cases independent of their order. The whole class is
 * skipped unless KESTRUNE_TEST_ENV is set.
 */
#include "services/secure_store.h"

#include "await_task.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

namespace {

// Builds a profile named "N " plus the id, on port 22, user "u", projects root "~/projets"; only
// id and host vary between calls.
SshProfile profile(const QString &id, const QString &host)
{
    return SshProfile{id, "N " + id, host, 22, "u", "~/projets"};
}

// Projects profiles onto their ids in stored order, so one QCOMPARE checks both membership and
// ordering.
QStringList ids(const QList<SshProfile> &profiles)
{
    QStringList out;
    for (const SshProfile &p : profiles)
        out << p.id;
    return out;
}

} // namespace

// Runs against the real Secret Service that scripts/test starts on a private bus.
class TestSecureStore : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();

    void emptyListWhenNothingStored_data();
    void emptyListWhenNothingStored();
    void upsertReplacesInPlaceOrAppends();
    void storedTextKeepsKeyOrderAndNumberPort();
    void damagedListFailsAndWritesNothing_data();
    void damagedListFailsAndWritesNothing();
    void deleteProfileWithoutPassword();
    void deleteProfileRemovesPasswordAndActiveEntry();
    void deleteOtherProfileKeepsActiveEntry();
    void passwordsByteForByte_data();
    void passwordsByteForByte();
    void missingPasswordIsNothing();
    void deleteAbsentKeySucceeds();
    void answerSurvivesDeletionsHandledFirst();

private:
    SecureStore &store() { return SecureStore::instance(); }
};

void TestSecureStore::initTestCase()
{
    // Skipping here skips every case, so none of them runs against a keyring other than the one
    // the test script prepares.
    if (qEnvironmentVariableIsEmpty("KESTRUNE_TEST_ENV"))
        QSKIP("needs the private keyring of scripts/test");
}

void TestSecureStore::init()
{
    // Covers every key any case writes, p1 to p4 being all the ids used, so a case never sees
    // another's leftovers; deleting a key that is already absent must not throw.
    for (const QString key : {"profiles_v2", "active_profile", "pwd_p1", "pwd_p2", "pwd_p3", "pwd_p4"})
        awaitTask(store().deleteKey(key));
}

void TestSecureStore::emptyListWhenNothingStored_data()
{
    QTest::addColumn<bool>("plantEmpty");
    QTest::newRow("absent") << false;
    QTest::newRow("empty text") << true;
}

// An absent key and a key holding empty text must both load as an empty list rather than fail as
// damaged JSON.
void TestSecureStore::emptyListWhenNothingStored()
{
    QFETCH(bool, plantEmpty);
    if (plantEmpty)
        awaitTask(store().writeKey("profiles_v2", ""));
    QVERIFY(awaitTask(store().loadProfiles()).isEmpty());
}

void TestSecureStore::upsertReplacesInPlaceOrAppends()
{
    for (const char *id : {"p1", "p2", "p3"})
        awaitTask(store().upsertProfile(profile(id, "h")));
    // Editing p2 after p1..p3 exist must replace it at index 1 rather than move it to the end; the
    // new id p4 is then appended as the fourth entry.
    SshProfile edited = profile("p2", "edited.example");
    awaitTask(store().upsertProfile(edited));
    QList<SshProfile> loaded = awaitTask(store().loadProfiles());
    QCOMPARE(ids(loaded), QStringList({"p1", "p2", "p3"}));
    QCOMPARE(loaded[1], edited);

    awaitTask(store().upsertProfile(profile("p4", "new")));
    loaded = awaitTask(store().loadProfiles());
    QCOMPARE(ids(loaded), QStringList({"p1", "p2", "p3", "p4"}));
    QCOMPARE(loaded[3].host, QStringLiteral("new"));
}

void TestSecureStore::storedTextKeepsKeyOrderAndNumberPort()
{
    awaitTask(store().upsertProfile(SshProfile{"p1", "Nom", "h", 2222, "ana", "~/x"}));
    awaitTask(store().upsertProfile(SshProfile{"p2", "B", "k", 22, "", "/srv"}));
    // value_or makes a missing key show up as a readable mismatch instead of comparing an empty
    // optional.
    const QString text = awaitTask(store().readKey("profiles_v2")).value_or("<absent>");
    // Pins the exact stored text: keys in the order id, name, host, port, username, projectsRoot,
    // port as a JSON number, no spaces, and an empty username kept as "" rather than dropped.
    QCOMPARE(text, QStringLiteral(R"([{"id":"p1","name":"Nom","host":"h","port":2222,"username":"ana",)"
                                  R"("projectsRoot":"~/x"},{"id":"p2","name":"B","host":"k","port":22,)"
                                  R"("username":"","projectsRoot":"/srv"}])"));
}

void TestSecureStore::damagedListFailsAndWritesNothing_data()
{
    QTest::addColumn<QString>("stored");
    // Four kinds of damage: truncated JSON, an object instead of an array, a string element, and a
    // port written as text, which shows field types are checked as well as shape.
    QTest::newRow("not JSON") << "[{\"id\":";
    QTest::newRow("not an array") << R"({"id":"p1"})";
    QTest::newRow("element not an object") << R"(["p1"])";
    QTest::newRow("port as text") << R"([{"id":"p1","host":"h","port":"22"}])";
}

void TestSecureStore::damagedListFailsAndWritesNothing()
{
    QFETCH(QString, stored);
    awaitTask(store().writeKey("profiles_v2", stored));
    // A password and active id for p1 are planted so the checks below can show that the failing
    // deleteProfile("p1") touched neither.
    awaitTask(store().savePassword("p1", "secret"));
    awaitTask(store().saveActiveProfileId("p1"));

    // Every operation that needs the list throws; upsert and delete fail instead of overwriting
    // the damaged text with a fresh list.
    QVERIFY_THROWS_EXCEPTION(SecureStoreException, awaitTask(store().loadProfiles()));
    QVERIFY_THROWS_EXCEPTION(SecureStoreException, awaitTask(store().upsertProfile(profile("p2", "h"))));
    QVERIFY_THROWS_EXCEPTION(SecureStoreException, awaitTask(store().deleteProfile("p1")));

    // The raw text, the password and the active id all survive unchanged.
    QCOMPARE(awaitTask(store().readKey("profiles_v2")), std::optional<QString>(stored));
    QCOMPARE(awaitTask(store().loadPassword("p1")), std::optional<QString>("secret"));
    QCOMPARE(awaitTask(store().loadActiveProfileId()), std::optional<QString>("p1"));
}

void TestSecureStore::deleteProfileWithoutPassword()
{
    awaitTask(store().upsertProfile(profile("p1", "a")));
    awaitTask(store().upsertProfile(profile("p2", "b")));
    awaitTask(store().deleteProfile("p1"));
    QCOMPARE(ids(awaitTask(store().loadProfiles())), QStringList({"p2"}));
}

void TestSecureStore::deleteProfileRemovesPasswordAndActiveEntry()
{
    // p1 is both active and has a password, so deleting it must clear all three keys tied to it.
    awaitTask(store().upsertProfile(profile("p1", "a")));
    awaitTask(store().savePassword("p1", "pw"));
    awaitTask(store().saveActiveProfileId("p1"));
    awaitTask(store().deleteProfile("p1"));
    QVERIFY(awaitTask(store().loadProfiles()).isEmpty());
    QCOMPARE(awaitTask(store().loadPassword("p1")), std::nullopt);
    QCOMPARE(awaitTask(store().loadActiveProfileId()), std::nullopt);
}

void TestSecureStore::deleteOtherProfileKeepsActiveEntry()
{
    awaitTask(store().upsertProfile(profile("p1", "a")));
    awaitTask(store().upsertProfile(profile("p2", "b")));
    awaitTask(store().savePassword("p1", "pw1"));
    awaitTask(store().saveActiveProfileId("p1"));
    // Deleting p2 must leave p1's active entry and password alone: the cleanup applies only to the
    // id deleted.
    awaitTask(store().deleteProfile("p2"));
    QCOMPARE(awaitTask(store().loadActiveProfileId()), std::optional<QString>("p1"));
    QCOMPARE(awaitTask(store().loadPassword("p1")), std::optional<QString>("pw1"));
}

void TestSecureStore::passwordsByteForByte_data()
{
    QTest::addColumn<QString>("password");
    // Surrounding spaces, non-ASCII text and shell-special characters must come back unchanged,
    // with no trimming or escaping.
    QTest::newRow("spaces") << "  a b  ";
    QTest::newRow("accents") << "éàç ü ß 日本";
    QTest::newRow("quotes") << R"(it's "quoted" `x` $HOME \n)";
}

void TestSecureStore::passwordsByteForByte()
{
    QFETCH(QString, password);
    // Saving an earlier value first makes the second save an overwrite of an existing item.
    awaitTask(store().savePassword("p3", "earlier"));
    awaitTask(store().savePassword("p3", password)); // replaces
    QCOMPARE(awaitTask(store().loadPassword("p3")), std::optional<QString>(password));
}

void TestSecureStore::missingPasswordIsNothing()
{
    // Nothing stored reads back as std::nullopt, not as an empty string or an exception.
    QCOMPARE(awaitTask(store().loadPassword("p4")), std::nullopt);
    QCOMPARE(awaitTask(store().loadActiveProfileId()), std::nullopt);
}

void TestSecureStore::deleteAbsentKeySucceeds()
{
    // The second delete of the same absent key must also complete without throwing.
    awaitTask(store().deletePassword("p4"));
    awaitTask(store().deletePassword("p4"));
    QCOMPARE(awaitTask(store().loadPassword("p4")), std::nullopt);
}

// QTest's waits handle pending deletions before other queued work: the answer must still arrive.
void TestSecureStore::answerSurvivesDeletionsHandledFirst()
{
    awaitTask(store().savePassword("p4", "secret"));
    std::optional<std::optional<QString>> answer;
    // The outer optional tells "not answered yet" apart from an answer that is itself nullopt.
    auto read = [](SecureStore &from, std::optional<std::optional<QString>> &into) -> QCoro::Task<> {
        into = co_await from.loadPassword("p4");
    };
    QCoro::Task<> reading = read(store(), answer);
    // qWaitFor spins the event loop for up to 10000 ms until the coroutine writes the answer,
    // processing deferred deletions along the way.
    QVERIFY(QTest::qWaitFor([&] { return answer.has_value(); }, 10000));
    QCOMPARE(*answer, std::optional<QString>("secret"));
    // Awaiting the finished task lets any exception from the coroutine surface here, before answer
    // goes out of scope.
    awaitTask(std::move(reading));
}

QTEST_GUILESS_MAIN(TestSecureStore)
#include "tst_secure_store.moc"
