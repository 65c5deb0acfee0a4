/*
 * Checks which locale the toolkit's own texts follow. A French system locale is kept as it is, the
 * C locale is treated as French, and any other language gets en_US. Applying this on the
 * application makes French the default QLocale and turns Qt's dialog buttons French.
 */
#include "platform/toolkit_language.h"

#include <QCoreApplication>
#include <QtTest>

class TestToolkitLanguage : public QObject {
    Q_OBJECT
private slots:
    void localeFor_data()
    {
        QTest::addColumn<QString>("system");
        QTest::addColumn<QString>("toolkit");
        QTest::newRow("French stays French") << "fr_FR" << "fr_FR";
        QTest::newRow("any French, as it is") << "fr_CA" << "fr_CA";
        QTest::newRow("no locale set (C) is French") << "C" << "fr_FR";
        QTest::newRow("another language keeps English") << "de_DE" << "en_US";
        QTest::newRow("English stays English") << "en_GB" << "en_US";
    }
    void localeFor()
    {
        QFETCH(QString, system);
        QFETCH(QString, toolkit);
        QCOMPARE(toolkitLocaleFor(QLocale(system)).name(), toolkit);
    }

    void qtSpeaksFrenchWhenNoLocaleIsSet()
    {
        // useToolkitLanguage reports whether it applied the language. Afterwards the default
        // QLocale must be French.
        QVERIFY(useToolkitLanguage(*QCoreApplication::instance(), QLocale::c()));
        QCOMPARE(QLocale().language(), QLocale::French);
        // The buttons of the toolkit's dialogs.
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Annuler"));
    }
};

QTEST_GUILESS_MAIN(TestToolkitLanguage)
#include "tst_toolkit_language.moc"
