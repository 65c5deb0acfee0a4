/*
 * Tests the prediction of how tmux stores and lists a session name against a real tmux started by
 * TmuxFixture. The table test checks tmuxStoredName on hand-picked names, then creates each
 * session and reads it back through several targets. The random test creates many sessions from
 * generated names and compares every listed name with the prediction. A last test passes a folder
 * path full of format syntax and checks it arrives unchanged.
 */
#include "util/tmux_text.h"
#include "tmux_fixture.h"

#include <QRandomGenerator>
#include <QtTest>

namespace {
// A random name mixing what tmux treats apart: ASCII with its special characters, controls, C1
// controls, separators, noncharacters, unassigned and private code points, marks, wide and astral
// characters.
QString randomName(QRandomGenerator &random)
{
    // Each draw picks one range with equal chance and then a code point within it. Because of
    // this, a small range weighs as much as a large one. Narrow ranges that sit inside wider ones,
    // such as {0x23, 0x24} inside {0x20, 0x7e}, make those code points come up more often.
    static const QList<QPair<char32_t, char32_t>> ranges = {
        {0x20, 0x7e}, {0x23, 0x24}, {0x2e, 0x3a}, {0x5b, 0x5c}, {0x01, 0x1f}, {0x7f, 0x9f}, {0xa0, 0x24f},
        {0x300, 0x36f}, {0x370, 0x3ff}, {0x2000, 0x206f}, {0xe000, 0xe0ff}, {0xfdd0, 0xfdef}, {0xfff0, 0xffff},
        {0x4e00, 0x9fff}, {0x1f300, 0x1faff}, {0xe0000, 0xe01ff}, {0x10000, 0x10ffff}, {0x100, 0xd7ff},
    };
    QString name;
    // The name holds 1 to 10 code points, since bounded(10) returns 0 to 9.
    const int length = 1 + int(random.bounded(10));
    for (int i = 0; i < length; ++i) {
        const auto &[low, high] = ranges.at(qsizetype(random.bounded(quint32(ranges.size()))));
        const char32_t c = low + random.bounded(quint32(high - low + 1));
        // Code points above 0xffff become surrogate pairs, so the QString can be longer than
        // length.
        name += QString::fromUcs4(&c, 1);
    }
    return name;
}
} // namespace

class TestTmuxText : public QObject {
    Q_OBJECT
private slots:
    void storedNameIsWhatTmuxLists_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("stored");
        // Each row gives the name as handed to tmux and the name tmux is expected to list for it.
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
        // The literal is split after each \x escape so that the next letter (b, c) is not read as
        // another hex digit. BEL comes out as its short escape \a, and the others come out as
        // three octal digits.
        QTest::newRow("control characters") << QString("a\x01" "b\x7f" "c\x07") << "a\\001b\\177c\\a";
        QTest::newRow("accents and symbols") << "été✓—" << "été✓—";
        QTest::newRow("hash before a bracket stays doubled") << "a#[b" << "a##[b";
        QTest::newRow("hash run before a bracket") << "a##[b #x" << "a####[b #x";
        // Characters shown in octal are written as their UTF-8 bytes. For example, U+0085 is the
        // bytes 0xC2 0x85, which gives \302\205.
        QTest::newRow("C1 control in octal") << QString("c1\u0085x") << "c1\\302\\205x";
        QTest::newRow("line separator in octal") << QString("a\u2028b") << "a\\342\\200\\250b";
        QTest::newRow("noncharacter in octal") << QString("x\ufdd0y") << "x\\357\\267\\220y";
        QTest::newRow("unassigned in octal") << QString("x\u0378y") << "x\\315\\270y";
        QTest::newRow("private use and zero width kept") << QString("x\ue000\u200by") << QString("x\ue000\u200by");
        // The colon is replaced by an underscore, and the dollar now sits before an underscore and
        // gets escaped. This shows the replacement happens before the dollar rule.
        QTest::newRow("dollar before a colon") << "a$:b" << "a\\$_b";
        QTest::newRow("dollar before a dot") << "a$.b" << "a\\$_b";
        QTest::newRow("semicolon at the end") << "notes;" << "notes;";
        QTest::newRow("backslash and semicolon at the end") << "a\\;" << "a\\\\;";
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
        // tmux can also match a target by prefix. The target built from the name less its last
        // character must still find nothing (exit code 1).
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
        // display-message -p ends its output with a newline.
        QCOMPARE(id, QByteArray("$0\n"));
    }

    // Whatever the name, the prediction is what a real tmux keeps (the seed is printed to replay).
    void storedNameMatchesTmuxForRandomNames()
    {
        // Setting KESTRUNE_TEST_SEED replays the run whose seed a failure message printed.
        const quint32 seed = qEnvironmentVariableIsSet("KESTRUNE_TEST_SEED")
                                 ? quint32(qEnvironmentVariableIntValue("KESTRUNE_TEST_SEED"))
                                 : QRandomGenerator::global()->generate();
        QRandomGenerator random(seed);
        TmuxFixture fixture;
        QHash<QString, QString> nameOfId;
        for (int i = 0; i < 150; ++i) {
            const QString name = randomName(random);
            int code = -1;
            // -P -F prints the new session's id, which keys the name that created it. The pane
            // runs cat.
            const QByteArray id = fixture.tmux({QStringLiteral("new-session"), QStringLiteral("-d"), QStringLiteral("-P"),
                                                QStringLiteral("-F"), QStringLiteral("#{session_id}"), QStringLiteral("-s"),
                                                tmuxFormatLiteral(name), QStringLiteral("cat")},
                                               &code);
            // Two given names can be stored the same way, for example "a:b" and "a.b" both become
            // "a_b". The second new-session then fails and is left out.
            if (code == 0) // another name may have led to the same session already
                nameOfId.insert(QString::fromUtf8(id).trimmed(), name);
        }
        // At most 30 of the 150 names may be lost to such collisions.
        QVERIFY2(nameOfId.size() > 120, qPrintable(QStringLiteral("seed %1").arg(seed)));
        const QStringList listed = QString::fromUtf8(fixture.tmux({QStringLiteral("list-sessions"), QStringLiteral("-F"),
                                                                    QStringLiteral("#{session_id}|#{session_name}")}))
                                       .split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(listed.size(), nameOfId.size());
        for (const QString &line : listed) {
            // Session ids contain no '|', so the first bar separates the id even when the name
            // holds bars.
            const qsizetype bar = line.indexOf(u'|');
            const QString name = nameOfId.value(line.left(bar));
            QVERIFY2(tmuxStoredName(tmuxGivenName(line.mid(bar + 1))) == line.mid(bar + 1),
                     qPrintable(QStringLiteral("seed %1: %2 does not read back").arg(seed).arg(line.mid(bar + 1))));
            // The name is percent-encoded in the message so that control and invisible characters
            // show up in the log.
            QVERIFY2(tmuxStoredName(name) == line.mid(bar + 1),
                     qPrintable(QStringLiteral("seed %1: %2 is listed as %3, predicted %4")
                                    .arg(seed)
                                    .arg(QString::fromLatin1(name.toUtf8().toPercentEncoding()), line.mid(bar + 1),
                                         tmuxStoredName(name))));
        }
    }

    void formatLiteralSurvivesExpansion()
    {
        TmuxFixture fixture;
        // The folder name holds format sequences, a doubled hash and a semicolon. The pane's
        // current path must equal the folder, so none of these was expanded or cut.
        const QString folder = fixture.makeFolder(QStringLiteral("d#{y} #S ##;"));
        QVERIFY(fixture.newSession(QStringLiteral("s"), folder));
        QCOMPARE(fixture.paneFormat(QStringLiteral("s"), QStringLiteral("#{pane_current_path}")), folder);
    }
};

// Runs under QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestTmuxText)
#include "tst_tmux_text.moc"
