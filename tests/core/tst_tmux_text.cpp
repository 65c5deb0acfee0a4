#include "util/tmux_text.h"
#include "tmux_fixture.h"

#include <QtTest>

class TestTmuxText : public QObject {
    Q_OBJECT
private slots:
    void storedNameIsWhatTmuxLists_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("stored");
        QTest::newRow("plain") << "ot-demo-0123" << "ot-demo-0123";
        QTest::newRow("quotes") << "a'b\"c`d" << "a'b\"c`d";
        QTest::newRow("dollar before a letter") << "a$HOME" << "a\\$HOME";
        QTest::newRow("dollar before brace") << "a${x}" << "a\\${x}";
        QTest::newRow("dollar before underscore") << "a$_" << "a\\$_";
        QTest::newRow("dollar before digit") << "a$1" << "a$1";
        QTest::newRow("dollar at the end") << "a$" << "a$";
        QTest::newRow("backslash") << "a\\b\\" << "a\\\\b\\\\";
        QTest::newRow("backslash before a letter") << "a\\nb" << "a\\\\nb";
        QTest::newRow("line break") << "a\nb" << "a\\nb";
        QTest::newRow("hash and braces") << "C# #S #{x} ##" << "C# #S #{x} ##";
        QTest::newRow("colon and dot") << "a:b.c" << "a_b_c";
        QTest::newRow("control characters") << QString("a\x01" "b\x7f" "c\x07") << "a\\001b\\177c\\a";
        QTest::newRow("accents and symbols") << "été✓—" << "été✓—";
    }
    void storedNameIsWhatTmuxLists()
    {
        QFETCH(QString, name);
        QFETCH(QString, stored);
        QCOMPARE(tmuxStoredName(name), stored);

        TmuxFixture fixture;
        QVERIFY(fixture.newSession(name, fixture.home()));
        QCOMPARE(fixture.sessions(), QStringList{stored});
        // The exact-match target finds it, and only it.
        QCOMPARE(fixture.paneFormat(name, QStringLiteral("#{session_id}")), QStringLiteral("$0"));
        int code = -1;
        fixture.tmux({QStringLiteral("has-session"), QStringLiteral("-t"), tmuxSessionTarget(name.chopped(1))}, &code);
        QCOMPARE(code, 1);
        // A name read back from the listing is a target as it is.
        fixture.tmux({QStringLiteral("has-session"), QStringLiteral("-t"), tmuxListedSessionTarget(stored)}, &code);
        QCOMPARE(code, 0);
        // A listed name turned back into a given name reaches the same session.
        QCOMPARE(tmuxStoredName(tmuxGivenName(stored)), stored);
        fixture.tmux({QStringLiteral("has-session"), QStringLiteral("-t"), tmuxSessionTarget(tmuxGivenName(stored))}, &code);
        QCOMPARE(code, 0);
        const QByteArray id = fixture.tmux({QStringLiteral("display-message"), QStringLiteral("-p"), QStringLiteral("-t"),
                                            tmuxListedWindowTarget(stored), QStringLiteral("#{session_id}")});
        QCOMPARE(id, QByteArray("$0\n"));
    }

    void formatLiteralSurvivesExpansion()
    {
        TmuxFixture fixture;
        const QString folder = fixture.makeFolder(QStringLiteral("d#{y} #S ##"));
        QVERIFY(fixture.newSession(QStringLiteral("s"), folder));
        QCOMPARE(fixture.paneFormat(QStringLiteral("s"), QStringLiteral("#{pane_current_path}")), folder);
    }
};

QTEST_GUILESS_MAIN(TestTmuxText)
#include "tst_tmux_text.moc"
