/*
 * Tests SshProfile's static helpers and its JSON form. tryParseCommand turns a pasted ssh command
 * line into a profile, or into nothing when no usable destination is found. fromJson fills missing
 * or null fields with defaults but throws on fields of the wrong type. toJsonText writes a fixed
 * key order that fromJson reads back to an equal profile. The remaining tests check the shape and
 * uniqueness of newId and the port range isValidPort accepts.
 */
#include "models/ssh_profile.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>
#include <QtTest>

#include <limits>

class TestSshProfile : public QObject {
    Q_OBJECT
private slots:
    void parseCommand_data();
    void parseCommand();
    void fromJsonDefaults_data();
    void fromJsonDefaults();
    void fromJsonRejectsWrongTypes_data();
    void fromJsonRejectsWrongTypes();
    void toJsonKeyOrder();
    void jsonRoundTrip();
    void newIdShape();
    void newIdsDifferEvenInOneMicrosecond();
    void portValidity_data();
    void portValidity();
};

// Invalid JSON, or a top-level value that is not an object, gives an empty object, the same as
// "{}".
static QJsonObject object(const char *json)
{
    return QJsonDocument::fromJson(json).object();
}

// Each row gives the text, whether a profile is found, and the name, host, port and user it must
// hold.
void TestSshProfile::parseCommand_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("user");

    // The name is user@host when a user is known and the bare host otherwise; the port is 22
    // unless -p sets it.
    QTest::newRow("ssh -p 2222 user@host") << "ssh -p 2222 ana@box.example" << true << "ana@box.example"
                                           << "box.example" << 2222 << "ana";
    QTest::newRow("destination alone") << "box.example" << true << "box.example" << "box.example" << 22 << "";
    QTest::newRow("-p glued") << "ssh -p2222 box" << true << "box" << "box" << 2222 << "";
    // The word after -p is consumed even when it is no number, so "abc" never becomes the host and
    // the port stays 22.
    QTest::newRow("-p not a number consumed") << "ssh -p abc box" << true << "box" << "box" << 22 << "";
    // A 0x prefix is read as hexadecimal: 0x10 gives 16.
    QTest::newRow("-p hexadecimal") << "ssh -p 0x10 box" << true << "box" << "box" << 16 << "";
    // Out-of-range ports are stored as read; isValidPort, tested below, is where they are refused.
    QTest::newRow("-p negative kept for the caller to refuse") << "ssh -p -5 box" << true << "box" << "box" << -5 << "";
    QTest::newRow("-p past 65535 kept for the caller to refuse") << "ssh -p 70000 box" << true << "box" << "box"
                                                                 << 70000 << "";
    // Values beyond int saturate at its maximum or minimum, so a huge number cannot wrap round to
    // a port that looks valid.
    QTest::newRow("-p past any integer never reads as another number")
        << "ssh -p 99999999999999999999 box" << true << "box" << "box" << std::numeric_limits<int>::max() << "";
    QTest::newRow("-p below any integer never reads as another number")
        << "ssh -p -99999999999 box" << true << "box" << "box" << std::numeric_limits<int>::min() << "";
    QTest::newRow("-p hexadecimal past any integer") << "ssh -p 0x1000000000000000000 box" << true << "box" << "box"
                                                     << std::numeric_limits<int>::max() << "";
    // Only the leading digits of a glued value count: "-p22x" gives 22.
    QTest::newRow("-p glued junk ignored") << "ssh -p22x box" << true << "box" << "box" << 22 << "";
    QTest::newRow("last -p wins") << "ssh -p 1 -p 2 box" << true << "box" << "box" << 2 << "";
    // -l sets the user whether it comes before or after the destination, glued or separate.
    QTest::newRow("-l before") << "ssh -l bob box" << true << "bob@box" << "box" << 22 << "bob";
    QTest::newRow("-l after") << "ssh box -l bob" << true << "bob@box" << "box" << 22 << "bob";
    QTest::newRow("-l glued") << "ssh -lbob box" << true << "bob@box" << "box" << 22 << "bob";
    // A user written in the destination takes precedence over -l.
    QTest::newRow("destination user overrides -l") << "ssh -l bob eve@box" << true << "eve@box" << "box" << 22
                                                   << "eve";
    // -i and -o take a value, which is skipped rather than read as the destination; -v takes none.
    QTest::newRow("-i value not the host") << "ssh -i ~/.ssh/id box" << true << "box" << "box" << 22 << "";
    QTest::newRow("-o value skipped") << "ssh -o Port=3 box" << true << "box" << "box" << 22 << "";
    QTest::newRow("-v takes nothing") << "ssh -v box" << true << "box" << "box" << 22 << "";
    // Words after the destination are a remote command and are ignored.
    QTest::newRow("remote command ignored") << "ssh box uptime -a" << true << "box" << "box" << 22 << "";
    QTest::newRow("ssh anywhere skipped") << "box ssh" << true << "box" << "box" << 22 << "";
    // The split is at the last @, so the user part may itself contain @.
    QTest::newRow("two @ split at last") << "a@b@box" << true << "a@b@box" << "box" << 22 << "a@b";
    // An empty user part leaves no user, and the name is just the host.
    QTest::newRow("empty user before @") << "@box" << true << "box" << "box" << 22 << "";
    // Any run of spaces, tabs or newlines separates words.
    QTest::newRow("white space runs") << "  ssh\t-p   2200\n box  " << true << "box" << "box" << 2200 << "";
    QTest::newRow("no-break space separates") << QString("ssh\u00a0ana@box") << true << "ana@box" << "box" << 22 << "ana";
    // The byte order mark and Unicode space and line separators count as white space; U+0085 in
    // the next row does not, so it stays inside the destination.
    QTest::newRow("Unicode spaces separate")
        << QString("\ufeffssh\u3000-p\u20022200\u2028box\u202f") << true << "box" << "box" << 2200 << "";
    QTest::newRow("next line is no white space") << QString("ssh a\u0085b") << true << QString("a\u0085b")
                                                 << QString("a\u0085b") << 22 << "";
    // An option at the end with no value is ignored instead of failing the parse.
    QTest::newRow("trailing -p ignored") << "box -p" << true << "box" << "box" << 22 << "";
    QTest::newRow("trailing -l ignored") << "box -l" << true << "box" << "box" << 22 << "";
    // A destination with nothing after @ has no host, so no profile is found.
    QTest::newRow("destination ending in @") << "ssh ana@" << false << "" << "" << 0 << "";
    QTest::newRow("empty text") << "" << false << "" << "" << 0 << "";
    QTest::newRow("only spaces") << "   " << false << "" << "" << 0 << "";
    QTest::newRow("only options") << "ssh -v -p 22 -i key" << false << "" << "" << 0 << "";
    // A user or host beginning with "-" would reach ssh as an option.
    QTest::newRow("-l option as user") << "ssh -l -oProxyCommand=touch box" << false << "" << "" << 0 << "";
    QTest::newRow("glued -l option as user") << "ssh -l-oProxyCommand=x box" << false << "" << "" << 0 << "";
    QTest::newRow("option as host after @") << "ssh ana@-oProxyCommand=x" << false << "" << "" << 0 << "";
    QTest::newRow("option as user before @") << "ssh -oX@box" << false << "" << "" << 0 << "";
}

void TestSshProfile::parseCommand()
{
    QFETCH(QString, text);
    QFETCH(bool, found);
    // nullopt when no usable destination is found.
    const std::optional<SshProfile> p = SshProfile::tryParseCommand(text);
    QCOMPARE(p.has_value(), found);
    if (!found)
        return;
    QTEST(p->name, "name");
    QTEST(p->host, "host");
    QTEST(p->port, "port");
    QTEST(p->username, "user");
    // Parsed profiles always get the default projects root and an id of "p" followed by digits.
    QCOMPARE(p->projectsRoot, QStringLiteral("~/projets"));
    QVERIFY(QRegularExpression(QStringLiteral("^p[0-9]+$")).match(p->id).hasMatch());
}

// Valid ports run from 1 to 65535 inclusive.
void TestSshProfile::portValidity_data()
{
    QTest::addColumn<int>("port");
    QTest::addColumn<bool>("valid");
    QTest::newRow("zero is no port") << 0 << false;
    QTest::newRow("the first port") << 1 << true;
    QTest::newRow("the usual port") << 22 << true;
    QTest::newRow("the last port") << 65535 << true;
    QTest::newRow("one past the last") << 65536 << false;
    QTest::newRow("negative") << -5 << false;
}

void TestSshProfile::portValidity()
{
    QFETCH(int, port);
    QTEST(SshProfile::isValidPort(port), "valid");
}

// Each row gives JSON text and the fields fromJson must produce from it.
void TestSshProfile::fromJsonDefaults_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("root");

    // With no name and an empty host the name falls back to "Machine"; with a host, as in the rows
    // below, the name is the host.
    QTest::newRow("no name, empty host") << QByteArray(R"({"id":"p1","host":""})") << "Machine" << "" << 22 << ""
                                         << "~/projets";
    QTest::newRow("nothing at all") << QByteArray("{}") << "Machine" << "" << 22 << "" << "~/projets";
    QTest::newRow("no port") << QByteArray(R"({"id":"p1","name":"N","host":"h"})") << "N" << "h" << 22 << ""
                             << "~/projets";
    // A name of only spaces counts as missing, but a non-blank name is kept with its spaces.
    QTest::newRow("blank name takes host") << QByteArray(R"({"id":"p1","name":"   ","host":"h"})") << "h" << "h"
                                           << 22 << "" << "~/projets";
    QTest::newRow("name kept untrimmed") << QByteArray(R"({"id":"p1","name":" N ","host":"h"})") << " N " << "h"
                                         << 22 << "" << "~/projets";
    // null is treated as a missing key, not as a wrong type.
    QTest::newRow("nulls are defaults")
        << QByteArray(R"({"id":"p1","name":null,"host":null,"port":null,"username":null,"projectsRoot":null})")
        << "Machine" << "" << 22 << "" << "~/projets";
    // A fractional port is truncated: 2222.9 gives 2222.
    QTest::newRow("fraction cut") << QByteArray(R"({"id":"p1","host":"h","port":2222.9})") << "h" << "h" << 2222
                                  << "" << "~/projets";
    QTest::newRow("largest port") << QByteArray(R"({"host":"h","port":65535})") << "h" << "h" << 65535 << "" << "~/projets";
    // Ports out of range fall back to 22: 1e300 does not fit an int, 65536 is past the last port,
    // 0.5 truncates to the invalid 0, and -2222 is negative.
    QTest::newRow("port past any integer is the default") << QByteArray(R"({"host":"h","port":1e300})") << "h" << "h"
                                                           << 22 << "" << "~/projets";
    QTest::newRow("port past 65535 is the default") << QByteArray(R"({"host":"h","port":65536})") << "h" << "h" << 22
                                                     << "" << "~/projets";
    QTest::newRow("port zero is the default") << QByteArray(R"({"host":"h","port":0.5})") << "h" << "h" << 22 << ""
                                               << "~/projets";
    QTest::newRow("negative port is the default") << QByteArray(R"({"host":"h","port":-2222})") << "h" << "h" << 22
                                                   << "" << "~/projets";
    QTest::newRow("all set")
        << QByteArray(R"({"id":"p1","name":"N","host":"h","port":7,"username":"u","projectsRoot":"/srv"})") << "N"
        << "h" << 7 << "u" << "/srv";
}

void TestSshProfile::fromJsonDefaults()
{
    QFETCH(QByteArray, json);
    const SshProfile p = SshProfile::fromJson(object(json));
    QTEST(p.name, "name");
    QTEST(p.host, "host");
    QTEST(p.port, "port");
    QTEST(p.username, "user");
    QTEST(p.projectsRoot, "root");
}

// A present, non-null value of the wrong JSON type is rejected with std::invalid_argument instead
// of being replaced by a default.
void TestSshProfile::fromJsonRejectsWrongTypes_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::newRow("port as string") << QByteArray(R"({"id":"p1","port":"22"})");
    QTest::newRow("host as number") << QByteArray(R"({"id":"p1","host":5})");
    QTest::newRow("id as bool") << QByteArray(R"({"id":true})");
    QTest::newRow("name as array") << QByteArray(R"({"name":[]})");
    QTest::newRow("username as object") << QByteArray(R"({"username":{}})");
    QTest::newRow("root as number") << QByteArray(R"({"projectsRoot":1})");
}

void TestSshProfile::fromJsonRejectsWrongTypes()
{
    QFETCH(QByteArray, json);
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, SshProfile::fromJson(object(json)));
}

void TestSshProfile::toJsonKeyOrder()
{
    // The name holds quotes and a non-ASCII letter to check escaping.
    const SshProfile p{"p42", "Nom \"é\"", "h.example", 2222, "ana", "~/src"};
    // Keys come out in a fixed order, quotes are escaped, and the é stays as UTF-8 text.
    const char *expected = R"({"id":"p42","name":"Nom \"é\"","host":"h.example","port":2222,)"
                           R"("username":"ana","projectsRoot":"~/src"})";
    QCOMPARE(p.toJsonText(), QString::fromUtf8(expected));
}

void TestSshProfile::jsonRoundTrip()
{
    const SshProfile p{"p42", "N", "h", 2222, "ana", "~/src"};
    // Round trips through the object and through the text form; both rely on SshProfile's
    // operator==.
    QCOMPARE(SshProfile::fromJson(p.toJson()), p);
    QCOMPARE(SshProfile::fromJson(QJsonDocument::fromJson(p.toJsonText().toUtf8()).object()), p);
}

void TestSshProfile::newIdShape()
{
    const QString id = SshProfile::newId();
    // "p" then 16 digits, the first of them non-zero.
    QVERIFY2(QRegularExpression(QStringLiteral("^p[1-9][0-9]{15}$")).match(id).hasMatch(), qPrintable(id));
    // The digits read as a count of microseconds since the epoch, within a minute of the current
    // clock.
    const qint64 micros = id.mid(1).toLongLong();
    const qint64 now = QDateTime::currentMSecsSinceEpoch() * 1000;
    QVERIFY(qAbs(now - micros) < 60 * 1000 * 1000);
}

void TestSshProfile::newIdsDifferEvenInOneMicrosecond()
{
    // 10000 ids made back to back, so many fall within the same microsecond; all of them must
    // still differ.
    QSet<QString> ids;
    for (int i = 0; i < 10000; ++i)
        ids.insert(SshProfile::newId());
    QCOMPARE(ids.size(), 10000);
}

QTEST_GUILESS_MAIN(TestSshProfile)
#include "tst_ssh_profile.moc"
