/*
 * Checks visibleLabel with a data-driven Qt test: each row pairs a name with the label it must
 * become. The test function also checks that the label has the same length as the name and holds
 * no control character and no line or paragraph separator.
 */
#include "util/visible_label.h"

#include <QtTest>

class TestVisibleLabel : public QObject {
    Q_OBJECT
private slots:
    void controlCharactersShowAsSymbols_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("label");
        QTest::newRow("a plain name stays") << "web-frontend" << "web-frontend";
        QTest::newRow("accents, emoji and spaces stay") << "projet été 👩‍💻" << "projet été 👩‍💻";
        QTest::newRow("a newline is the line-feed picture") << "deux\nlignes" << "deux␊lignes";
        QTest::newRow("a carriage return and a tab") << "a\rb\tc" << "a␍b␉c";
        // fromUtf16 with an explicit length of 8 keeps the embedded NUL, which would otherwise end
        // the literal. The eight units are escape, '[', '3', '1', 'm', NUL, 'x' and the unit
        // separator, matching the eight symbols expected.
        QTest::newRow("escape, NUL and the unit separator") << QString::fromUtf16(u"\x1b[31m\0x\x1f", 8)
                                                             << "␛[31m␀x␟";
        QTest::newRow("delete") << "a\x7f" << "a␡";
        // U+0085 has no control picture of its own, so the expected label holds the replacement
        // character in its place.
        QTest::newRow("a C1 control (next line)") << QString::fromUtf16(u"a\u0085b") << "a�b";
        QTest::newRow("line and paragraph separators") << QString::fromUtf16(u"a\u2028b\u2029c") << "a␤b¶c";
    }
    void controlCharactersShowAsSymbols()
    {
        QFETCH(QString, name);
        QFETCH(QString, label);
        const QString shown = visibleLabel(name);
        QCOMPARE(shown, label);
        // Whatever the name, the label is one line of the same length.
        QCOMPARE(shown.size(), name.size());
        // The loop walks UTF-16 units, so the emoji row is checked unit by unit as surrogates,
        // whose category is not Other_Control.
        for (const QChar c : shown)
            QVERIFY2(c.category() != QChar::Other_Control && c != QChar::LineSeparator && c != QChar::ParagraphSeparator,
                     qPrintable(shown));
    }
};

QTEST_GUILESS_MAIN(TestVisibleLabel)
#include "tst_visible_label.moc"
