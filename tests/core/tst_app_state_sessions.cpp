// The workspace's operations on a folder's tmux sessions and on legacy session names, against a
// real tmux server reached through the real login shell.
#include "workspace/app_state.h"
#include "fake_tmux_session.h"
#include "platform/process_runner.h"
#include "services/settings.h"
#include "tmux_fixture.h"
#include "util/detached_task.h"
#include "util/ready_gate.h"
#include "util/tmux_text.h"
#include "recording_runner.h"
#include "workspace_fixture.h"

#include <QDir>
#include <QSignalSpy>
#include <QtTest>
#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotask.h>

namespace {

// The system's runner, which can be held (each run waits until released) or made to fail as a
// shell that cannot start.
class HoldingRunner : public QObject, public ProcessRunner {
    Q_OBJECT
public:
    // Counts every call to run, including those that end held or failing; the tests read it to see
    // that a script was asked for (1) or that none was (0).
    int runs = 0;
    // While true, each run waits for released before doing anything else; tests set it before the
    // workspace starts work, so a migration or a listing stays pending.
    bool held = false;
    // Read only after the hold ends, so a run released with failing set returns a default
    // ProcessResult without starting any process.
    bool failing = false;

    // The QPointer matters because the runner may be destroyed while a run waits; the run then
    // returns the default result without touching this. A run that is neither held nor failing
    // goes straight to the system runner.
    QCoro::Task<ProcessResult> run(ProcessRequest request) override
    {
        ++runs;
        QPointer<HoldingRunner> self(this);
        // A loop rather than one wait: on waking, held is read again, so a runner held again
        // before the coroutine resumes keeps it waiting.
        while (self && self->held)
            co_await qCoro(this, &HoldingRunner::released);
        if (!self || self->failing)
            co_return ProcessResult{};
        co_return co_await ProcessRunner::system().run(std::move(request));
    }
    void release()
    {
        // held is cleared before emitting because waiting runs re-check it when they wake;
        // emitting first would send them back to waiting.
        held = false;
        emit released();
    }

signals:
    void released();
};

// Whether a process whose command line is exactly `words` runs on this computer.
bool processRuns(const QStringList &words)
{
    // /proc/<pid>/cmdline holds each argument followed by a NUL, so joining with NUL and appending
    // one more gives the exact bytes; for example {"sleep","6127"} gives "sleep\0" then "6127\0".
    // Only an exact match counts, so "sleep 61270" does not.
    const QByteArray wanted = words.join(QChar(0)).toUtf8() + '\0';
    // The glob keeps entries whose names start with a digit, the process folders; a cmdline that
    // cannot be opened, such as one for a process that has just exited, is skipped.
    for (const QString &pid : QDir(QStringLiteral("/proc")).entryList({QStringLiteral("[0-9]*")}, QDir::Dirs)) {
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll() == wanted)
            return true;
    }
    return false;
}

// Lists the tmux names of the open tabs in the order sessions() gives them, so tests can check tab
// order as well as membership.
QStringList tabNames(const AppState &state)
{
    QStringList names;
    for (TmuxSession *session : state.sessions())
        names << session->project().tmux;
    return names;
}

} // namespace

class TstAppStateSessions : public QObject {
    Q_OBJECT
private slots:
    void freshSessionFor_data();
    void freshSessionFor();
    void anotherSessionTwiceThenAgainAfterClosing();
    void killingASessionClosesItsTabAndItsOrphanEntry();
    void killTargetsTheExactName();
    void migrationFindsOrphansAndRefreshesLiveSessions();
    void aFailedMigrationKeepsTheOrphansAndOpensTheGate();
    void withoutTmuxTheGateOpensAtOnce();
    void withoutTmuxNoLiveSessionListingRuns();
    void openingATabWaitsForTheMigration();
    void aFolderShowsAsOpeningWhileItsSessionsAreListed();
    void aTabIsConnectingUntilTmuxHasAttached();
    void aTabThatCannotOpenSaysWhy();
    void closingATabWithoutTmux_data();
    void closingATabWithoutTmux();
};

// "{c}" is the folder's canonical name. Live sessions are made on the tmux server; tabs are open.
void TstAppStateSessions::freshSessionFor_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QStringList>("live");
    QTest::addColumn<QStringList>("tabs");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("tmux");
    // Columns: the folder to create, the sessions to start on the server, the tabs to open first,
    // then the expected label and tmux name. In each row "{c}" is replaced by the project's tmux
    // name.
    QTest::newRow("nothing runs: the canonical name") << "demo" << QStringList{} << QStringList{} << "demo" << "{c}";
    // Numbering starts at 2. A name counts as taken when a live session or an open tab holds it;
    // with {c} live and {c}-2 in a tab, the result skips to "(3)" and "-3".
    QTest::newRow("the canonical session runs: (2) and -2")
        << "demo" << QStringList{"{c}"} << QStringList{} << "demo (2)" << "{c}-2";
    QTest::newRow("-2 held by a tab: (3) and -3")
        << "demo" << QStringList{"{c}"} << QStringList{"{c}-2"} << "demo (3)" << "{c}-3";
    QTest::newRow("a tab on the canonical name counts without a session")
        << "demo" << QStringList{} << QStringList{"{c}"} << "demo (2)" << "{c}-2";
    // The live session is created under project.tmux, which for a folder holding "$" need not
    // equal the folder name; the row expects it still to count as taken.
    QTest::newRow("live names are compared in tmux's form")
        << "a$HOME" << QStringList{"{c}"} << QStringList{} << "a$HOME (2)" << "{c}-2";
}

void TstAppStateSessions::freshSessionFor()
{
    QFETCH(QString, folder);
    QFETCH(QStringList, live);
    QFETCH(QStringList, tabs);
    QFETCH(QString, label);
    QFETCH(QString, tmux);

    TmuxFixture server;
    QVERIFY(server.isValid());
    const Project project = projectForPath(server.makeFolder(folder));
    // Lets rows name sessions relative to the project's tmux name without knowing it in advance.
    auto expand = [&](QString name) { return name.replace(QStringLiteral("{c}"), project.tmux); };
    for (const QString &name : live)
        QVERIFY(server.newSession(expand(name), project.path));
    WorkspaceFixture w;
    AppState &state = w.state();
    const ConnectionViewPtr local = state.localView();
    // freshSessionFor returns a value at once, so the live names it can weigh are the ones loaded
    // by this refresh; without it, the rows with live sessions would give the canonical name.
    QCoro::waitFor(state.refreshLiveSessions());
    for (const QString &name : tabs) {
        Project tab{project.name, project.path, expand(name)};
        QCoro::waitFor(state.openProject(local, std::move(tab)));
    }

    // The label number and the tmux suffix go together: "demo (N)" with "{c}-N".
    const Project fresh = state.freshSessionFor(local, project);
    QCOMPARE(fresh.name, label);
    QCOMPARE(fresh.path, project.path);
    QCOMPARE(fresh.tmux, expand(tmux));
}

// Another session twice gives -2 and -3; once the -2 tab is closed, the next one is -2 again and
// attaches to the session that kept running.
void TstAppStateSessions::anotherSessionTwiceThenAgainAfterClosing()
{
    TmuxFixture server;
    QVERIFY(server.isValid());
    const Project project = projectForPath(server.makeFolder(QStringLiteral("demo")));
    WorkspaceFixture w(WorkspaceFixture::Tabs::Real);
    AppState &state = w.state();
    const ConnectionViewPtr local = state.localView();
    QCoro::waitFor(state.openProject(local, project));
    QCoro::waitFor(state.openAnotherSession(local, project));
    QCoro::waitFor(state.openAnotherSession(local, project));
    // The first tab takes the canonical name, so the two extra sessions get -2 and then -3.
    const QString second = project.tmux + QStringLiteral("-2");
    const QString third = project.tmux + QStringLiteral("-3");
    QCOMPARE(tabNames(state), (QStringList{project.tmux, second, third}));
    QCOMPARE(state.tabLabelOf(state.sessions().at(1)), QStringLiteral("demo (2)"));
    QCOMPARE(state.tabLabelOf(state.sessions().at(2)), QStringLiteral("demo (3)"));
    // Real tabs start tmux asynchronously, so the server side is polled rather than checked once.
    QVERIFY(waitUntil([&] { return server.hasSession(second) && server.hasSession(third); }));
    QVERIFY(waitUntil([&] { return server.clients(second).size() == 1; }));
    // The pane's shell pid identifies the -2 session, so a later match shows the reopened tab
    // attached to it rather than to a new session.
    const QString shellOfSecond = server.paneFormat(second, QStringLiteral("#{pane_pid}"));

    // With false, the session outlives its tab, as the emptied client list and the unchanged pane
    // pid below show.
    QCoro::waitFor(state.closeSession(state.sessions().at(1), false));
    QVERIFY(waitUntil([&] { return server.clients(second).isEmpty(); }));
    // -2 is free among the tabs again and its session still runs, so it is reused; the new tab is
    // appended, which gives the order canonical, -3, -2.
    QCoro::waitFor(state.openAnotherSession(local, project));
    QCOMPARE(tabNames(state), (QStringList{project.tmux, third, second}));
    QVERIFY(waitUntil([&] { return server.clients(second).size() == 1; }));
    QCOMPARE(server.paneFormat(second, QStringLiteral("#{pane_pid}")), shellOfSecond);
}

void TstAppStateSessions::killingASessionClosesItsTabAndItsOrphanEntry()
{
    TmuxFixture server;
    QVERIFY(server.isValid());
    const Project project = projectForPath(server.makeFolder(QStringLiteral("demo")));
    // The canonical session is already taken, so the legacy "ot-demo" cannot take that name and
    // stays an orphan after migration.
    QVERIFY(server.newSession(project.tmux, project.path));
    QVERIFY(server.newSession(QStringLiteral("ot-demo"), project.path));
    WorkspaceFixture w(WorkspaceFixture::Tabs::Real);
    AppState &state = w.state();
    const ConnectionViewPtr local = state.localView();
    QCoro::waitFor(state.migrateSessionNames(local));
    QCOMPARE(state.orphanSessions(), QStringList{QStringLiteral("ot-demo")});
    QVERIFY(local->liveSessions().contains(QStringLiteral("ot-demo")));
    Project orphan{project.name, project.path, QStringLiteral("ot-demo")};
    // A tab attached to the orphan makes the kill also responsible for closing a tab.
    QCoro::waitFor(state.openProject(local, std::move(orphan)));
    QVERIFY(waitUntil([&] { return server.clients(QStringLiteral("ot-demo")).size() == 1; }));

    QSignalSpy changed(&state, &AppState::changed);
    // A killed session's tab is removed without entering closedTabs, its orphan and live entries
    // go, changed is emitted, and only the named session disappears from the server.
    QCoro::waitFor(state.killSession(local, QStringLiteral("ot-demo")));
    QVERIFY(state.sessions().isEmpty());
    QVERIFY(state.closedTabs().isEmpty());
    QVERIFY(state.orphanSessions().isEmpty());
    QVERIFY(!local->liveSessions().contains(QStringLiteral("ot-demo")));
    QVERIFY(!changed.isEmpty());
    QCOMPARE(server.sessions(), QStringList{project.tmux});
}

// A name that only begins another session's name kills nothing, and a session already gone is
// not reported.
void TstAppStateSessions::killTargetsTheExactName()
{
    TmuxFixture server;
    QVERIFY(server.isValid());
    const QString folder = server.makeFolder(QStringLiteral("demo"));
    QVERIFY(server.newSession(QStringLiteral("ot-demo-2"), folder));
    WorkspaceFixture w;
    // tmux accepts a unique prefix as a session target, so a kill by bare name could hit
    // "ot-demo-2"; here it must survive, and the missing "ot-demo" must pass without error.
    QCoro::waitFor(w.state().killSession(w.state().localView(), QStringLiteral("ot-demo")));
    QCOMPARE(server.sessions(), QStringList{QStringLiteral("ot-demo-2")});
}

void TstAppStateSessions::migrationFindsOrphansAndRefreshesLiveSessions()
{
    TmuxFixture server;
    QVERIFY(server.isValid());
    const Project project = projectForPath(server.makeFolder(QStringLiteral("demo")));
    QVERIFY(server.newSession(QStringLiteral("ot-demo"), project.path));
    QVERIFY(server.newSession(QStringLiteral("ot-demo-b"), project.path));
    WorkspaceFixture w;
    AppState &state = w.state();
    const ConnectionViewPtr local = state.localView();
    QSignalSpy changed(&state, &AppState::changed);
    QCoro::waitFor(state.migrateSessionNames(local));
    // The ready gate is open once the migration has ended.
    QVERIFY(local->ready().isOpen());
    // Exactly one of the two legacy sessions stays an orphan, and the test does not fix which. The
    // other must now sit on the server under project.tmux, and the view's live set must agree with
    // the server.
    QCOMPARE(local->orphans().size(), 1);
    const QSet<QString> live{project.tmux, local->orphans().first()};
    QCOMPARE(local->liveSessions(), live);
    const QStringList onServer = server.sessions();
    QCOMPARE(QSet<QString>(onServer.begin(), onServer.end()), live);
    QVERIFY(!changed.isEmpty());
}

void TstAppStateSessions::aFailedMigrationKeepsTheOrphansAndOpensTheGate()
{
    TmuxFixture server;
    QVERIFY(server.isValid());
    const Project project = projectForPath(server.makeFolder(QStringLiteral("demo")));
    QVERIFY(server.newSession(project.tmux, project.path));
    QVERIFY(server.newSession(QStringLiteral("ot-demo"), project.path));
    // Neither held nor failing at first, so the first migration runs against the real shell and
    // finds the orphan.
    HoldingRunner runner;
    WorkspaceFixture w(WorkspaceFixture::Tabs::Fake, &runner);
    AppState &state = w.state();
    const ConnectionViewPtr local = state.localView();
    QCoro::waitFor(state.migrateSessionNames(local));
    QCOMPARE(local->orphans(), QStringList{QStringLiteral("ot-demo")});

    // Every run now fails: the orphans found earlier are kept rather than cleared, and the gate
    // still opens so tabs are not blocked.
    runner.failing = true;
    QCoro::waitFor(state.migrateSessionNames(local));
    QVERIFY(local->ready().isOpen());
    QCOMPARE(local->orphans(), QStringList{QStringLiteral("ot-demo")});
}

void TstAppStateSessions::withoutTmuxTheGateOpensAtOnce()
{
    // Any script run would hang waitFor below, so both a return and runs staying at 0 show that
    // nothing was attempted.
    HoldingRunner runner;
    runner.held = true; // a script run would never end
    WorkspaceFixture w(WorkspaceFixture::Tabs::Fake, &runner);
    const ConnectionViewPtr local = w.state().localView();
    // What the tmux check sets when tmux is not installed.
    local->setTmuxAvailable(false);
    QCoro::waitFor(w.state().migrateSessionNames(local));
    QVERIFY(local->ready().isOpen());
    QCOMPARE(runner.runs, 0);
}

// A host without tmux has no live session to list: the periodic refresh runs nothing there (it
// used to ask the login shell where tmux is at every refresh: an ssh started every 8 s per server).
void TstAppStateSessions::withoutTmuxNoLiveSessionListingRuns()
{
    RecordingRunner runner;
    // A canned reply is set so that any request would complete; requests must still stay empty.
    runner.answer = ProcessResult{true, false, 0, QByteArray("\nkestrune-environment\nHOME=/nowhere\n"), {}, {}};
    WorkspaceFixture w(WorkspaceFixture::Tabs::Fake, &runner);
    const ConnectionViewPtr local = w.state().localView();
    // What the tmux check sets when tmux is not installed.
    local->setTmuxAvailable(false);
    QCoro::waitFor(w.state().refreshLiveSessions());
    // A second refresh stands for the periodic repeat, which must not run anything either.
    QCoro::waitFor(w.state().refreshLiveSessions());
    QCOMPARE(runner.requests.size(), 0);
    QVERIFY(local->liveSessions().isEmpty());
}

void TstAppStateSessions::openingATabWaitsForTheMigration()
{
    TmuxFixture server;
    QVERIFY(server.isValid());
    HoldingRunner runner;
    runner.held = true;
    WorkspaceFixture w(WorkspaceFixture::Tabs::Fake, &runner);
    AppState &state = w.state();
    const ConnectionViewPtr local = state.localView();
    bool migrated = false, opened = false;
    // QCoro::connect calls back when the task ends without blocking; with the runner held, the
    // migration stays pending and the gate closed.
    QCoro::connect(state.migrateSessionNames(local), &state, [&] { migrated = true; });
    QVERIFY(!local->ready().isOpen());
    QCoro::connect(state.openProject(local, projectForPath(server.makeFolder(QStringLiteral("demo")))), &state,
                   [&] { opened = true; });
    // 50 ms of event loop gives the open a chance to go ahead early; it must still be waiting,
    // with no tab.
    QTest::qWait(50);
    QVERIFY(state.sessions().isEmpty());
    QVERIFY(!opened);

    // Releasing lets the migration's script finish, which opens the gate; only then does the open
    // complete.
    runner.release();
    QVERIFY(waitUntil([&] { return migrated && opened; }));
    QVERIFY(local->ready().isOpen());
    QCOMPARE(state.sessions().size(), 1);
}

// A click on a folder is seen at once: while its sessions are listed (a login shell, seconds on a
// slow server) the folder is opening, and stops being so however the listing ends.
void TstAppStateSessions::aFolderShowsAsOpeningWhileItsSessionsAreListed()
{
    TmuxFixture server;
    QVERIFY(server.isValid());
    HoldingRunner runner;
    runner.held = true;
    WorkspaceFixture w(WorkspaceFixture::Tabs::Fake, &runner);
    AppState &state = w.state();
    const ConnectionViewPtr local = state.localView();
    const QString folder = server.makeFolder(QStringLiteral("demo"));
    QVERIFY(!state.isListingSessions(local, folder));
    bool listed = false;
    // The listing is started without waiting for it; the held runner keeps it pending.
    QCoro::connect(state.folderSessions(local, folder), &state, [&](const QList<FolderSession> &) { listed = true; });
    // Waiting until the run is entered ensures the listing has begun before its state is read.
    QVERIFY(waitUntil([&] { return runner.runs == 1; }));
    QVERIFY(state.isListingSessions(local, folder));
    // Only the folder being listed shows as opening, not another folder on the same view.
    QVERIFY(!state.isListingSessions(local, server.makeFolder(QStringLiteral("autre"))));
    runner.failing = true; // the shell cannot start: the listing ends empty
    runner.release();
    // The callback fires even though the failed run yields an empty list, and the opening mark is
    // cleared.
    QVERIFY(waitUntil([&] { return listed; }));
    QVERIFY(!state.isListingSessions(local, folder));
}

// A tab shows as soon as it is opened; until tmux has attached in it, it is connecting.
void TstAppStateSessions::aTabIsConnectingUntilTmuxHasAttached()
{
    TmuxFixture server;
    QVERIFY(server.isValid());
    const Project project = projectForPath(server.makeFolder(QStringLiteral("demo")));
    WorkspaceFixture w(WorkspaceFixture::Tabs::Real);
    AppState &state = w.state();
    std::optional<bool> connectingWhenShown;
    // Records isTabConnecting at the first changed signal where a tab exists, that is, the moment
    // the tab first appears.
    QObject::connect(&state, &AppState::changed, &state, [&] {
        if (!connectingWhenShown && !state.sessions().isEmpty())
            connectingWhenShown = state.isTabConnecting(state.sessions().first());
    });
    QCoro::waitFor(state.openProject(state.localView(), project));
    // The tab appeared before tmux had attached in it.
    QCOMPARE(connectingWhenShown, std::optional<bool>(true));
    TmuxSession *tab = state.sessions().first();
    // The connecting state clears once tmux has attached, with exactly one client on the session.
    QVERIFY(waitUntil([&] { return !state.isTabConnecting(tab); }));
    QCOMPARE(server.clients(project.tmux).size(), 1);
}

// A tab whose tmux cannot start goes, and the user is told why in tmux's own words.
void TstAppStateSessions::aTabThatCannotOpenSaysWhy()
{
    TmuxFixture server;
    QVERIFY(server.isValid());
    const Project project = projectForPath(server.makeFolder(QStringLiteral("demo")));
    // tmux keeps its sockets in a folder: a file in its place stops every tmux command.
    const QByteArray tmpdir = qgetenv("TMUX_TMPDIR");
    const QString notAFolder = server.root() + QStringLiteral("/not-a-folder");
    QFile(notAFolder).open(QIODevice::WriteOnly);
    // Set before the workspace is built and the tab opened, so the tmux it starts for the tab sees
    // the file.
    qputenv("TMUX_TMPDIR", notAFolder.toUtf8());
    WorkspaceFixture w(WorkspaceFixture::Tabs::Real);
    AppState &state = w.state();
    QSignalSpy notices(&state, &AppState::notice);
    QCoro::waitFor(state.openProject(state.localView(), project));
    // The result is kept rather than verified at once, because a failing QVERIFY returns from the
    // test and would skip restoring the variable.
    const bool told = waitUntil([&] { return notices.size() == 1 && state.sessions().isEmpty(); });
    qputenv("TMUX_TMPDIR", tmpdir);
    QVERIFY(told);
    const QString notice = notices.first().first().toString();
    // The notice must start with this prefix, which uses non-breaking spaces, carry tmux's message
    // after it, and name the path that made tmux fail.
    const QString opening = QStringLiteral("«\u00A0demo\u00A0» n'a pas pu s'ouvrir\u00A0: ");
    QVERIFY2(notice.startsWith(opening) && notice.size() > opening.size(), qPrintable(notice));
    QVERIFY2(notice.contains(QStringLiteral("not-a-folder")), qPrintable(notice));
}

// Closing a tab without tmux ends its shell and what runs in it: when a program runs there, the
// user is asked first, with its name.
void TstAppStateSessions::closingATabWithoutTmux_data()
{
    QTest::addColumn<bool>("tmux");
    QTest::addColumn<bool>("runsAProgram");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("closed");
    // Columns: whether tmux is used, whether a program runs in the tab, the answer given to the
    // question, whether a question is expected, and whether the tab ends up closed.
    QTest::newRow("a shell at its prompt closes without a question") << false << false << true << false << true;
    QTest::newRow("a program running: asked, and kept on Annuler") << false << true << false << true << false;
    QTest::newRow("a program running: asked, and ended with the tab") << false << true << true << true << true;
    // Under tmux the program survives the tab, so no question is asked even though a program runs.
    QTest::newRow("tmux keeps the program: no question") << true << true << true << false << true;
}

void TstAppStateSessions::closingATabWithoutTmux()
{
    QFETCH(bool, tmux);
    QFETCH(bool, runsAProgram);
    QFETCH(bool, answer);
    QFETCH(bool, asked);
    QFETCH(bool, closed);
    TmuxFixture server;
    QVERIFY(server.isValid());
    const Project project = projectForPath(server.makeFolder(QStringLiteral("demo")));
    WorkspaceFixture w(WorkspaceFixture::Tabs::Real);
    AppState &state = w.state();
    // Set before the tab is opened, so the tab is opened with or without tmux as the row says.
    state.localView()->setTmuxAvailable(tmux);
    QStringList questions;
    // The question records the program name it is given and returns the row's answer; false keeps
    // the tab open.
    state.setCloseQuestion([&questions, answer](QString program) -> QCoro::Task<bool> {
        questions << program;
        co_return answer;
    });
    QCoro::waitFor(state.openProject(state.localView(), project));
    // A QPointer, because closing may delete the tab.
    QPointer<TmuxSession> tab = state.sessions().first();
    QVERIFY(waitUntil([&] { return !state.isTabConnecting(tab); }));
    // An unusual duration, so that processRuns finds only this process.
    const QStringList sleeper{QStringLiteral("sleep"), QStringLiteral("6127")};
    if (runsAProgram) {
        // The bytes are typed into the terminal, with a carriage return acting as Enter.
        tab->sendBytes(sleeper.join(u' ').toUtf8() + '\r');
        QVERIFY(waitUntil([&] { return processRuns(sleeper); }));
        // Without tmux, the test also waits until the tab itself reports sleep; a close asked for
        // earlier could find no program and skip the question.
        if (!tmux)
            QVERIFY(waitUntil([&] { return QCoro::waitFor(tab->runningProgram()) == QStringLiteral("sleep"); }));
    }
    QCoro::waitFor(state.closeTab(tab));
    QCOMPARE(questions, asked ? QStringList{QStringLiteral("sleep")} : QStringList{});
    QCOMPARE(state.sessions().isEmpty(), closed);
    if (closed) {
        // A closed tab is recorded once in closedTabs.
        QCOMPARE(state.closedTabs().size(), 1);
        // Without tmux the program ends with its shell; tmux keeps it running.
        if (runsAProgram)
            QVERIFY(tmux ? processRuns(sleeper) : waitUntil([&] { return !processRuns(sleeper); }));
    } else {
        // On Annuler the program keeps running; closeSession with its default argument then ends
        // it, so no sleep outlives the test.
        QVERIFY(processRuns(sleeper));
        QCoro::waitFor(state.closeSession(tab));
        QVERIFY(waitUntil([&] { return !processRuns(sleeper); }));
    }
}

// Runs the tests on a Qt event loop without any display.
QTEST_GUILESS_MAIN(TstAppStateSessions)
#include "tst_app_state_sessions.moc"
