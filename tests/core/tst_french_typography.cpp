/*
 * Checks frenchTypography against a table of French sentences. Each row gives the input and the
 * expected output with "_" standing for a no-break space and "~" for a narrow one. spaces() turns
 * both columns into the real characters before comparing. The rows cover punctuation that takes a
 * space before it, guillemets that get spaces added or replaced, and text that must stay as it is.
 */
#include "util/french_typography.h"

#include <QtTest>

namespace {
// Written visibly in the table: "_" a no-break space, "~" a narrow one.
QString spaces(QString text)
{
    return text.replace(u'_', QChar(0x00A0)).replace(u'~', QChar(0x202F));
}
} // namespace

class TestFrenchTypography : public QObject {
    Q_OBJECT
private slots:
    void noBreakSpaces_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("typeset");
        QTest::newRow("narrow no-break space before a question mark")
            << "(votre iPhone ?)" << "(votre iPhone~?)";
        QTest::newRow("narrow before ! and ;") << "Terminé ! Suite ; fin" << "Terminé~! Suite~; fin";
        QTest::newRow("no-break space before a colon") << "Échec : connexion refusée" << "Échec_: connexion refusée";
        QTest::newRow("inside guillemets, spaces replaced") << "le dossier « web » manque" << "le dossier «_web_» manque";
        QTest::newRow("inside guillemets, spaces added") << "le dossier «web» manque" << "le dossier «_web_» manque";
        // A sign with no space before it gets none, so URLs, times and words glued to "!" pass
        // unchanged.
        QTest::newRow("no space before the sign: none added") << "https://exemple.fr?q=1 12:30 Salut!"
                                                              << "https://exemple.fr?q=1 12:30 Salut!";
        QTest::newRow("a sign at the start of the text") << "? inconnu" << "? inconnu";
        // Spaces that are already no-break stay as they are, while the plain space before "?"
        // still becomes narrow.
        QTest::newRow("already typeset text stays") << "Échec_: «_a_» ?" << "Échec_: «_a_»~?";
        QTest::newRow("several signs in a row") << "Vraiment ?!" << "Vraiment~?!";
        // Only the space before the closing guillemet is changed when a line break follows the
        // opening one.
        QTest::newRow("a guillemet at the end of a line") << "dit «\nsuite »" << "dit «\nsuite_»";
    }
    void noBreakSpaces()
    {
        QFETCH(QString, text);
        QFETCH(QString, typeset);
        // Both columns go through spaces(), so a row cannot express a literal "_" or "~" in the
        // text.
        QCOMPARE(frenchTypography(spaces(text)), spaces(typeset));
    }
};

QTEST_GUILESS_MAIN(TestFrenchTypography)
#include "tst_french_typography.moc"
