/*
 * Checks parseCommandLine, which turns arguments and a working folder into an action, an ordered
 * list of absolute folders and the French error lines to print, against a small temporary tree.
 * The table rows cover folder cleaning and dedup, refused names, the help and version options,
 * unknown options and "--". answersWithoutAWindow then starts the built program with no display
 * and checks exit codes and printed text for the same cases. initTestCase builds the tree both
 * tests resolve names against, so it must run first.
 */
#include "util/command_line.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using Action = CommandLine::Action;

class TestCommandLine : public QObject {
    Q_OBJECT
private slots:
    // Two real folders and one empty file, the file standing for a name that exists but is not a
    // folder.
    void initTestCase()
    {
        QVERIFY(_dir.isValid());
        QVERIFY(QDir(_dir.path()).mkpath(QStringLiteral("projets/web")));
        QVERIFY(QDir(_dir.path()).mkpath(QStringLiteral("projets/api")));
        QFile file(_dir.filePath(QStringLiteral("projets/web/index.html")));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }

    void arguments_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("action");
        QTest::addColumn<QStringList>("folders"); // relative to the temporary folder
        QTest::addColumn<QStringList>("errors");
        const QStringList none;
        QTest::newRow("nothing: start") << none << int(Action::Run) << none << none;
        QTest::newRow("a relative folder is the launcher's")
            << QStringList{"projets/web"} << int(Action::Run) << QStringList{"projets/web"} << none;
        QTest::newRow("cleaned, each once, in order")
            << QStringList{"projets/api/", "./projets/web/../api", "projets/web"} << int(Action::Run)
            << QStringList{"projets/api", "projets/web"} << none;
        QTest::newRow("a missing folder is refused by name")
            << QStringList{"/nonexistent"} << int(Action::Run) << none
            << QStringList{"kestrune\u00A0: «\u00A0/nonexistent\u00A0» n'existe pas."};
        QTest::newRow("a file is refused by name")
            << QStringList{"projets/web/index.html"} << int(Action::Run) << none
            << QStringList{"kestrune\u00A0: «\u00A0projets/web/index.html\u00A0» n'est pas un dossier."};
        QTest::newRow("an empty argument is refused, not the working directory")
            << QStringList{""} << int(Action::Run) << none
            << QStringList{"kestrune\u00A0: un nom de dossier vide ne désigne aucun dossier."};
        QTest::newRow("good folders open, bad ones are told")
            << QStringList{"nope", "projets/web"} << int(Action::Run) << QStringList{"projets/web"}
            << QStringList{"kestrune\u00A0: «\u00A0nope\u00A0» n'existe pas."};
        // --help decides the action even with a missing folder before it, and no error is reported
        // for that folder.
        QTest::newRow("help wins") << QStringList{"nope", "--help"} << int(Action::Help) << none << none;
        QTest::newRow("short help") << QStringList{"-h"} << int(Action::Help) << none << none;
        QTest::newRow("version") << QStringList{"--version"} << int(Action::Version) << none << none;
        QTest::newRow("short version") << QStringList{"-v"} << int(Action::Version) << none << none;
        QTest::newRow("an unknown option is a usage error")
            << QStringList{"--frob", "projets/web"} << int(Action::UsageError) << none
            << QStringList{"kestrune\u00A0: option inconnue «\u00A0--frob\u00A0»",
                           "Essayez «\u00A0kestrune --help\u00A0» pour plus d'informations."};
        // After "--", "--help" is looked up as a folder and refused as missing.
        QTest::newRow("after --, a dash is a name")
            << QStringList{"--", "--help"} << int(Action::Run) << none
            << QStringList{"kestrune\u00A0: «\u00A0--help\u00A0» n'existe pas."};
    }
    void arguments()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, action);
        QFETCH(QStringList, folders);
        QFETCH(QStringList, errors);
        // The temporary folder is the working folder, so relative names resolve under it.
        const CommandLine line = parseCommandLine(arguments, _dir.path());
        QCOMPARE(int(line.action), action);
        QStringList absolute;
        for (const QString &folder : folders)
            absolute << _dir.filePath(folder);
        QCOMPARE(line.folders, absolute);
        QCOMPARE(line.errors, errors);
        // Traced: the "good folders open" row has a folder and an error, so false; "nothing:
        // start" has neither, so false; "a missing folder" has only an error, so true.
        QCOMPARE(line.nothingToOpen(), absolute.isEmpty() && !errors.isEmpty());
    }

    void answersWithoutAWindow()
    {
        // The program answers --help, --version and bad folders before it makes a window, so
        // these work with no display at all.
        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // With both display variables gone and xcb forced, making a window cannot succeed, so a
        // normal exit shows the answer came first.
        environment.remove(QStringLiteral("DISPLAY"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        program.setProcessEnvironment(environment);
        program.setWorkingDirectory(_dir.path());
        // Each call restarts the same QProcess, so its output must be read before the next call.
        const auto run = [&program](const QStringList &arguments) {
            program.start(QStringLiteral(KESTRUNE_PROGRAM), arguments);
            program.waitForFinished(20000);
            return program.exitCode();
        };
        QCOMPARE(run({QStringLiteral("--version")}), 0);
        QCOMPARE(program.readAllStandardOutput(), QByteArray("Kestrune " KESTRUNE_VERSION "\n"));
        QCOMPARE(run({QStringLiteral("--help")}), 0);
        QVERIFY(program.readAllStandardOutput().startsWith("Utilisation\u00A0: kestrune [OPTION]… [DOSSIER]…\n"));
        // Two bad folders: both messages reach standard error in argument order and the exit code
        // is 1.
        QCOMPARE(run({QStringLiteral("/nonexistent"), QStringLiteral("projets/web/index.html")}), 1);
        QCOMPARE(QString::fromUtf8(program.readAllStandardError()),
                 QStringLiteral("kestrune\u00A0: «\u00A0/nonexistent\u00A0» n'existe pas.\n"
                                "kestrune\u00A0: «\u00A0projets/web/index.html\u00A0» n'est pas un dossier.\n"));
        // An unknown option exits with 2, apart from the 1 used for bad folders.
        QCOMPARE(run({QStringLiteral("--frob")}), 2);
    }

private:
    QTemporaryDir _dir;
};

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_command_line.moc"
