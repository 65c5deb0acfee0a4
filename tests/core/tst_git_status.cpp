// The Git status script byte for byte, its parser, and real runs against repositories made here.

#include "workspace/app_state.h"
#include "await_task.h"
#include "util/shell_quote.h"
#include "platform/process_runner.h"
#include "services/git_status.h"
#include "services/host_shell.h"
#include "services/settings.h"
#include "services/ssh_connection.h"
#include "sshd_fixture.h"
#include "workspace_fixture.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Runs git in dir with a fixed name, email, default branch "main" and signing turned off, passed
// as -c options. Commits and branch names therefore don't depend on the user's own configuration.
// A non-zero exit fails the test with git's standard error as the message.
void git(const QString &dir, const QStringList &args)
{
    QProcess p;
    p.setWorkingDirectory(dir);
    p.start(QStringLiteral("git"), QStringList{"-c", "user.name=t", "-c", "user.email=t@t",
                                               "-c", "init.defaultBranch=main", "-c", "commit.gpgsign=false"} + args);
    // QVERIFY in a void helper returns only from the helper, so the calling test goes on to its
    // next step.
    QVERIFY(p.waitForFinished());
    QVERIFY2(p.exitCode() == 0, p.readAllStandardError().constData());
}

// WriteOnly truncates an existing file. The QFile closes when it goes out of scope, so the bytes
// are on disk before the next git call or script reads them.
void writeFile(const QString &path, const QByteArray &text)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(text);
}

// A repository with one commit on "main".
void makeRepo(const QString &dir)
{
    // mkpath creates missing parents, so nested names such as "r/one" or "big/repo" need no
    // separate step.
    QVERIFY(QDir().mkpath(dir));
    git(dir, {"init", "-q"});
    writeFile(dir + QStringLiteral("/a.txt"), "a\n");
    git(dir, {"add", "a.txt"});
    git(dir, {"commit", "-q", "-m", "one"});
}

// Counts the shells it is asked to start; starts them only while `passThrough` holds.
class CountingRunner : public ProcessRunner {
public:
    int calls = 0;
    bool passThrough = false;
    QCoro::Task<ProcessResult> run(ProcessRequest request) override
    {
        // The count includes runs that are not passed through, so a test can see that a refresh
        // asked for a shell even when none started.
        ++calls;
        if (passThrough)
            co_return co_await ProcessRunner::system().run(std::move(request));
        // A default ProcessResult stands for a shell that never started;
        // aShellThatCannotStartChangesNothing expects the refresh to keep its stored records after
        // it.
        co_return ProcessResult{};
    }
};

} // namespace

class TestGitStatus : public QObject {
    Q_OBJECT

    QTemporaryDir _tmp;

    // Every test shares one temporary directory for the whole run, so each test uses its own
    // subfolder names (r, s, t, big and so on) to keep its repositories apart.
    QString dir(const QString &name) const { return _tmp.path() + u'/' + name; }

private slots:
    void initTestCase()
    {
        // A login shell may read the user's profile; keep it quiet and predictable.
        qputenv("SHELL", "/bin/sh");
    }

    void scriptIsExact()
    {
        // For each path the script single-quotes the path into p, writing an apostrophe as '\'' to
        // close, escape and reopen the quote. It then asks git for the branch with errors
        // silenced. Only when that is non-empty does it print path, branch and "1" if porcelain
        // status lists any line, joined by "|@|". A missing folder or one outside any repository
        // prints nothing.
        const QString expected = QStringLiteral(
            "p='/r/a'\n"
            "b=$(git -C \"$p\" rev-parse --abbrev-ref HEAD 2>/dev/null)\n"
            "if [ -n \"$b\" ]; then\n"
            "  if git -C \"$p\" status --porcelain 2>/dev/null | grep -q .; then d=1; else d=; fi\n"
            "  echo \"$p|@|$b|@|$d\"\n"
            "fi\n"
            "p='/r/it'\\''s'\n"
            "b=$(git -C \"$p\" rev-parse --abbrev-ref HEAD 2>/dev/null)\n"
            "if [ -n \"$b\" ]; then\n"
            "  if git -C \"$p\" status --porcelain 2>/dev/null | grep -q .; then d=1; else d=; fi\n"
            "  echo \"$p|@|$b|@|$d\"\n"
            "fi\n");
        QCOMPARE(gitStatusScript({"/r/a", "/r/it's"}), expected);
        // No paths gives an empty script rather than a shell line of any kind.
        QCOMPARE(gitStatusScript({}), QString());
    }

    void parse_data()
    {
        QTest::addColumn<QString>("output");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("branch");
        QTest::addColumn<bool>("dirty");
        // A record needs exactly three "|@|" parts with a non-empty path and branch. Surrounding
        // whitespace on the line is ignored, dirty holds only when the third part is exactly "1",
        // and a later line for the same path replaces an earlier one. Any other line, such as a
        // login banner, is dropped.
        QTest::newRow("clean") << "/a|@|main|@|\n" << 1 << "/a" << "main" << false;
        QTest::newRow("dirty") << "  /a|@|dev|@|1  \n" << 1 << "/a" << "dev" << true;
        QTest::newRow("not one") << "/a|@|dev|@|yes\n" << 1 << "/a" << "dev" << false;
        QTest::newRow("later wins") << "/a|@|x|@|1\n/a|@|y|@|\n" << 1 << "/a" << "y" << false;
        QTest::newRow("two parts") << "/a|@|main\n" << 0 << "" << "" << false;
        QTest::newRow("four parts") << "/a|@|main|@|1|@|x\n" << 0 << "" << "" << false;
        QTest::newRow("empty path") << "|@|main|@|1\n" << 0 << "" << "" << false;
        QTest::newRow("empty branch") << "/a|@||@|1\n" << 0 << "" << "" << false;
        QTest::newRow("noise") << "motd line\n\n" << 0 << "" << "" << false;
    }
    void parse()
    {
        QFETCH(QString, output);
        QFETCH(int, count);
        QFETCH(QString, path);
        QFETCH(QString, branch);
        QFETCH(bool, dirty);
        const auto infos = parseGitStatus(output);
        QCOMPARE(infos.size(), count);
        // With a count of 0 there is no record to look up.
        if (count)
            QCOMPARE(infos.value(path), (GitInfo{branch, dirty}));
    }

    void realRepositories_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("setup");
        // Setup values: "" is a plain repository, "untracked" adds a new file, "detach" detaches
        // HEAD, "sub" asks about a new empty folder inside the repository, "plain" is a folder
        // with no repository, and "missing" is never created.
        QTest::addColumn<QString>("branch"); // empty: no record
        QTest::addColumn<bool>("dirty");
        QTest::newRow("clean") << "clean" << "" << "main" << false;
        QTest::newRow("untracked file") << "untracked" << "untracked" << "main" << true;
        // In detached state rev-parse --abbrev-ref prints the literal "HEAD", which is then
        // recorded as the branch.
        QTest::newRow("detached head") << "detached" << "detach" << "HEAD" << false;
        // The quote, double quote, dollar and space must reach git unchanged through the
        // single-quoted assignment, and the record must be keyed by the same string.
        QTest::newRow("quote, dquote, dollar, space") << "it's \"a\" $HOME x" << "" << "main" << false;
        // git -C finds the enclosing repository from a subfolder. The record is keyed by the path
        // asked about, not the top, and an empty folder does not appear in porcelain status, so it
        // stays clean.
        QTest::newRow("below the top") << "nested" << "sub" << "main" << false;
        QTest::newRow("not a repository") << "plain" << "plain" << "" << false;
        QTest::newRow("missing folder") << "missing" << "missing" << "" << false;
    }
    void realRepositories()
    {
        QFETCH(QString, name);
        QFETCH(QString, setup);
        QFETCH(QString, branch);
        QFETCH(bool, dirty);
        QString path = dir(name);
        if (setup == "plain")
            QVERIFY(QDir().mkpath(path));
        else if (setup != "missing")
            makeRepo(path);
        if (setup == "untracked")
            writeFile(path + QStringLiteral("/new.txt"), "n\n");
        if (setup == "detach")
            git(path, {"checkout", "-q", "--detach"});
        if (setup == "sub") {
            path += QStringLiteral("/inner");
            QVERIFY(QDir().mkpath(path));
        }
        // The script is fed on the login shell's standard input.
        const ProcessResult run = QCoro::waitFor(runLoginShellStdin(gitStatusScript({path})));
        const auto infos = parseGitStatus(QString::fromUtf8(run.standardOutput));
        if (branch.isEmpty()) {
            QVERIFY(infos.isEmpty());
            return;
        }
        QCOMPARE(infos.size(), 1);
        QCOMPARE(infos.value(path), (GitInfo{branch, dirty}));
        // A clean repository leaves d empty, so the printed line ends with the bare separator.
        if (!dirty)
            QVERIFY(run.standardOutput.endsWith("|@|\n"));
    }

    void refreshTracksAFolderThatStopsBeingARepository()
    {
        WorkspaceFixture w;
        AppState &state = w.state();
        w.settings().setProjectsRoot(dir("r"));
        for (const QString &n : QStringList{"one", "two", "three"})
            makeRepo(dir("r/" + n));
        makeRepo(dir("elsewhere"));
        const ConnectionViewPtr view = state.localView();
        // refreshProjects returns before the Git refresh ends, hence the polling comparison that
        // follows.
        QCoro::waitFor(state.refreshProjects()); // starts the Git refresh of the three projects
        QTRY_COMPARE(view->projects().gitInfo().size(), 3);
        // An explicit list can add a path outside the projects root; it sits beside the three
        // projects' records.
        QCoro::waitFor(state.refreshGitInfo(view, QStringList{dir("elsewhere")}));
        QCOMPARE(view->projects().gitInfo().size(), 4);

        QVERIFY(QDir(dir("r/two/.git")).removeRecursively());
        writeFile(dir("r/three/new.txt"), "n\n");
        QSignalSpy changed(&state, &AppState::changed);
        QCoro::waitFor(state.refreshGitInfo(view));
        // The whole refresh emits changed once, not once per path.
        QCOMPARE(changed.count(), 1);
        const QList<Project> projects = view->projects().all();
        // The expectations place "two", whose .git was removed, at index 2 with no record, and the
        // dirtied "three" at index 1.
        QVERIFY(!state.gitInfoFor(view, projects[2]));
        QCOMPARE(state.gitInfoFor(view, projects[0]), (GitInfo{"main", false}));
        QCOMPARE(state.gitInfoFor(view, projects[1]), (GitInfo{"main", true}));
        QCOMPARE(view->projects().gitInfoAt(dir("elsewhere")), (GitInfo{"main", false}));
    }

    void refreshOfSomePathsLeavesTheOthers()
    {
        WorkspaceFixture w;
        AppState &state = w.state();
        const ConnectionViewPtr view = state.localView();
        makeRepo(dir("s/a"));
        makeRepo(dir("s/b"));
        writeFile(dir("s/b/new.txt"), "n\n");
        QCoro::waitFor(state.refreshGitInfo(view, QStringList{dir("s/b")}));
        QVERIFY(QFile::remove(dir("s/b/new.txt")));
        QCoro::waitFor(state.refreshGitInfo(view, QStringList{dir("s/a")}));
        QCOMPARE(view->projects().gitInfoAt(dir("s/a")), (GitInfo{"main", false}));
        // Removing the file is not seen, because the second refresh only rechecks the paths it is
        // given and leaves the other records as they were.
        QCOMPARE(view->projects().gitInfoAt(dir("s/b")), (GitInfo{"main", true})); // not asked again
    }

    void anEmptyListRunsNothing()
    {
        CountingRunner runner;
        WorkspaceFixture w(WorkspaceFixture::Tabs::Fake, &runner);
        AppState &state = w.state();
        QSignalSpy changed(&state, &AppState::changed);
        // With no projects and an empty explicit list, neither call starts a shell or emits
        // changed.
        QCoro::waitFor(state.refreshGitInfo(state.localView()));
        QCoro::waitFor(state.refreshGitInfo(state.localView(), QStringList{}));
        QCOMPARE(runner.calls, 0);
        QCOMPARE(changed.count(), 0);
    }

    void aShellThatCannotStartChangesNothing()
    {
        // Outlives the test: the live-session listing that the project refresh starts without
        // waiting may still be running through it when the workspace is gone.
        static CountingRunner runner;
        runner.passThrough = true;
        WorkspaceFixture w(WorkspaceFixture::Tabs::Fake, &runner);
        AppState &state = w.state();
        w.settings().setProjectsRoot(dir("t"));
        makeRepo(dir("t/x"));
        const ConnectionViewPtr view = state.localView();
        QCoro::waitFor(state.refreshProjects());
        QTRY_COMPARE(view->projects().gitInfoAt(dir("t/x")), (GitInfo{"main", false}));
        runner.passThrough = false; // from now on: "not started"
        runner.calls = 0;
        QSignalSpy changed(&state, &AppState::changed);
        QCoro::waitFor(state.refreshGitInfo(view));
        // The refresh asked for a shell once, and the empty result neither emitted changed nor
        // dropped the earlier record.
        QCOMPARE(runner.calls, 1);
        QCOMPARE(changed.count(), 0);
        QCOMPARE(view->projects().gitInfoAt(dir("t/x")), (GitInfo{"main", false}));
    }

    // The same script through the server's login shell, fed on ssh's standard input, over the
    // real sshd: one round trip for hundreds of folders, odd paths unchanged.
    void remoteRefreshOnARealServer()
    {
        SshdFixture sshd;
        if (!sshd.start())
            QSKIP(qPrintable("sshd unavailable: " + sshd.error()));
        // The remote home is found by running echo on the server, then handed to markConnected
        // before any path is built from it.
        SshProfile profile{SshProfile::newId(), "srv", "127.0.0.1", sshd.port(), sshd.keyUser(), "~"};
        auto connection = std::make_shared<SshConnection>(profile);
        connection->prepareControlPath();
        const QString home = awaitTask(connection->runCommand(QStringLiteral("echo \"$HOME\""))).trimmed();
        connection->markConnected(home);
        const QString base = home + QStringLiteral("/kestrune-git");
        const QString odd = base + QStringLiteral("/it's \"a\" $HOME x");
        const QString commit = QStringLiteral(" && git -c init.defaultBranch=main init -q && echo a > a"
                                              " && git add a && git -c user.name=t -c user.email=t@t commit -qm one");
        // Builds three repositories on the server: the odd name, "dirty" with an untracked file
        // "new", and "plain". Each path is passed through shellQuote.
        awaitTask(connection->runCommand(
            QStringLiteral("rm -rf ") + shellQuote(base) + QStringLiteral(" && mkdir -p ") + shellQuote(odd)
            + QStringLiteral(" && cd ") + shellQuote(odd) + commit
            + QStringLiteral(" && mkdir -p ") + shellQuote(base + "/dirty") + QStringLiteral(" && cd ") + shellQuote(base + "/dirty")
            + commit + QStringLiteral(" && echo n > new")
            + QStringLiteral(" && mkdir -p ") + shellQuote(base + "/plain") + QStringLiteral(" && cd ")
            + shellQuote(base + "/plain") + commit));

        WorkspaceFixture w;
        AppState &state = w.state();
        const ConnectionViewPtr view = ConnectionView::remote(connection);
        QVERIFY(state.addConnection(view));
        QStringList paths{odd, base + "/dirty", base + "/plain"};
        // The 600 missing folders push the script past 128 KiB, which the next check confirms.
        for (int i = 0; i < 600; ++i)
            paths.append(base + QStringLiteral("/missing-folder-with-a-rather-long-name-%1").arg(i));
        QVERIFY(gitStatusScript(paths).toUtf8().size() > 128 * 1024);
        awaitTask(state.refreshGitInfo(view, QStringList{base + "/plain"}));
        // "plain" first gets a record, then loses its .git, so the long refresh has to drop that
        // record.
        QVERIFY(view->projects().gitInfoAt(base + "/plain"));
        awaitTask(connection->runCommand(QStringLiteral("rm -rf ") + shellQuote(base + "/plain/.git")));
        awaitTask(state.refreshGitInfo(view, paths));
        const QHash<QString, GitInfo> &infos = view->projects().gitInfo();
        // Only two records remain: the missing folders printed nothing and "plain" was removed.
        QCOMPARE(infos.size(), 2);
        QCOMPARE(infos.value(odd), (GitInfo{"main", false}));
        QCOMPARE(infos.value(base + "/dirty"), (GitInfo{"main", true}));

        // A server flagged as not connected answers nothing: the listed paths lose their state.
        awaitTask(connection->runCommand(QStringLiteral("rm -rf ") + shellQuote(base)));
        awaitTask(connection->disconnect());
        QCOMPARE(awaitTask(HostShell(connection).run(QStringLiteral("echo hi"))), QString());
        // After disconnect the shell answers with an empty string. The refresh then drops the
        // listed path's record but keeps "dirty", which was not listed, unlike the local case
        // where a shell that never started kept every record.
        awaitTask(state.refreshGitInfo(view, QStringList{odd}));
        QVERIFY(!view->projects().gitInfo().contains(odd));
        QVERIFY(view->projects().gitInfo().contains(base + "/dirty"));
    }

    // Hundreds of folders make a script far longer than one program argument may be on Linux
    // (128 KiB); the shell reads it on its standard input in a single run.
    void aScriptOverOneArgumentsLimitStillRuns()
    {
        QStringList paths;
        makeRepo(dir("big/repo"));
        for (int i = 0; i < 700; ++i)
            paths.append(dir(QStringLiteral("big/missing-folder-with-a-rather-long-name-%1").arg(i)));
        // The one repository comes after 700 missing folders, so finding its record shows the
        // shell read the whole input.
        paths.append(dir("big/repo"));
        const QString script = gitStatusScript(paths);
        QVERIFY(script.toUtf8().size() > 128 * 1024);
        const ProcessResult run = QCoro::waitFor(runLoginShellStdin(script));
        QVERIFY(run.ok());
        const auto infos = parseGitStatus(QString::fromUtf8(run.standardOutput));
        QCOMPARE(infos.size(), 1);
        QCOMPARE(infos.value(dir("big/repo")).branch, QStringLiteral("main"));
    }
};

// QTEST_GUILESS_MAIN runs the tests without a GUI application; the moc include is needed because
// the Q_OBJECT class is declared in this .cpp.
QTEST_GUILESS_MAIN(TestGitStatus)
#include "tst_git_status.moc"
