/*
 * Exercises PtyProcess, which runs a child on a pseudo-terminal, reports its bytes through the
 * output signal and reports its end through finished. The Run helper connects both signals before
 * start and records the output, the exit code, how often finished came and whether any output came
 * after it. Several tests wait without running the event loop, so the child can exit or the reader
 * can fill its buffer while nothing takes the output; they then check that setOutputLimit holds
 * the child back and that every byte still arrives before the single finished report. Other tests
 * cover writing, resizing, the exact environment, signals and the reaping of children, checked by
 * pid with waitid and kill(0).
 */
#include "platform/pty_process.h"
#include "tmux_fixture.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <cerrno>
#include <csignal>
#include <sys/wait.h>

namespace {

// A started child with everything it printed and how it ended.
struct Run {
    // Held through unique_ptr so that a test can delete the process while its child is still
    // running.
    std::unique_ptr<PtyProcess> process = std::make_unique<PtyProcess>();
    QByteArray output;
    std::optional<int> finishedWith;
    int finishedCount = 0;
    // Becomes true if any output is emitted after finished; every test that checks it expects
    // false.
    bool outputAfterFinish = false;

    // The signals are connected before start so that nothing emitted early is missed; by default
    // the child gets the system environment and an 80 by 24 terminal.
    bool start(const QString &program, const QStringList &args,
               QProcessEnvironment env = QProcessEnvironment::systemEnvironment(), int cols = 80, int rows = 24)
    {
        QObject::connect(process.get(), &PtyProcess::output, [this](const QByteArray &b) {
            output += b;
            outputAfterFinish = outputAfterFinish || finishedWith.has_value();
        });
        QObject::connect(process.get(), &PtyProcess::finished, [this](int code) {
            finishedWith = code;
            ++finishedCount;
        });
        // Returns false when the program cannot be started; finished is then never emitted.
        return process->start(program, args, env, cols, rows);
    }
    bool waitFinished() { return waitUntil([this] { return finishedWith.has_value(); }); }
    bool waitOutput(const QByteArray &needle) { return waitUntil([&] { return output.contains(needle); }); }
    // Once output flows, the reader thread reads on by itself, with or without the event loop.
    bool waitOutputFlowing() { return waitUntil([this] { return !output.isEmpty(); }); }
};

// What `seq 1 last` shows through a terminal: the pty turns each line feed into CR LF.
QByteArray seqThroughTerminal(int last)
{
    // For example, last = 3 gives "1\r\n2\r\n3\r\n".
    QByteArray text;
    for (int i = 1; i <= last; ++i)
        text += QByteArray::number(i) + "\r\n";
    return text;
}

// Waits without running the event loop, so that nothing takes the process's output meanwhile.
bool waitWithoutEvents(const std::function<bool()> &condition)
{
    // Gives up after 20 seconds and checks again every 2 ms.
    QDeadlineTimer deadline(20000);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(2);
    }
    return true;
}

// The child has ended (looked at without reaping it; ECHILD: its owner reaped it already).
bool hasExited(pid_t pid)
{
    siginfo_t info{};
    // WNOWAIT leaves the child waitable, so PtyProcess can still reap it and read its status. With
    // WNOHANG the call returns at once, and si_pid stays 0 from the zeroed info while the child
    // runs.
    if (waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0)
        return errno == ECHILD;
    return info.si_pid == pid;
}

// Used after the exit to check that PtyProcess reaped the child and left no zombie.
bool processGone(pid_t pid)
{
    // A zombie still answers kill(0); only a reaped child is gone.
    return ::kill(pid, 0) == -1 && errno == ESRCH;
}

} // namespace

class TestPtyProcess : public QObject {
    Q_OBJECT
private slots:
    void outputArrivesBeforeTheExit()
    {
        Run run;
        QVERIFY(run.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("printf 'hello from %s' child")}));
        QVERIFY(run.waitFinished());
        QVERIFY(run.output.contains("hello from child"));
        QCOMPARE(*run.finishedWith, 0);
        QVERIFY(!run.outputAfterFinish);
    }

    void exitCodeIsReportedOnce_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<int>("expected");
        QTest::newRow("success") << "true" << 0;
        QTest::newRow("status 3") << "exit 3" << 3;
        // A killed child reports 128 plus the signal number, as shells do: 137 for SIGKILL.
        QTest::newRow("killed") << "kill -KILL $$" << 128 + SIGKILL;
    }
    void exitCodeIsReportedOnce()
    {
        QFETCH(QString, script);
        QFETCH(int, expected);
        Run run;
        QVERIFY(run.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script}));
        const pid_t pid = run.process->pid();
        QVERIFY(run.waitFinished());
        QCOMPARE(*run.finishedWith, expected);
        QCOMPARE(run.process->exitCode(), std::optional<int>(expected));
        QVERIFY(!run.process->isRunning());
        QTest::qWait(300); // a second report would come from the exit poll
        QCOMPARE(run.finishedCount, 1);
        // The child has been reaped, not just reported as ended.
        QVERIFY(processGone(pid));
    }

    void largeOutputArrivesWhole()
    {
        Run run;
        QVERIFY(run.start(QStringLiteral("sh"), {QStringLiteral("-c"),
                                                 QStringLiteral("head -c 5000000 /dev/zero | tr '\\000' x")}));
        QVERIFY(run.waitFinished());
        // Zeros turned into 'x' contain no line feeds, so the terminal adds no carriage returns
        // and the size is exact.
        QCOMPARE(run.output.size(), 5000000);
        QCOMPARE(run.output.count('x'), 5000000);
    }

    void outputJustBeforeTheExitArrivesWholeFirst_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<qsizetype>("limit");
        QTest::addColumn<bool>("exitsBeforeOutputIsTaken");
        QTest::addColumn<QByteArray>("expected");
        // When exitsBeforeOutputIsTaken is true, the child is allowed to exit while its output
        // still waits unread in the process.
        QTest::newRow("a few words") << "printf 'last words'; exit 5" << qsizetype(1 << 20) << true
                                     << QByteArray("last words");
        QTest::newRow("many times the output limit")
            << "seq 1 100000; exit 5" << qsizetype(4096) << false << seqThroughTerminal(100000);
        // The background job keeps the terminal open, so the end is seen by reaping the child while
        // several turns' worth of output still waits.
        QTest::newRow("exit seen with much output waiting")
            << "seq 1 100000; sleep 2 & exit 5" << qsizetype(1 << 20) << true << seqThroughTerminal(100000);
        QTest::newRow("exit seen with output left in the terminal, past a full buffer")
            << "seq 1 3000; sleep 2 & exit 5" << qsizetype(4096) << true << seqThroughTerminal(3000);
    }
    void outputJustBeforeTheExitArrivesWholeFirst()
    {
        QFETCH(QString, script);
        QFETCH(qsizetype, limit);
        QFETCH(bool, exitsBeforeOutputIsTaken);
        QFETCH(QByteArray, expected);
        Run run;
        // Set before start so that the reader uses this limit from its first read.
        run.process->setOutputLimit(limit);
        QVERIFY(run.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script}));
        if (exitsBeforeOutputIsTaken) {
            QVERIFY(run.waitOutputFlowing());
            // The wait for the exit runs no events, so no output is taken from the process
            // meanwhile.
            QVERIFY(waitWithoutEvents([pid = run.process->pid()] { return hasExited(pid); }));
            // Past the process's exit poll, so that the exit is found while the output still waits.
            QThread::msleep(300);
        }
        QVERIFY(run.waitFinished());
        QCOMPARE(run.output, expected);
        // The exit status is 5 even when a background sleep still holds the terminal open.
        QCOMPARE(*run.finishedWith, 5);
        QVERIFY(!run.outputAfterFinish);
    }

    // While nobody takes the output, the reader fills its buffer up to the limit and stops: the
    // child is held back by the kernel. Once output is taken again, every byte arrives in order.
    void aFloodIsHeldBackUntilTaken_data()
    {
        QTest::addColumn<qsizetype>("limit");
        QTest::addColumn<int>("lines");
        QTest::newRow("small limit, twenty times over") << qsizetype(64 * 1024) << 200000;
        // A limit of 0 keeps the default, which is read back below; the row name puts 600000 lines
        // at about four times that limit.
        QTest::newRow("default limit, four times over") << qsizetype(0) << 600000;
    }
    void aFloodIsHeldBackUntilTaken()
    {
        QFETCH(qsizetype, limit);
        QFETCH(int, lines);
        QTemporaryDir dir;
        const QString done = dir.filePath(QStringLiteral("done"));
        Run run;
        if (limit > 0)
            run.process->setOutputLimit(limit);
        limit = run.process->outputLimit();
        QVERIFY(run.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"),
                                                      QStringLiteral("seq 1 %1; touch '%2'").arg(lines).arg(done)}));
        QVERIFY(run.waitOutputFlowing());
        // The reader fills its buffer up to the limit and then stops reading, while the events
        // that would take the output are not run.
        QVERIFY(waitWithoutEvents([&] { return run.process->bufferedOutput() >= limit; }));
        // Sampled a while with nothing taken: a reader that kept reading would let seq finish.
        for (int i = 0; i < 100; ++i) {
            // The buffer never passes the limit, and the missing "done" file shows that seq is
            // still blocked on the terminal.
            QVERIFY(run.process->bufferedOutput() <= limit);
            QVERIFY(!QFileInfo::exists(done));
            QThread::msleep(5);
        }
        QVERIFY(run.waitFinished());
        QVERIFY(QFileInfo::exists(done));
        // Once output is taken again, every line arrives in order.
        QCOMPARE(run.output, seqThroughTerminal(lines));
    }

    void deletingTheProcessDoesNotWaitForItsReader_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<qsizetype>("heldAt");
        // heldAt 0 keeps the default limit, and the child prints nothing, so the reader sits
        // waiting for input.
        QTest::newRow("reader waiting on a quiet child") << "sleep 100" << qsizetype(0);
        // yes floods until the buffer reaches 4096 bytes and the reader stops.
        QTest::newRow("reader stopped by a full buffer") << "yes flood" << qsizetype(4096);
    }
    void deletingTheProcessDoesNotWaitForItsReader()
    {
        QFETCH(QString, script);
        QFETCH(qsizetype, heldAt);
        Run run;
        if (heldAt > 0)
            run.process->setOutputLimit(heldAt);
        // exec replaces the shell, so the pid is the program itself.
        QVERIFY(run.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("exec ") + script}));
        const pid_t pid = run.process->pid();
        if (heldAt > 0) {
            QVERIFY(run.waitOutputFlowing());
            QVERIFY(waitWithoutEvents([&] { return run.process->bufferedOutput() >= heldAt; }));
        }
        // Deleting the process must end the child whatever its reader is doing; the test then
        // waits for the pid to be reaped.
        run.process.reset();
        QVERIFY(waitUntil([pid] { return processGone(pid); }));
    }

    void aReceiverMayDeleteTheProcessWhileOutputWaits()
    {
        Run run;
        run.process->setOutputLimit(4096);
        int outputs = 0;
        // The receiver deletes the process from within its own output signal; outputs staying at 1
        // and finishedWith staying empty show that nothing is emitted after the deletion.
        QObject::connect(run.process.get(), &PtyProcess::output, [&] {
            ++outputs;
            run.process.reset();
        });
        QVERIFY(run.start(QStringLiteral("yes"), {QStringLiteral("flood")}));
        const pid_t pid = run.process->pid();
        QVERIFY(waitUntil([&] { return !run.process; }));
        QVERIFY(waitUntil([pid] { return processGone(pid); }));
        QCOMPARE(outputs, 1);
        QVERIFY(!run.finishedWith);
    }

    void writtenBytesReachTheChild()
    {
        Run run;
        QVERIFY(run.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("read line; echo \"got:$line\"")}));
        // The line feed ends the shell's read, which then echoes the line back.
        run.process->write("abc def\n");
        QVERIFY(run.waitOutput("got:abc def"));
        QVERIFY(run.waitFinished());
    }

    void aLargeWriteIsQueuedUntilTheChildReads()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("received"));
        Run run;
        // Raw mode: no line-length limit and no echo; the child reads slowly at first.
        QVERIFY(run.start(QStringLiteral("sh"), {QStringLiteral("-c"),
                                                 QStringLiteral("stty raw -echo; echo ready; sleep 1; head -c 300000 > '%1'").arg(file)}));
        QVERIFY(run.waitOutput("ready"));
        run.process->write(QByteArray(300000, 'a'));
        QVERIFY(run.waitFinished());
        QCOMPARE(*run.finishedWith, 0);
        QCOMPARE(QFileInfo(file).size(), 300000);
    }

    void theChildSeesTheSizeAndItsChanges()
    {
        Run run;
        QVERIFY(run.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("stty size; read x; stty size")},
                          QProcessEnvironment::systemEnvironment(), 100, 30));
        // stty size prints rows then columns, so 100 columns and 30 rows show as "30 100".
        QVERIFY(run.waitOutput("30 100"));
        // The arguments are columns then rows; the newline lets the child print its size a second
        // time.
        run.process->resize(120, 40);
        run.process->write("\n");
        QVERIFY(run.waitOutput("40 120"));
        QVERIFY(run.waitFinished());
    }

    void theEnvironmentIsExactlyTheOneGiven()
    {
        QProcessEnvironment env;
        env.insert(QStringLiteral("KESTRUNE_PROBE"), QStringLiteral("given value"));
        env.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
        // Set in the test process after env was built; the child must not see it.
        qputenv("KESTRUNE_LEAK", "leaked");
        Run run;
        QVERIFY(run.start(QStringLiteral("env"), {}, env));
        QVERIFY(run.waitFinished());
        qunsetenv("KESTRUNE_LEAK");
        QVERIFY(run.output.contains("KESTRUNE_PROBE=given value"));
        QVERIFY(run.output.contains("PATH=/usr/bin:/bin"));
        QVERIFY(!run.output.contains("KESTRUNE_LEAK"));
        // HOME is not in the given environment, so the child has no HOME at all.
        QVERIFY(!run.output.contains("HOME="));
    }

    void terminateSendsSigterm()
    {
        Run run;
        QVERIFY(run.start(QStringLiteral("sleep"), {QStringLiteral("100")}));
        const pid_t pid = run.process->pid();
        run.process->terminate();
        QVERIFY(run.waitFinished());
        // 128 plus SIGTERM, which is 15, gives 143.
        QCOMPARE(*run.finishedWith, 128 + SIGTERM);
        QVERIFY(processGone(pid));
    }

    void signalsIgnoredByKestruneAreDefaultInTheChild()
    {
        ::signal(SIGTERM, SIG_IGN);
        // SIGTERM is ignored while start runs, and that setting is inherited across exec unless
        // PtyProcess resets it to the default in the child.
        Run run;
        const bool started = run.start(QStringLiteral("sleep"), {QStringLiteral("100")});
        ::signal(SIGTERM, SIG_DFL);
        // The handler was set back to default right after start, so the test process itself is not
        // left ignoring SIGTERM.
        QVERIFY(started);
        run.process->terminate();
        QVERIFY(run.waitFinished());
        QCOMPARE(*run.finishedWith, 128 + SIGTERM);
    }

    void aDestroyedProcessLeavesNoZombie()
    {
        pid_t pid;
        {
            Run run;
            // An interactive shell ignores SIGTERM; the hang-up of its terminal ends it.
            QVERIFY(run.start(QStringLiteral("sh"), {QStringLiteral("-i")}));
            // When run goes out of scope, the process is destroyed while the shell still runs.
            pid = run.process->pid();
            QVERIFY(pid > 0);
        }
        // The child must end and be reaped after the process is destroyed.
        QVERIFY(waitUntil([pid] { return processGone(pid); }));
    }

    void aMissingProgramDoesNotStart_data()
    {
        QTest::addColumn<QString>("program");
        QTest::newRow("not on PATH") << "kestrune-no-such-program";
        QTest::newRow("absolute path") << "/nonexistent/program";
        // The file exists but is not executable.
        QTest::newRow("not executable") << "/etc/passwd";
    }
    void aMissingProgramDoesNotStart()
    {
        QFETCH(QString, program);
        Run run;
        QVERIFY(!run.start(program, {}));
        QVERIFY(!run.process->isRunning());
        QTest::qWait(100);
        QVERIFY(!run.finishedWith);
        int status;
        // With no children left, waitpid(-1) fails at once: any child that was forked has already
        // been reaped.
        QCOMPARE(waitpid(-1, &status, WNOHANG), -1); // nothing left to reap
    }

    void writesAfterTheEndAreDropped()
    {
        Run run;
        QVERIFY(run.start(QStringLiteral("true"), {}));
        QVERIFY(run.waitFinished());
        // After the end, write, resize and terminate do nothing, and finished is not emitted
        // again.
        run.process->write("ignored\n");
        run.process->resize(10, 10);
        run.process->terminate();
        QCOMPARE(run.finishedCount, 1);
    }
};

QTEST_GUILESS_MAIN(TestPtyProcess)
#include "tst_pty_process.moc"
