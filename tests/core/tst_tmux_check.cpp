// tmux and Homebrew as the user's login shell finds them, the time limit of a probe, the
// installation through brew, the distribution's own install command, and the local section's
// answer at start.
#include "services/tmux_check.h"

#include "await_task.h"
#include "search_path_profile.h"
#include "tmux_fixture.h"
#include "workspace/app_state.h"
#include "workspace_fixture.h"

#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace std::chrono_literals;

// Registers the enum with Qt's type system so that QTest::addColumn and QFETCH can carry it in the
// rows of installViaHomebrew.
Q_DECLARE_METATYPE(SearchPathProfile::Brew)

class TstTmuxCheck : public QObject {
    Q_OBJECT
private slots:
    // The check runs inside the fixture's environment, so this passes only when tmux can be
    // reached from that environment.
    void theSystemsTmuxIsFound()
    {
        TmuxFixture fixture;
        QVERIFY(awaitTask(TmuxCheck::isAvailable()));
    }

    // Both rows look for the same program name, so only whether the profile added its folder
    // separates the two answers.
    void foundOnlyWhereTheLoginProfilePuts_data()
    {
        QTest::addColumn<bool>("onProfilePath");
        QTest::newRow("a program in a folder the profile adds is found") << true;
        QTest::newRow("a program nowhere on the profile's path is not") << false;
    }
    // The second comparison shows that one has() call starts the login shell exactly once, whether
    // or not the program is found.
    void foundOnlyWhereTheLoginProfilePuts()
    {
        QFETCH(bool, onProfilePath);
        TmuxFixture fixture;
        SearchPathProfile profile(fixture);
        if (onProfilePath)
            profile.addProgram(QStringLiteral("agent-tool"));
        QCOMPARE(awaitTask(TmuxCheck::has(QStringLiteral("agent-tool"))), onProfilePath);
        QCOMPARE(profile.loginShellRuns(), 1);
    }

    // Each row's greeting is appended to the profile, so the second row makes the login shell
    // print text before the check reads its answer.
    void aSearchPathWithoutTmuxOrBrewMeansBothMissing_data()
    {
        QTest::addColumn<QByteArray>("greeting");
        QTest::newRow("a quiet profile") << QByteArray();
        QTest::newRow("a profile's greeting is no answer") << QByteArray("echo 'Bienvenue sur cette machine'\n");
    }
    // Append mode keeps whatever SearchPathProfile already wrote to .bash_profile and adds the
    // greeting after it. Both checks must answer false even though the shell printed something.
    void aSearchPathWithoutTmuxOrBrewMeansBothMissing()
    {
        QFETCH(QByteArray, greeting);
        TmuxFixture fixture;
        SearchPathProfile profile(fixture);
        QFile bashProfile(fixture.home() + QStringLiteral("/.bash_profile"));
        QVERIFY(bashProfile.open(QIODevice::Append));
        bashProfile.write(greeting);
        bashProfile.close();
        QVERIFY(!awaitTask(TmuxCheck::isAvailable()));
        QVERIFY(!awaitTask(TmuxCheck::hasHomebrew()));
    }

    // shell() returns $SHELL as given, even when no such file exists. A shell that cannot start
    // counts as tmux being missing, not as an error.
    void aShellThatCannotStartMeansMissing()
    {
        TmuxFixture fixture;
        qputenv("SHELL", QByteArray("/nonexistent/shell"));
        QCOMPARE(TmuxCheck::shell(), QStringLiteral("/nonexistent/shell"));
        QVERIFY(!awaitTask(TmuxCheck::isAvailable()));
    }

    // With SHELL unset, shell() still names an executable file, and the check through that shell
    // still finds tmux.
    void withShellUnsetTheUsersOwnShellRuns()
    {
        TmuxFixture fixture;
        qunsetenv("SHELL");
        QVERIFY(!TmuxCheck::shell().isEmpty());
        QVERIFY(QFileInfo(TmuxCheck::shell()).isExecutable());
        QVERIFY(awaitTask(TmuxCheck::isAvailable()));
    }

    // A profile waiting on something must not hold the start: past the limit the shell and what
    // it started are ended, and tmux counts as missing, with the reason on standard error.
    void aHangingLoginProfileCountsAsMissing()
    {
        TmuxFixture fixture;
        QFile profile(fixture.home() + QStringLiteral("/.bash_profile"));
        QVERIFY(profile.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // $$ is the login shell's pid, and exec keeps that pid while the shell turns into sleep,
        // so the file names the process that holds the check.
        profile.write("echo $$ > \"$HOME/shell.pid\"; exec /bin/sleep 600\n");
        profile.close();
        // The 300ms limit passed below appears in the warning as "0.3 s". ignoreMessage makes the
        // test fail if that warning is never logged.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("gave no answer within 0.3 s while looking for tmux")));
        QVERIFY(!awaitTask(TmuxCheck::has(QStringLiteral("tmux"), 300ms)));
        QFile pidFile(fixture.home() + QStringLiteral("/shell.pid"));
        QVERIFY(pidFile.open(QIODevice::ReadOnly));
        // The pid comes back with a trailing newline, which trimmed() removes before the /proc
        // path is built.
        const QString stat = QStringLiteral("/proc/%1/stat").arg(QString::fromLatin1(pidFile.readAll().trimmed()));
        // The process counts as ended once its /proc entry cannot be opened (it was reaped) or its
        // state field, which follows the ") " closing the command name, is Z. The wait allows up
        // to 5000 ms.
        QVERIFY(waitUntil([&] {
            QFile f(stat);
            return !f.open(QIODevice::ReadOnly) || f.readAll().contains(") Z ");
        }, 5000));
    }

    // One row for each brew mode that SearchPathProfile can set up. Only Installs actually brings
    // tmux.
    void installViaHomebrew_data()
    {
        QTest::addColumn<SearchPathProfile::Brew>("brew");
        QTest::addColumn<bool>("installed");
        QTest::newRow("an installation that brings tmux succeeds") << SearchPathProfile::Brew::Installs << true;
        QTest::newRow("a failed installation answers false") << SearchPathProfile::Brew::Fails << false;
        QTest::newRow("no brew at all answers false") << SearchPathProfile::Brew::Missing << false;
    }
    // hasHomebrew is false only for Missing. Whenever brew exists it is run once with "install
    // tmux", and the later isAvailable shows that a failed install still leaves tmux missing.
    void installViaHomebrew()
    {
        QFETCH(SearchPathProfile::Brew, brew);
        QFETCH(bool, installed);
        TmuxFixture fixture;
        SearchPathProfile profile(fixture, brew);
        QCOMPARE(awaitTask(TmuxCheck::hasHomebrew()), brew != SearchPathProfile::Brew::Missing);
        QCOMPARE(awaitTask(TmuxCheck::installViaHomebrew()), installed);
        if (brew != SearchPathProfile::Brew::Missing)
            QCOMPARE(profile.brewRuns(), QStringList{QStringLiteral("install tmux")});
        QCOMPARE(awaitTask(TmuxCheck::isAvailable()), installed);
    }

    // The rows show that quotes around values are removed, that ID is tried before ID_LIKE
    // wherever it sits in the file (ID=fedora wins over an earlier ID_LIKE=debian), that
    // VERSION_ID is not read as ID, and that each word of ID_LIKE is tried.
    void installCommandFromOsRelease_data()
    {
        QTest::addColumn<QString>("osRelease");
        QTest::addColumn<QString>("command");
        QTest::newRow("Debian by its ID") << "PRETTY_NAME=\"Debian GNU/Linux 12\"\nID=debian\n" << "sudo apt install tmux";
        QTest::newRow("Ubuntu, quoted") << "ID=\"ubuntu\"\nID_LIKE=debian\n" << "sudo apt install tmux";
        QTest::newRow("Mint through ID_LIKE") << "ID=linuxmint\nID_LIKE=\"ubuntu debian\"\n" << "sudo apt install tmux";
        QTest::newRow("Fedora") << "NAME=Fedora\nID=fedora\n" << "sudo dnf install tmux";
        QTest::newRow("Rocky through ID_LIKE") << "ID=\"rocky\"\nID_LIKE=\"rhel centos fedora\"\n" << "sudo dnf install tmux";
        QTest::newRow("Arch") << "ID=arch\n" << "sudo pacman -S tmux";
        QTest::newRow("Manjaro through ID_LIKE") << "ID=manjaro\nID_LIKE=arch\n" << "sudo pacman -S tmux";
        QTest::newRow("openSUSE through ID_LIKE") << "ID=\"opensuse-tumbleweed\"\nID_LIKE=\"opensuse suse\"\n"
                                                  << "sudo zypper install tmux";
        QTest::newRow("Alpine") << "ID=alpine\n" << "sudo apk add tmux";
        QTest::newRow("ID before ID_LIKE") << "ID_LIKE=debian\nID=fedora\n" << "sudo dnf install tmux";
        QTest::newRow("VERSION_ID is not ID") << "VERSION_ID=arch\nID=gentoo\n" << "";
        QTest::newRow("an unknown family gives none") << "ID=nixos\n" << "";
        QTest::newRow("an empty file gives none") << "" << "";
    }
    void installCommandFromOsRelease()
    {
        QFETCH(QString, osRelease);
        QFETCH(QString, command);
        // value_or turns "no command" into an empty string, which the rows expecting "" compare
        // against.
        QCOMPARE(tmuxInstallCommandFor(osRelease).value_or(QString()), command);
    }

    // systemInstallCommand reads the file at the given path. A file that does not exist gives
    // nullopt rather than an empty command.
    void systemInstallCommandReadsTheFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("os-release"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("ID=fedora\n");
        file.close();
        QCOMPARE(TmuxCheck::systemInstallCommand(path), std::optional<QString>(QStringLiteral("sudo dnf install tmux")));
        QCOMPARE(TmuxCheck::systemInstallCommand(dir.filePath(QStringLiteral("missing"))), std::nullopt);
    }

    void detectLocalTmuxRecordsTheAnswerOnTheLocalSection_data()
    {
        QTest::addColumn<bool>("tmuxOnPath");
        QTest::newRow("found") << true;
        QTest::newRow("missing") << false;
    }
    // The local view reports tmux as available before any detection runs, and detectLocalTmux
    // replaces that with the real answer. The spy shows changed is emitted even in the "found"
    // row, where the value stays true.
    void detectLocalTmuxRecordsTheAnswerOnTheLocalSection()
    {
        QFETCH(bool, tmuxOnPath);
        TmuxFixture fixture;
        SearchPathProfile profile(fixture);
        if (tmuxOnPath)
            profile.installTmux();
        WorkspaceFixture workspace;
        QVERIFY(workspace.state().localView()->tmuxAvailable());
        QSignalSpy changed(&workspace.state(), &AppState::changed);
        awaitTask(workspace.state().detectLocalTmux());
        QCOMPARE(workspace.state().localView()->tmuxAvailable(), tmuxOnPath);
        QVERIFY(changed.count() >= 1);
    }
};

// A QCoreApplication without GUI runs the slots. The moc include is needed because the Q_OBJECT
// class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TstTmuxCheck)
#include "tst_tmux_check.moc"
