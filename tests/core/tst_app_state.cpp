/*
 * Tests the tab-strip model AppState through a Workspace helper that builds one model with fake
 * local tabs and fake ssh servers, opens tabs from "connection:/path" strings and reads the strip
 * back in that same form. Each slot builds its own Workspace and drives the model with calls like
 * openProject, closeSession, reorderSession, selectTab and restoreOpenTabs, waiting on every
 * coroutine with QCoro::waitFor. It then checks the sessions, the active index, the closed-tab
 * memory and what Settings stores. Two slots use a private tmux server from TmuxFixture instead of
 * fakes. Each data-driven slot pairs a _data function that fills QTest columns with a body that
 * fetches them.
 */
#include "workspace/app_state.h"
#include "fake_tmux_session.h"
#include "recording_runner.h"
#include "services/settings.h"
#include "services/ssh_connection.h"
#include "tmux_fixture.h"
#include "util/ready_gate.h"
#include "workspace_fixture.h"

#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>
#include <qcoro/qcorotask.h>

namespace {
// kRoot is set as the projects root of every Workspace, and kRemoteRoot is given to each added
// server; the group, label and display-path expectations below depend on paths under them.
const QString kRoot = QStringLiteral("/Users/me/projets");
const QString kRemoteRoot = QStringLiteral("/srv/projets");

// One model with fake tabs on the local view and up to two servers; "local:/path" or
// "<server id>:/path" names a tab.
struct Workspace {
    // shell is declared before fixture so it is already built when the constructor passes its
    // address to the fixture; settings and state come after fixture because they point into it.
    RecordingRunner shell; // fake tabs: the model's local shells answer what setLiveLocalSessions says
    RecordingRunner ssh;   // the servers' ssh: nothing is ever reached
    WorkspaceFixture fixture;
    Settings *settings;
    AppState *state;

    // With Tabs::Fake the fixture gets the recording shell for the model's local shells; with
    // Tabs::Real it gets nullptr, which is how the tmux tests run real clients.
    explicit Workspace(WorkspaceFixture::Tabs tabs = WorkspaceFixture::Tabs::Fake)
        : fixture(tabs, tabs == WorkspaceFixture::Tabs::Fake ? &shell : nullptr), settings(&fixture.settings()), state(&fixture.state())
    {
        // Every workspace shares this root, so local paths under kRoot get groups and relative
        // display paths.
        settings->setProjectsRoot(kRoot);
    }

    // viewOf calls this for every non-local entry, so the same id reaches addServer again; banners
    // relies on w.server("r1") reaching the server its open tab lives on.
    ConnectionViewPtr server(const QString &id) { return fixture.addServer(id, kRemoteRoot, &ssh); }

    ConnectionViewPtr viewOf(const QString &entry)
    {
        // The text before the first colon names the connection, e.g. "r1:/srv/projets/x" gives
        // "r1".
        const QString id = entry.section(QLatin1Char(':'), 0, 0);
        return id == QLatin1String("local") ? state->localView() : server(id);
    }

    // "<connection>:/path", or "<connection>:/path#2" for the folder's second session.
    void open(const QString &entry)
    {
        // Everything after the first colon is kept, so "local:/a/b#2" gives "/a/b#2" even if the
        // path held more colons.
        const QString target = entry.section(QLatin1Char(':'), 1);
        // Only the part before '#' names the folder; projectForPath supplies its name, path and
        // canonical tmux name.
        Project project = projectForPath(target.section(QLatin1Char('#'), 0, 0));
        // A "#N" suffix turns the tmux name into the canonical one plus "-N", a second session of
        // the same folder; strip() turns it back into "#N".
        if (target.contains(QLatin1Char('#')))
            project.tmux += u'-' + target.section(QLatin1Char('#'), 1);
        // Waiting here means the strip is final before the next call or assertion runs.
        QCoro::waitFor(state->openProject(viewOf(entry), std::move(project)));
    }

    // Inverse of open: each session in strip order becomes "connection:path", plus "#suffix" when
    // its tmux name differs from the canonical one. mid(canonical.size() + 1) skips the canonical
    // name and its dash, so "<canonical>-2" yields "#2".
    QStringList strip() const
    {
        QStringList paths;
        for (TmuxSession *session : state->sessions()) {
            const Project &project = session->project();
            const QString canonical = tmuxSessionForPath(project.path);
            paths << connectionIdOf(session) + QLatin1Char(':') + project.path
                    + (project.tmux == canonical ? QString() : u'#' + project.tmux.mid(canonical.size() + 1));
        }
        return paths;
    }

    // remember defaults to true, so closing through this helper puts the tab in the closed-tab
    // memory.
    void close(int index, bool remember = true)
    {
        QCoro::waitFor(state->closeSession(state->sessions().at(index), remember));
    }

    // The local tmux sessions alive, as the model's next listing finds them.
    void setLiveLocalSessions(const QStringList &names)
    {
        // Builds text shaped like a tmux session listing, one "name: 1 windows (...)" line per
        // name; the recording shell returns it as standard output, and refreshLiveSessions is
        // awaited so the local view's live sessions match it before returning.
        QByteArray listing;
        for (const QString &name : names)
            listing += name.toUtf8() + ": 1 windows (created Wed Dec 16 10:00:00 2026)\n";
        shell.answer.standardOutput = listing;
        QCoro::waitFor(state->refreshLiveSessions());
    }
};

// localTabs(3) gives "local:<kRoot>/p0" to "/p2": folders right under the root, so they have no
// group and the project names p0, p1, ... appear in the expected orders below.
QStringList localTabs(int count)
{
    QStringList entries;
    for (int i = 0; i < count; ++i)
        entries << QStringLiteral("local:%1/p%2").arg(kRoot).arg(i);
    return entries;
}
} // namespace

class TstAppState : public QObject {
    Q_OBJECT
private slots:
    void relativeParentSegments_data();
    void relativeParentSegments();
    void insertionIndex_data();
    void insertionIndex();
    void openingTwiceSelectsWithoutAsking();
    void refusedTakeoverLeavesStripUnchanged();
    void acceptedTakeoverOpensTheTab();
    void aDoubleClickOpensOnce();
    void aServerLeavingDuringTheQuestionOpensNothing();
    void closing_data();
    void closing();
    void closedTabMemoryKeepsTheLastTen();
    void closingTheSameTabTwiceKeepsOneEntry();
    void reopeningOnAGoneConnectionDropsTheEntry();
    void sessionExitClosesWithoutRemembering();
    void killedTmuxSessionClosesItsRealTab();
    void reorder_data();
    void reorder();
    void reorderIgnoresOutOfRange();
    void selectTab_data();
    void selectTab();
    void persistWritesEveryConnectionInStripOrder();
    void restoreSkipsIncompleteAndOpenRecords();
    void restoreReopensLiveSessionsFromRealTmux();
    void restoreBringsBackTheActiveTab_data();
    void restoreBringsBackTheActiveTab();
    void restoreSelectsTheLocalTabActiveAtQuit();
    void labels_data();
    void labels();
    void blankLabelIsNeverShown();
    void displayPath_data();
    void displayPath();
    void connectionColors();
    void theLocalSectionNeverLeaves();
    void banners();
};

// Each row gives a root and a path, with the folders expected between the root and the project's
// own folder; an empty root or a path outside it yields none.
void TstAppState::relativeParentSegments_data()
{
    QTest::addColumn<QString>("root");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QStringList>("segments");
    QTest::newRow("two levels") << kRoot << kRoot + "/clients/acme/web" << QStringList{"clients", "acme"};
    QTest::newRow("directly under root") << kRoot << kRoot + "/demo" << QStringList{};
    QTest::newRow("the root itself") << kRoot << kRoot << QStringList{};
    QTest::newRow("empty root") << QString() << kRoot + "/a/b" << QStringList{};
    QTest::newRow("outside root") << kRoot << QStringLiteral("/opt/a/b") << QStringList{};
    // Empty parts between doubled slashes are dropped: kRoot + "//g//p" gives just {"g"}.
    QTest::newRow("doubled slashes") << kRoot << kRoot + "//g//p" << QStringList{"g"};
}

void TstAppState::relativeParentSegments()
{
    QFETCH(QString, root);
    QFETCH(QString, path);
    QFETCH(QStringList, segments);
    // The leading :: calls the free function rather than this slot of the same name.
    QCOMPARE(::relativeParentSegments(root, path), segments);
}

// Each row gives a strip, an entry to open and the index it must land at. With the mixed strip [a,
// clients/b, r1 x], clients/c lands at 2 after its group, /d at 1 after the ungrouped a, and
// perso/e at 2 after the last local tab, before the server.
void TstAppState::insertionIndex_data()
{
    QTest::addColumn<QStringList>("strip");
    QTest::addColumn<QString>("opened");
    QTest::addColumn<int>("index");
    const QStringList mixed{"local:" + kRoot + "/a", "local:" + kRoot + "/clients/b", "r1:" + kRemoteRoot + "/x"};
    QTest::newRow("same group goes after its group") << mixed << "local:" + kRoot + "/clients/c" << 2;
    QTest::newRow("no group goes after the ungrouped") << mixed << "local:" + kRoot + "/d" << 1;
    QTest::newRow("new server appends") << mixed << "r2:" + kRemoteRoot + "/y" << 3;
    QTest::newRow("same server after its tabs") << mixed << "r1:" + kRemoteRoot + "/z" << 3;
    QTest::newRow("new group after its connection") << mixed << "local:" + kRoot + "/perso/e" << 2;
    QTest::newRow("empty strip") << QStringList{} << "local:" + kRoot + "/a" << 0;
    const QStringList ungrouped{"local:" + kRoot + "/a", "local:" + kRoot + "/b", "local:" + kRoot + "/c"};
    QTest::newRow("another session of a folder goes right after that folder")
        << ungrouped << "local:" + kRoot + "/a#2" << 1;
    QTest::newRow("after the folder's other sessions")
        << QStringList{"local:" + kRoot + "/a", "local:" + kRoot + "/a#2", "local:" + kRoot + "/b"}
        << "local:" + kRoot + "/a#3" << 2;
    QTest::newRow("a folder in a group goes after that folder, not the group's last")
        << QStringList{"local:" + kRoot + "/clients/b", "local:" + kRoot + "/clients/c", "r1:" + kRemoteRoot + "/x"}
        << "local:" + kRoot + "/clients/b#2" << 1;
    // r2 is not on the strip yet, so its /x#2 is appended at 2 rather than placed next to r1's /x.
    QTest::newRow("the same folder on another connection is not the same project")
        << QStringList{"r1:" + kRemoteRoot + "/x", "local:" + kRoot + "/a"} << "r2:" + kRemoteRoot + "/x#2" << 2;
    // /opt/tool and /opt/other have no group, so the new tab goes right after /opt/tool, before
    // the grouped g/b.
    QTest::newRow("outside the roots has no group")
        << QStringList{"local:" + kRoot + "/g/a", "local:/opt/tool", "local:" + kRoot + "/g/b"}
        << QStringLiteral("local:/opt/other") << 2;
}

void TstAppState::insertionIndex()
{
    QFETCH(QStringList, strip);
    QFETCH(QString, opened);
    QFETCH(int, index);
    // Opening applies the model's own placement rule, so the loop below drags the tabs into the
    // exact order the row asks for.
    Workspace w;
    for (const QString &entry : strip)
        w.open(entry);
    // Opening sorts by the rule; dragging the tabs makes the strip exactly as given.
    for (int i = 0; i < strip.size(); ++i)
        w.state->reorderSession(int(w.strip().indexOf(strip.at(i))), i);
    QCOMPARE(w.strip(), strip);
    w.open(opened);
    QCOMPARE(w.strip().indexOf(opened), index);
    // The tab just opened also becomes the active one.
    QCOMPARE(w.state->activeIndex(), index);
}

// Reopening an open project selects its existing tab: no new tab and no question.
void TstAppState::openingTwiceSelectsWithoutAsking()
{
    Workspace w;
    w.open("local:" + kRoot + "/a");
    w.open("local:" + kRoot + "/b");
    int asked = 0;
    AsyncQuestion question = [&asked]() -> QCoro::Task<bool> {
        ++asked;
        co_return true;
    };
    // Only the first tab reports another client; asked staying 0 shows the existing tab is chosen
    // without any takeover check.
    w.fixture.fakeTab(0)->otherClient = true;
    QCoro::waitFor(w.state->openProject(w.state->localView(), projectForPath(kRoot + "/a"), question));
    QCOMPARE(asked, 0);
    QCOMPARE(w.state->sessions().size(), 2);
    QCOMPARE(w.state->activeIndex(), 0);
}

// With another client present, a refused question adds no tab and stores nothing new.
void TstAppState::refusedTakeoverLeavesStripUnchanged()
{
    Workspace w;
    w.open("local:" + kRoot + "/a");
    w.fixture.setOtherClient(true);
    int asked = 0;
    AsyncQuestion refuse = [&asked]() -> QCoro::Task<bool> {
        ++asked;
        co_return false;
    };
    QCoro::waitFor(w.state->openProject(w.state->localView(), projectForPath(kRoot + "/b"), refuse));
    QCOMPARE(asked, 1);
    QCOMPARE(w.strip(), QStringList{"local:" + kRoot + "/a"});
    // Only a's record is stored; b was never written.
    QCOMPARE(w.settings->openTabsFor("local").size(), 1);
}

void TstAppState::acceptedTakeoverOpensTheTab()
{
    Workspace w;
    w.fixture.setOtherClient(true);
    AsyncQuestion accept = []() -> QCoro::Task<bool> { co_return true; };
    QCoro::waitFor(w.state->openProject(w.state->localView(), projectForPath(kRoot + "/b"), accept));
    QCOMPARE(w.state->sessions().size(), 1);
    // starts counts how often the fake tab started its client; one start after an accepted
    // question.
    QCOMPARE(w.fixture.fakeTab(0)->starts, 1);
}

// The takeover question stays open while the user clicks the same project again.
void TstAppState::aDoubleClickOpensOnce()
{
    Workspace w;
    w.fixture.setOtherClient(true);
    // The gate starts closed, so the question suspends in wait() until open(); both opens start
    // while the first is still asking.
    ReadyGate answered;
    answered.close();
    int asked = 0;
    AsyncQuestion question = [&]() -> QCoro::Task<bool> {
        ++asked;
        co_await answered.wait();
        co_return true;
    };
    const Project project = projectForPath(kRoot + "/a");
    QCoro::Task<> first = w.state->openProject(w.state->localView(), project, question);
    QCoro::Task<> second = w.state->openProject(w.state->localView(), project, question);
    answered.open();
    QCoro::waitFor(std::move(first));
    QCoro::waitFor(std::move(second));
    QCOMPARE(w.strip(), QStringList{"local:" + project.path});
    // The second call, made during the first one's question, neither asks again nor adds a tab.
    QCOMPARE(asked, 1);
    QCOMPARE(w.fixture.fakeTab(0)->starts, 1);
    // Once the first open is over, opening again selects the tab.
    w.open("local:" + kRoot + "/b");
    QCoro::waitFor(w.state->openProject(w.state->localView(), project, question));
    QCOMPARE(w.state->sessions().size(), 2);
    QCOMPARE(w.state->activeIndex(), 0);
}

// The server disconnects while its question is pending; after a late "yes", no tab opens and
// nothing is stored for r1.
void TstAppState::aServerLeavingDuringTheQuestionOpensNothing()
{
    Workspace w;
    const ConnectionViewPtr server = w.server("r1");
    w.fixture.setOtherClient(true);
    ReadyGate answered;
    answered.close();
    AsyncQuestion question = [&]() -> QCoro::Task<bool> {
        co_await answered.wait();
        co_return true;
    };
    QCoro::Task<> opening = w.state->openProject(server, projectForPath(kRemoteRoot + "/x"), question);
    QCoro::waitFor(w.state->disconnectConnection("r1"));
    answered.open();
    QCoro::waitFor(std::move(opening));
    QVERIFY(w.state->sessions().isEmpty());
    QVERIFY(w.settings->openTabsFor("r1").isEmpty());
}

// Columns: number of tabs, active index before, index closed, and the expected active index and
// project name after (empty when no tab is left). In these rows the active index stays the same
// number while in range: closing left of active tab 1 makes p2 active, while closing the active
// last tab 2 moves to 1, p1.
void TstAppState::closing_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("active");
    QTest::addColumn<int>("closed");
    QTest::addColumn<int>("activeAfter");
    QTest::addColumn<QString>("activeTabAfter");
    QTest::newRow("last tab while active") << 3 << 2 << 2 << 1 << "p1";
    QTest::newRow("only tab") << 1 << 0 << 0 << 0 << "";
    QTest::newRow("left of the active one") << 3 << 1 << 0 << 1 << "p2";
    QTest::newRow("right of the active one") << 3 << 0 << 2 << 0 << "p0";
    QTest::newRow("the active one in the middle") << 3 << 1 << 1 << 1 << "p2";
}

void TstAppState::closing()
{
    QFETCH(int, count);
    QFETCH(int, active);
    QFETCH(int, closed);
    QFETCH(int, activeAfter);
    QFETCH(QString, activeTabAfter);
    Workspace w;
    for (const QString &entry : localTabs(count))
        w.open(entry);
    w.state->selectTab(active);
    // A QPointer becomes null if the session is deleted, so the contains check below works whether
    // the object is freed or only removed.
    QPointer<TmuxSession> gone = w.state->sessions().at(closed);
    w.close(closed);
    QCOMPARE(w.state->sessions().size(), count - 1);
    QCOMPARE(w.state->activeIndex(), activeAfter);
    // activeSession() is null once the only tab is closed, hence the empty name for that row.
    QCOMPARE(w.state->activeSession() ? w.state->activeSession()->project().name : QString(), activeTabAfter);
    QVERIFY(!w.state->sessions().contains(gone.data()));
    // The stored tabs and stored active index follow the close at once.
    QCOMPARE(w.settings->openTabsFor("local").size(), count - 1);
    QCOMPARE(w.settings->activeTabFor(), activeAfter);
}

// Closing eleven tabs from the front closes p0 first and p10 last; the memory holds ten, so p0 is
// gone.
void TstAppState::closedTabMemoryKeepsTheLastTen()
{
    Workspace w;
    for (const QString &entry : localTabs(11))
        w.open(entry);
    while (!w.state->sessions().isEmpty())
        w.close(0);
    QCOMPARE(w.state->closedTabs().size(), 10);
    QStringList reopened;
    // Twelve reopens, two more than the memory holds, show that extra calls on an empty memory
    // open nothing.
    for (int i = 0; i < 12; ++i) {
        QCoro::waitFor(w.state->reopenLastClosedTab());
        // The contains check keeps a name from counting twice when a reopen does nothing and the
        // active tab stays the same.
        if (w.state->activeSession() && !reopened.contains(w.state->activeSession()->project().name))
            reopened << w.state->activeSession()->project().name;
    }
    // Reopens come back most recent first.
    QCOMPARE(reopened, (QStringList{"p10", "p9", "p8", "p7", "p6", "p5", "p4", "p3", "p2", "p1"}));
    QVERIFY(w.state->closedTabs().isEmpty());
}

// Closing a, reopening it by hand and closing it again leaves one memory entry for that folder on
// that connection.
void TstAppState::closingTheSameTabTwiceKeepsOneEntry()
{
    Workspace w;
    w.open("local:" + kRoot + "/a");
    w.open("local:" + kRoot + "/b");
    w.close(0);
    w.open("local:" + kRoot + "/a");
    w.close(w.strip().indexOf("local:" + kRoot + "/a"));
    QCOMPARE(w.state->closedTabs().size(), 1);
    QCOMPARE(w.state->closedTabs().first().path, kRoot + "/a");
    QCOMPARE(w.state->closedTabs().first().connectionId, QStringLiteral("local"));
}

// A remembered tab whose connection has gone is dropped when reopened, and no tab opens.
void TstAppState::reopeningOnAGoneConnectionDropsTheEntry()
{
    Workspace w;
    w.open("r1:" + kRemoteRoot + "/x");
    w.close(0);
    QCoro::waitFor(w.state->disconnectConnection("r1"));
    QVERIFY(!w.state->viewById("r1"));
    QCoro::waitFor(w.state->reopenLastClosedTab());
    QVERIFY(w.state->closedTabs().isEmpty());
    QVERIFY(w.state->sessions().isEmpty());
}

// end() makes the fake tab's client exit; the removal happens later in the event loop, hence
// QTRY_COMPARE. It leaves no memory entry but emits changed.
void TstAppState::sessionExitClosesWithoutRemembering()
{
    Workspace w;
    w.open("local:" + kRoot + "/a");
    w.open("local:" + kRoot + "/b");
    QSignalSpy changed(w.state, &AppState::changed);
    w.fixture.fakeTab(0)->end();
    QTRY_COMPARE(w.state->sessions().size(), 1);
    QVERIFY(w.state->closedTabs().isEmpty());
    QVERIFY(!changed.isEmpty());
}

// The real tab: its tmux session killed from outside ends the client, and the tab goes away
// without entering the closed-tab memory; the live list no longer holds the session.
void TstAppState::killedTmuxSessionClosesItsRealTab()
{
    // TmuxFixture runs a private tmux server; the test fails here if it cannot start.
    TmuxFixture tmux;
    QVERIFY(tmux.isValid());
    Workspace w(WorkspaceFixture::Tabs::Real);
    const Project project = projectForPath(tmux.makeFolder(QStringLiteral("agent")));
    QCoro::waitFor(w.state->openProject(w.state->localView(), project));
    QCOMPARE(w.state->sessions().size(), 1);
    // The tab's client creates the tmux session after openProject returns, so this polls until it
    // exists.
    QVERIFY(waitUntil([&] { return tmux.hasSession(project.tmux); }));
    // Each poll refreshes the listing, since liveSessions holds only the last refresh.
    QVERIFY(waitUntil([&] {
        QCoro::waitFor(w.state->refreshLiveSessions());
        return w.state->localView()->liveSessions().contains(project.tmux);
    }));
    // The "=" prefix makes tmux match the session name exactly instead of by prefix.
    tmux.tmux({"kill-session", "-t", "=" + project.tmux});
    QVERIFY(waitUntil([&] { return w.state->sessions().isEmpty(); }));
    QVERIFY(w.state->closedTabs().isEmpty());
    QVERIFY(w.settings->openTabsFor("local").isEmpty());
}

// to is the slot the tab goes before, counted in the strip before the move: 0 to slot 3 puts p0
// before p3, slot 4 puts it last, and 1 to slot 2 changes nothing since slot 2 is right after p1.
// A slot past the end is clamped to the end.
void TstAppState::reorder_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<QStringList>("order");
    QTest::newRow("0 to slot 3") << 0 << 3 << QStringList{"p1", "p2", "p0", "p3"};
    QTest::newRow("0 to slot 4, after the last") << 0 << 4 << QStringList{"p1", "p2", "p3", "p0"};
    QTest::newRow("3 to slot 0") << 3 << 0 << QStringList{"p3", "p0", "p1", "p2"};
    QTest::newRow("1 to slot 2 changes nothing") << 1 << 2 << QStringList{"p0", "p1", "p2", "p3"};
    QTest::newRow("past the end is clamped") << 1 << 9 << QStringList{"p0", "p2", "p3", "p1"};
}

void TstAppState::reorder()
{
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(QStringList, order);
    // Repeated with each tab active: the move must keep the same session active wherever it ends
    // up, and the stored active index must follow it.
    for (int active = 0; active < 4; ++active) {
        Workspace w;
        for (const QString &entry : localTabs(4))
            w.open(entry);
        w.state->selectTab(active);
        TmuxSession *activeBefore = w.state->activeSession();
        w.state->reorderSession(from, to);
        QStringList names;
        for (TmuxSession *session : w.state->sessions())
            names << session->project().name;
        QCOMPARE(names, order);
        QCOMPARE(w.state->activeSession(), activeBefore);
        QCOMPARE(w.settings->activeTabFor(), w.state->activeIndex());
    }
}

// With three tabs, -1 and 3 are both invalid sources; the strip stays the same and changed is
// never emitted.
void TstAppState::reorderIgnoresOutOfRange()
{
    Workspace w;
    for (const QString &entry : localTabs(3))
        w.open(entry);
    const QStringList before = w.strip();
    QSignalSpy changed(w.state, &AppState::changed);
    w.state->reorderSession(-1, 0);
    w.state->reorderSession(3, 0);
    QCOMPARE(w.strip(), before);
    QCOMPARE(changed.size(), 0);
}

// An out-of-range index leaves the last opened tab, 2, active.
void TstAppState::selectTab_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("activeAfter");
    QTest::newRow("inside") << 1 << 1;
    QTest::newRow("negative") << -1 << 2;
    QTest::newRow("past the end") << 3 << 2;
}

void TstAppState::selectTab()
{
    QFETCH(int, index);
    QFETCH(int, activeAfter);
    Workspace w;
    for (const QString &entry : localTabs(3))
        w.open(entry);
    // agentFinishes marks tab 1 as needing attention; only a selection that actually reaches it
    // clears the flag.
    w.fixture.agentFinishes(w.state->sessions().at(1));
    QVERIFY(w.state->activity().needsAttention(w.state->sessions().at(1)));
    w.state->selectTab(index);
    QCOMPARE(w.state->activeIndex(), activeAfter);
    QCOMPARE(w.state->activity().needsAttention(w.state->sessions().at(1)), activeAfter != 1);
}

// The record saved for gone-server, a connection the model never had, must survive persisting; r2
// is added without tabs and must store an empty list.
void TstAppState::persistWritesEveryConnectionInStripOrder()
{
    Workspace w;
    w.settings->saveOpenTabs("gone-server", {TabRecord{{"name", "k"}, {"path", "/k"}, {"tmux", "ot-k"}}});
    w.open("local:" + kRoot + "/a");
    w.open("r1:" + kRemoteRoot + "/x");
    w.open("local:" + kRoot + "/clients/b");
    w.server("r2");
    w.state->selectTab(0); // any change of the strip stores every connection's tabs
    const QList<TabRecord> local = w.settings->openTabsFor("local");
    // Local records keep strip order, a then clients/b, though the server tab was opened between
    // them.
    QCOMPARE(local.size(), 2);
    QCOMPARE(local.at(0).value("path"), kRoot + "/a");
    QCOMPARE(local.at(1).value("path"), kRoot + "/clients/b");
    QCOMPARE(local.at(1).value("name"), QStringLiteral("b"));
    QCOMPARE(local.at(1).value("tmux"), tmuxSessionForPath(kRoot + "/clients/b"));
    QCOMPARE(w.settings->openTabsFor("r1").size(), 1);
    QVERIFY(w.settings->openTabsFor("r2").isEmpty());
    QCOMPARE(w.settings->openTabsFor("gone-server").size(), 1);
    QCOMPARE(w.settings->activeTabFor(), w.state->activeIndex());
}

// The stored list holds a, a record without a path, and b, which is already open; all three tmux
// sessions are live.
void TstAppState::restoreSkipsIncompleteAndOpenRecords()
{
    Workspace w;
    const Project a = projectForPath(kRoot + "/a");
    const Project b = projectForPath(kRoot + "/b");
    w.open("local:" + b.path);
    // Written as raw text: the model never stores a record without its three keys.
    {
        // Written straight into the prefs file to bypass saveOpenTabs; openTabsFor still returns
        // all three, so the incomplete record is skipped at restore time.
        QSettings raw(w.fixture.prefsFile(), QSettings::IniFormat);
        raw.setValue("tabs_local", QStringList{
            QStringLiteral(R"({"name":"%1","path":"%2","tmux":"%3"})").arg(a.name, a.path, a.tmux),
            QStringLiteral(R"({"name":"no path","tmux":"ot-nopath-1"})"),
            QStringLiteral(R"({"name":"%1","path":"%2","tmux":"%3"})").arg(b.name, b.path, b.tmux)});
        raw.sync();
    }
    QCOMPARE(w.settings->openTabsFor("local").size(), 3);
    w.setLiveLocalSessions({a.tmux, b.tmux, QStringLiteral("ot-nopath-1")});
    QCoro::waitFor(w.state->restoreOpenTabs(w.state->localView()));
    // b stays first and is not opened twice, a is added, and the pathless record is dropped from
    // the stored list too.
    QCOMPARE(w.strip(), (QStringList{"local:" + b.path, "local:" + a.path}));
    QCOMPARE(w.settings->openTabsFor("local").size(), 2);

    // A second workspace whose local view lacks tmux: restore opens nothing even though the
    // session is live.
    Workspace without;
    without.state->localView()->setTmuxAvailable(false);
    without.settings->saveOpenTabs("local", {TabRecord{{"name", a.name}, {"path", a.path}, {"tmux", a.tmux}}});
    without.setLiveLocalSessions({a.tmux});
    QCoro::waitFor(without.state->restoreOpenTabs(without.state->localView()));
    QVERIFY(without.state->sessions().isEmpty());
}

// The sessions are real: a private tmux server, three sessions, one killed before the restart.
void TstAppState::restoreReopensLiveSessionsFromRealTmux()
{
    TmuxFixture tmux;
    QVERIFY(tmux.isValid());
    const QList<Project> projects{projectForPath(tmux.makeFolder("alpha")), projectForPath(tmux.makeFolder("beta")),
                                  projectForPath(tmux.makeFolder("gamma"))};
    QList<TabRecord> records;
    for (const Project &project : projects) {
        QVERIFY(tmux.newSession(project.tmux, project.path));
        records << TabRecord{{"name", project.name}, {"path", project.path}, {"tmux", project.tmux}};
    }
    int killed = -1;
    // killed receives tmux's exit code; 0 shows the kill succeeded before the model starts.
    tmux.tmux({"kill-session", "-t", "=" + projects.at(1).tmux}, &killed);
    QCOMPARE(killed, 0);

    Workspace w(WorkspaceFixture::Tabs::Real);
    w.settings->saveOpenTabs("local", records);
    // Index 5 is past the two tabs that can come back.
    w.settings->saveActiveTab(5);
    // Refreshing first makes the live list match the real server: only alpha and gamma survive.
    QCoro::waitFor(w.state->refreshLiveSessions());
    QCOMPARE(w.state->localView()->liveSessions(), (QSet<QString>{projects.at(0).tmux, projects.at(2).tmux}));

    QCoro::waitFor(w.state->restoreOpenTabs(w.state->localView()));
    QCOMPARE(w.strip(), (QStringList{"local:" + projects.at(0).path, "local:" + projects.at(2).path}));
    QCOMPARE(w.state->activeIndex(), 1); // the stored 5 is out of range: the last restored stays active
    const QList<TabRecord> stored = w.settings->openTabsFor("local");
    QCOMPARE(stored.size(), 2);
    QCOMPARE(stored.at(0).value("tmux"), projects.at(0).tmux);
    QCOMPARE(stored.at(1).value("tmux"), projects.at(2).tmux);
    // The restored tabs are real clients of the surviving sessions, and nothing revived the killed one.
    QVERIFY(waitUntil([&] {
        return tmux.clients(projects.at(0).tmux).size() == 1 && tmux.clients(projects.at(2).tmux).size() == 1;
    }));
    QVERIFY(!tmux.hasSession(projects.at(1).tmux));
}

// Rows pair the stored active index with the expected one; out of range or negative keeps the last
// restored tab, index 2.
void TstAppState::restoreBringsBackTheActiveTab_data()
{
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("active");
    QTest::newRow("the first") << 0 << 0;
    QTest::newRow("the middle") << 1 << 1;
    QTest::newRow("out of range keeps the last restored") << 5 << 2;
    QTest::newRow("negative keeps the last restored") << -1 << 2;
}

void TstAppState::restoreBringsBackTheActiveTab()
{
    QFETCH(int, stored);
    QFETCH(int, active);
    Workspace w;
    QList<TabRecord> records;
    QStringList live;
    // All three sessions are made live, so every record restores and the active index alone
    // varies.
    for (const QString &name : {"a", "b", "c"}) {
        const Project project = projectForPath(kRoot + "/" + name);
        records << TabRecord{{"name", project.name}, {"path", project.path}, {"tmux", project.tmux}};
        live << project.tmux;
    }
    w.settings->saveOpenTabs("local", records);
    w.settings->saveActiveTab(stored);
    w.setLiveLocalSessions(live);
    QCoro::waitFor(w.state->restoreOpenTabs(w.state->localView()));
    QCOMPARE(w.state->sessions().size(), 3);
    QCOMPARE(w.state->activeIndex(), active);
    QCOMPARE(w.settings->activeTabFor(), active);
}

// The strip's active index at quit counts server tabs that are not back yet: this computer's tab
// that was active comes back by what it is, not by where it stood.
void TstAppState::restoreSelectsTheLocalTabActiveAtQuit()
{
    Workspace w;
    const Project a = projectForPath(kRoot + "/a");
    const Project b = projectForPath(kRoot + "/b");
    w.open("srv:" + kRemoteRoot + "/x");
    w.open("local:" + a.path);
    w.open("local:" + b.path);
    QCOMPARE(w.strip(), (QStringList{"srv:" + kRemoteRoot + "/x", "local:" + a.path, "local:" + b.path}));
    w.state->selectTab(1);
    w.state->releaseTabs(); // quitting

    // Only the local view is restored, so the srv tab stays out of the strip.
    w.setLiveLocalSessions({a.tmux, b.tmux});
    QCoro::waitFor(w.state->restoreOpenTabs(w.state->localView()));
    QCOMPARE(w.strip(), (QStringList{"local:" + a.path, "local:" + b.path}));
    // a stood at index 1 at quit and comes back at index 0; taking the stored index as a position
    // would pick b.
    QCOMPARE(w.state->activeSession()->project(), a);
}

// Columns: path, custom label (null for none), expected label and whether it counts as custom. A
// grouped path shows its first parent segment and its folder, so clients/acme/web gives "clients /
// web"; a custom label is shown as written, spaces included.
void TstAppState::labels_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("custom");
    QTest::addColumn<QString>("label");
    QTest::addColumn<bool>("hasCustom");
    QTest::newRow("no group") << kRoot + "/demo" << QString() << "demo" << false;
    QTest::newRow("group") << kRoot + "/clients/acme/web" << QString() << "clients / web" << false;
    QTest::newRow("outside the roots") << "/opt/tool" << QString() << "tool" << false;
    QTest::newRow("custom") << kRoot + "/demo" << "Agent 1" << "Agent 1" << true;
    QTest::newRow("custom with spaces kept") << kRoot + "/demo" << " x " << " x " << true;
}

void TstAppState::labels()
{
    QFETCH(QString, path);
    QFETCH(QString, custom);
    QFETCH(QString, label);
    QFETCH(bool, hasCustom);
    Workspace w;
    w.open("local:" + path);
    TmuxSession *session = w.state->sessions().first();
    // isNull, not isEmpty, tells a row without a rename from one that renames.
    if (!custom.isNull())
        w.state->renameSession(session, custom);
    QCOMPARE(w.state->tabLabelOf(session), label);
    QCOMPARE(w.state->hasCustomLabel(session), hasCustom);
    // The tab key is "local::" plus the tmux name, whatever the label.
    QCOMPARE(tabKeyOf(session), "local::" + tmuxSessionForPath(path));
}

// A blank rename and a rename to std::nullopt both clear the custom label and bring back the
// derived one.
void TstAppState::blankLabelIsNeverShown()
{
    Workspace w;
    w.open("local:" + kRoot + "/clients/web");
    TmuxSession *session = w.state->sessions().first();
    w.state->renameSession(session, QStringLiteral("Mon agent"));
    QVERIFY(w.state->hasCustomLabel(session));
    w.state->renameSession(session, QStringLiteral("   "));
    QVERIFY(!w.state->hasCustomLabel(session));
    QCOMPARE(w.state->tabLabelOf(session), QStringLiteral("clients / web"));
    w.state->renameSession(session, QStringLiteral("Mon agent"));
    w.state->renameSession(session, std::nullopt);
    QCOMPARE(w.state->tabLabelOf(session), QStringLiteral("clients / web"));
}

// Paths under a root show from the root's last folder down; paths outside any root are shown
// whole; a server path is shown from its own root.
void TstAppState::displayPath_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("shown");
    QTest::newRow("grouped") << "local:" + kRoot + "/clients/acme" << "projets/clients/acme";
    QTest::newRow("the root itself") << "local:" + kRoot << "projets";
    QTest::newRow("outside the roots") << QStringLiteral("local:/opt/tool") << "/opt/tool";
    QTest::newRow("server") << "r1:" + kRemoteRoot + "/web" << "projets/web";
}

void TstAppState::displayPath()
{
    QFETCH(QString, entry);
    QFETCH(QString, shown);
    Workspace w;
    w.open(entry);
    QCOMPARE(w.state->displayPathOf(w.state->sessions().first()), shown);
}

// Server colors come from a palette of six that wraps, so server-6 gets server-0's color; asking
// again for server-1 gives its color again, and local has its own color, which its sessions share.
void TstAppState::connectionColors()
{
    Workspace w;
    const QList<QColor> expected{QColor("#4F9CF9"), QColor("#3DD68C"), QColor("#E0A030"), QColor("#B57BE0"),
                                 QColor("#F2685C"), QColor("#34C0C8"), QColor("#4F9CF9")};
    for (int i = 0; i < expected.size(); ++i)
        QCOMPARE(w.state->connectionColor(QStringLiteral("server-%1").arg(i)), expected.at(i));
    QCOMPARE(w.state->connectionColor("server-1"), QColor("#3DD68C"));
    QCOMPARE(w.state->connectionColor("local"), QColor("#6B7785"));
    w.open("local:" + kRoot + "/a");
    QCOMPARE(w.state->sessionColor(w.state->sessions().first()), QColor("#6B7785"));
}

// Disconnecting local leaves it in place and a second local view is refused; a server can still
// leave, so only the original local view remains.
void TstAppState::theLocalSectionNeverLeaves()
{
    Workspace w;
    const ConnectionViewPtr local = w.state->localView();
    QCoro::waitFor(w.state->disconnectConnection("local"));
    QVERIFY(!w.state->addConnection(ConnectionView::local()));
    w.server("r1");
    QCoro::waitFor(w.state->disconnectConnection("r1"));
    QCOMPARE(w.state->connections(), QList<ConnectionViewPtr>{local});
    QCOMPARE(w.state->localView(), local);
}

// The expectations tie the missing-tmux banner to the active tab: it shows once r1 lacks tmux and
// clears when a local tab becomes active. Orphans list local first, then the server's, and
// dismissing clears them and emits changed.
void TstAppState::banners()
{
    Workspace w;
    QVERIFY(!w.state->remoteTmuxMissing());
    w.open("r1:" + kRemoteRoot + "/x");
    QVERIFY(!w.state->remoteTmuxMissing());
    w.server("r1")->setTmuxAvailable(false);
    QVERIFY(w.state->remoteTmuxMissing());
    w.open("local:" + kRoot + "/a");
    QVERIFY(!w.state->remoteTmuxMissing());

    w.state->localView()->setOrphans({"ot-a-1"});
    w.server("r1")->setOrphans({"ot-x-2", "ot-x-3"});
    QCOMPARE(w.state->orphanSessions(), (QStringList{"ot-a-1", "ot-x-2", "ot-x-3"}));
    QSignalSpy changed(w.state, &AppState::changed);
    w.state->dismissOrphans();
    QVERIFY(w.state->orphanSessions().isEmpty());
    QVERIFY(!changed.isEmpty());
}

// The moc include is needed because the Q_OBJECT test class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TstAppState)
#include "tst_app_state.moc"
