/*
 * Pins the session-name and project helpers against fixed strings. tmuxSessionForPath is expected
 * to ignore surrounding blanks, repeated and trailing slashes, keep the last segment sanitized,
 * and append a 16-digit lower-case hex FNV-1a 64 hash; the plain and messy rows give the same
 * name, so the hash covers the normalised path. The internal _fnv1aHex and _sanitize are checked
 * directly, and projectForPath must agree with tmuxSessionForPath.
 */
#include "models/project.h"

#include <QTest>

class TestSessionNames : public QObject {
    Q_OBJECT
private slots:
    void tmuxSessionForPath_data();
    void tmuxSessionForPath();
    void fnv1aPublishedVectors_data();
    void fnv1aPublishedVectors();
    void sanitizeUsesEcmaScriptWhiteSpace_data();
    void sanitizeUsesEcmaScriptWhiteSpace();
    void projectForPathNamesAfterLastSegment();
};

void TestSessionNames::tmuxSessionForPath_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain") << "/Users/me/projets/demo" << "ot-demo-d44245d5185eb0f1";
    QTest::newRow("blanks, doubled and trailing slashes")
        << "  /Users/me//projets/demo///" << "ot-demo-d44245d5185eb0f1";
    QTest::newRow("space and full stop") << "/Users/me/projets/my app.beta" << "ot-my_app_beta-d46b09ff4f151df5";
    QTest::newRow("colon and accent") << QString::fromUtf8("/Users/me/projets/Été:2024")
                                      << QString::fromUtf8("ot-Été_2024-bb2c87c28f5aa8f8");
    QTest::newRow("root") << "/" << "ot--af63a24c860189fe";
    // The empty path hashes to the same value as the empty-string vector below, and its empty name
    // segment leaves two dashes.
    QTest::newRow("empty") << "" << "ot--cbf29ce484222325";
    QTest::newRow("one letter") << "a" << "ot-a-af63dc4c8601ec8c";
    // The hash's last eight digits start with 0, so this row catches formatting that drops zero
    // padding.
    QTest::newRow("low half keeps leading zeros") << "/Users/me/projets/p1800" << "ot-p1800-bbb82bef0409bac3";
    // An empty expected value selects the looser checks below instead of an exact name.
    QTest::newRow("upper case kept in the middle") << "/srv/MyApp" << QString();
}

void TestSessionNames::tmuxSessionForPath()
{
    QFETCH(QString, path);
    QFETCH(QString, expected);
    const QString name = ::tmuxSessionForPath(path);
    if (expected.isEmpty()) {
        QVERIFY(name.startsWith(QLatin1String("ot-MyApp-")));
        // 9 is the length of "ot-MyApp-"; the rest must be 16 lower-case characters.
        const QString hash = name.mid(9);
        QCOMPARE(hash.size(), 16);
        QCOMPARE(hash, hash.toLower());
        return;
    }
    QCOMPARE(name, expected);
}

// Published FNV-1a 64 test vectors (Fowler/Noll/Vo reference test suite).
void TestSessionNames::fnv1aPublishedVectors_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("hash");
    QTest::newRow("empty") << "" << "cbf29ce484222325";
    QTest::newRow("a") << "a" << "af63dc4c8601ec8c";
    QTest::newRow("b") << "b" << "af63df4c8601f1a5";
    QTest::newRow("foo") << "foo" << "dcb27518fed9d577";
    QTest::newRow("foobar") << "foobar" << "85944171f73967e8";
    QTest::newRow("chongo") << "chongo was here!\n" << "46810940eff5f915";
}

void TestSessionNames::fnv1aPublishedVectors()
{
    QFETCH(QString, text);
    QFETCH(QString, hash);
    // The result must be exactly the 16-digit lower-case hex form of the vector.
    QCOMPARE(session_names::_fnv1aHex(text), hash);
}

void TestSessionNames::sanitizeUsesEcmaScriptWhiteSpace_data()
{
    QTest::addColumn<QString>("segment");
    QTest::addColumn<QString>("expected");
    QTest::newRow("tab and newline") << "a\tb\nc" << "a_b_c";
    // Each of these counts as white space in ECMAScript and becomes one underscore per character.
    QTest::newRow("no-break space") << QString::fromUtf16(u"a\u00A0b") << "a_b";
    QTest::newRow("byte order mark") << QString::fromUtf16(u"a\uFEFFb") << "a_b";
    QTest::newRow("en quad .. hair space") << QString::fromUtf16(u"a\u2000b\u200Ac") << "a_b_c";
    QTest::newRow("ideographic space") << QString::fromUtf16(u"a\u3000b") << "a_b";
    QTest::newRow("line separator") << QString::fromUtf16(u"a\u2028b") << "a_b";
    // Not white space for ECMAScript, though some engines treat them so.
    QTest::newRow("zero width space stays") << QString::fromUtf16(u"a\u200Bb") << QString::fromUtf16(u"a\u200Bb");
    QTest::newRow("next line stays") << QString::fromUtf16(u"a\u0085b") << QString::fromUtf16(u"a\u0085b");
    // '.', ':' and '/' become underscores; '-', '_', '$', quotes and accented letters are kept.
    QTest::newRow("punctuation") << "x.y:z/w" << "x_y_z_w";
    QTest::newRow("others stay") << "é-ü_$'\"" << "é-ü_$'\"";
}

void TestSessionNames::sanitizeUsesEcmaScriptWhiteSpace()
{
    QFETCH(QString, segment);
    QFETCH(QString, expected);
    QCOMPARE(session_names::_sanitize(segment), expected);
}

void TestSessionNames::projectForPathNamesAfterLastSegment()
{
    // The trailing slash is dropped from both path and name, and tmux equals the name produced for
    // the path without it.
    const Project p = projectForPath(QStringLiteral("/Users/me/projets/demo/"));
    QCOMPARE(p.name, QStringLiteral("demo"));
    QCOMPARE(p.path, QStringLiteral("/Users/me/projets/demo"));
    QCOMPARE(p.tmux, QStringLiteral("ot-demo-d44245d5185eb0f1"));
}

QTEST_GUILESS_MAIN(TestSessionNames)
#include "tst_session_names.moc"
