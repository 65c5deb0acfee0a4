/*
 * Runs real /bin/sh children through ProcessRunner::system() and checks the ProcessResult it
 * yields: the raw bytes of both output streams, the exit code, the crash flag, the started flag
 * and ok(). runSync blocks on the runner's coroutine so that each slot reads as straight-line
 * code. sh builds a request whose third field carries optional standard input; environment and
 * working directory are set on the request afterwards. The last two slots cover the login-shell
 * helpers, which depend on the SHELL variable and a TmuxFixture home.
 */
#include "platform/process_runner.h"
#include "tmux_fixture.h"

#include <QElapsedTimer>
#include <QtTest>

namespace {

ProcessResult runSync(ProcessRequest request)
{
    // QCoro::waitFor runs an event loop until the task completes, so the child's pipes are
    // serviced while the test waits.
    return QCoro::waitFor(ProcessRunner::system().run(std::move(request)));
}

ProcessRequest sh(const QString &script, std::optional<QByteArray> input = std::nullopt)
{
    // The trailing empty braces leave the environment and working directory at their defaults;
    // environmentAndFolderAreApplied sets both on the returned request.
    return ProcessRequest{QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script}, std::move(input), {}, {}};
}

} // namespace

class TestProcessRunner : public QObject {
    Q_OBJECT
private slots:
    void capturesOutputErrorAndStatus()
    {
        // The \001 and \377 bytes check that output is kept as raw bytes and not decoded as text.
        // Exit status 7 makes ok() false even though the child started and did not crash.
        const ProcessResult r = runSync(sh(QStringLiteral("printf 'out\\n\\001\\377'; printf err >&2; exit 7")));
        QVERIFY(r.started);
        QVERIFY(!r.crashed);
        QCOMPARE(r.exitCode, 7);
        QCOMPARE(r.standardOutput, QByteArray("out\n\x01\xff"));
        QCOMPARE(r.standardError, QByteArray("err"));
        QVERIFY(!r.ok());
    }

    void writesStandardInputThenClosesIt_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::newRow("short") << QByteArray("hello\nworld\n");
        // Three MiB is more than a pipe holds, so the runner must keep writing input while it
        // drains cat's output; otherwise both sides would block.
        QTest::newRow("larger than a pipe") << QByteArray(3 * 1024 * 1024, 'x');
        // Even empty input must be followed by closing stdin, or cat would never end.
        QTest::newRow("empty") << QByteArray();
    }
    void writesStandardInputThenClosesIt()
    {
        QFETCH(QByteArray, input);
        const ProcessResult r = runSync(sh(QStringLiteral("cat"), input));
        QVERIFY(r.ok());
        QCOMPARE(r.standardOutput, input);
    }

    void aChildReadingInputGetsEndOfFileWithoutInput()
    {
        // With no input given, cat must see end of file at once; otherwise "done" is never printed
        // and the run does not finish.
        const ProcessResult r = runSync(sh(QStringLiteral("cat; echo done")));
        QVERIFY(r.ok());
        QCOMPARE(r.standardOutput, QByteArray("done\n"));
    }

    void aMissingProgramIsReportedQuickly()
    {
        QElapsedTimer clock;
        clock.start();
        const ProcessResult r = runSync({QStringLiteral("kestrune-no-such-program"), {}, {}, {}, {}});
        QVERIFY(!r.started);
        QVERIFY(!r.ok());
        // Ten seconds is the bound on how long a start failure may take to report.
        QVERIFY2(clock.elapsed() < 10000, "a failed start must not wait for a timeout");
    }

    void aKilledChildIsACrash()
    {
        // The shell kills itself with SIGKILL, so the result carries the crash flag instead of an
        // ordinary exit.
        const ProcessResult r = runSync(sh(QStringLiteral("kill -KILL $$")));
        QVERIFY(r.started);
        QVERIFY(r.crashed);
        QVERIFY(!r.ok());
    }

    void environmentAndFolderAreApplied()
    {
        QProcessEnvironment env;
        env.insert(QStringLiteral("ONLY_THIS"), QStringLiteral("yes"));
        ProcessRequest request = sh(QStringLiteral("echo \"$ONLY_THIS:$HOME:$(pwd)\""));
        request.environment = env;
        request.workingDirectory = QStringLiteral("/tmp");
        // The given environment replaces the inherited one: HOME prints as empty although the test
        // process has it, and pwd shows the requested folder.
        QCOMPARE(runSync(request).standardOutput, QByteArray("yes::/tmp\n"));
    }

    void theLoginShellRunsTheScript()
    {
        TmuxFixture world; // HOME with a quiet profile, SHELL set
        QCOMPARE(loginShell(), world.shell());
        // The script is passed as an argument here and on standard input just below; both must run
        // in the login shell with the fixture's HOME.
        const ProcessResult byArgument = QCoro::waitFor(runLoginShell(QStringLiteral("echo \"$HOME\"")));
        QCOMPARE(byArgument.standardOutput, world.home().toUtf8() + '\n');
        const ProcessResult byInput = QCoro::waitFor(runLoginShellStdin(QStringLiteral("echo from-stdin; exit 4")));
        QCOMPARE(byInput.standardOutput, QByteArray("from-stdin\n"));
        QCOMPARE(byInput.exitCode, 4);
    }

    void withoutShellTheAccountsShellIsUsed()
    {
        // SHELL is saved and put back right after the call so later tests still see it; without
        // it, loginShell must come up with the account's shell as an executable path.
        const QByteArray saved = qgetenv("SHELL");
        qunsetenv("SHELL");
        const QString shell = loginShell();
        qputenv("SHELL", saved);
        QVERIFY(!shell.isEmpty());
        QVERIFY(QFileInfo(shell).isExecutable());
    }
};

QTEST_GUILESS_MAIN(TestProcessRunner)
#include "tst_process_runner.moc"
