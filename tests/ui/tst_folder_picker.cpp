/*
 * Tests the folder chooser: where it opens for a list of roots, and the dialog that a coroutine
 * opens and resolves with the accepted folder. In the table rows, "@" stands for a temporary
 * folder. startFolder creates that folder and substitutes its path on both sides before comparing.
 */
#include "widgets/folder_picker.h"
#include "platform/toolkit_language.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

class TestFolderPicker : public QObject {
    Q_OBJECT
private slots:
    void startFolder_data()
    {
        QTest::addColumn<QStringList>("roots"); // "@" is the temporary folder
        QTest::addColumn<QString>("start");
        // With both roots present, the first in list order wins.
        QTest::newRow("the first projects root") << QStringList{"@/projets", "@/autres"} << "@/projets";
        // @/disparu is never created, so the first existing root, @/autres, is the one chosen.
        QTest::newRow("the first root that exists") << QStringList{"@/disparu", "@/autres"} << "@/autres";
        // Only @/a exists, so from @/a/b/c the start climbs up to @/a.
        QTest::newRow("the nearest folder above a missing root") << QStringList{"@/a/b/c"} << "@/a";
        QTest::newRow("no roots: home") << QStringList{} << QDir::homePath();
    }
    void startFolder()
    {
        QFETCH(QStringList, roots);
        QFETCH(QString, start);
        QTemporaryDir dir;
        // Only these three folders are created, and the rows rely on disparu, b and c being
        // absent.
        for (const char *folder : {"projets", "autres", "a"})
            QDir(dir.path()).mkpath(QString::fromLatin1(folder));
        // replaceInStrings and replace change the fetched copies in place, so both sides get the
        // real temporary path.
        QCOMPARE(folderPickerStart(roots.replaceInStrings(QStringLiteral("@"), dir.path())),
                 start.replace(QStringLiteral("@"), dir.path()));
    }

    void opensInTheProjectsFolderInFrench()
    {
        useToolkitLanguage(*qApp, QLocale::c());
        QTemporaryDir dir;
        QDir(dir.path()).mkpath(QStringLiteral("projets/web"));
        const QString projets = dir.filePath(QStringLiteral("projets"));
        QWidget parent;
        parent.show();
        QCoro::Task<std::optional<QString>> picking = pickFolder(&parent, projets);
        // The dialog is found by object name under the parent, so pickFolder must have created it
        // before returning its task.
        auto *dialog = parent.findChild<QFileDialog *>(QStringLiteral("folderPicker"));
        QVERIFY(dialog);
        QTRY_VERIFY(dialog->isVisible());
        QCOMPARE(dialog->directory().absolutePath(), projets);
        QStringList buttons;
        for (QPushButton *button : dialog->findChildren<QPushButton *>())
            buttons << button->text().remove(u'&');
        QVERIFY2(buttons.contains(QStringLiteral("Annuler")) && !buttons.contains(QStringLiteral("Cancel")),
                 qPrintable(buttons.join(u',')));
        QStringList labels;
        for (QLabel *label : dialog->findChildren<QLabel *>())
            labels << label->text();
        QVERIFY2(!labels.contains(QStringLiteral("Look in:")), qPrintable(labels.join(u',')));

        dialog->selectFile(dir.filePath(QStringLiteral("projets/web")));
        // accept is invoked through the meta-object as if the user confirmed, and waitFor then
        // runs events until the task yields the chosen folder.
        QMetaObject::invokeMethod(dialog, "accept");
        const std::optional<QString> chosen = QCoro::waitFor(picking);
        QCOMPARE(chosen, std::optional<QString>(dir.filePath(QStringLiteral("projets/web"))));
    }
};

QTEST_MAIN(TestFolderPicker)
#include "tst_folder_picker.moc"
