// Server tabs that survive a lost connection: the waits between tries, one try per server at a
// time, and end to end against a real sshd on 127.0.0.1 (the "server" is this machine) with real
// tmux: the connection cut, the tab kept, the master opened again in the background and the tab
// attached again to the same tmux session, where the work went on.

#include "workspace/app_state.h"

#include "await_task.h"
#include "fake_tmux_session.h"
#include "manual_clock.h"
#include "recording_runner.h"
#include "services/secure_store.h"
#include "services/settings.h"
#include "services/ssh_connection.h"
#include "services/ssh_login.h"
#include "sshd_fixture.h"
#include "terminal/core/terminal_emulator.h"
#include "tmux_fixture.h"
#include "util/shell_quote.h"
#include "util/tmux_text.h"
#include "workspace_fixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QHash>
#include <QProcess>
#include <QSignalSpy>
#include <QtTest>

#include <csignal>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

constexpr int kWait = 30000;
const QString kStoreService = QStringLiteral("Kestrune-test-reconnect");

bool keyringAvailable()
{
    return !qEnvironmentVariableIsEmpty("KESTRUNE_TEST_ENV");
}

QByteArray readProcFile(const QString &pid, const char *name)
{
    QFile file(QStringLiteral("/proc/%1/%2").arg(pid, QLatin1String(name)));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The ssh processes riding on (or being) the master of `controlPath`, with their arguments, each
// read once: tabs, commands, tries, the master itself.
QHash<pid_t, QList<QByteArray>> sshCommandLinesOf(const QString &controlPath)
{
    QHash<pid_t, QList<QByteArray>> found;
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList({QStringLiteral("[0-9]*")}, QDir::Dirs);
    for (const QString &pid : pids) {
        const QByteArray commandLine = readProcFile(pid, "cmdline");
        const QByteArray program = commandLine.left(commandLine.indexOf('\0'));
        const bool ssh = program == "ssh" || program.endsWith("/ssh") || program.startsWith("ssh:");
        if (ssh && commandLine.contains(controlPath.toUtf8()))
            found.insert(pid_t(pid.toInt()), commandLine.split('\0'));
    }
    return found;
}

QList<pid_t> sshProcessesOf(const QString &controlPath)
{
    return sshCommandLinesOf(controlPath).keys();
}

// Those of them that try to reach the server: neither a control command (`-O check` only asks
// the local socket) nor the established master (which names itself "ssh: <path> [mux]").
int sshTryingToConnect(const QString &controlPath)
{
    int trying = 0;
    for (const QList<QByteArray> &arguments : sshCommandLinesOf(controlPath))
        if (!arguments.constFirst().startsWith("ssh:") && !arguments.contains("-O"))
            ++trying;
    return trying;
}

// Those of them that list the server's tmux sessions: the shell kept open for the listings, a
// listing or a probe of where tmux is.
int listingsInFlight(const QString &controlPath)
{
    int listings = 0;
    for (const QList<QByteArray> &arguments : sshCommandLinesOf(controlPath)) {
        const QByteArray command = arguments.size() > 1 ? arguments.at(arguments.size() - 2) : QByteArray();
        if (command == "sh" || command.contains("list-sessions") || command.contains("command -v tmux"))
            ++listings;
    }
    return listings;
}

void killAll(const QList<pid_t> &pids)
{
    for (pid_t pid : pids)
        ::kill(pid, SIGKILL);
}

// The number a counter running in the tmux session last wrote; -1 before it ran.
int counterValue(const QString &path)
{
    QFile file(path);
    bool ok = false;
    const int value = file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toInt(&ok) : -1;
    return ok ? value : -1;
}

} // namespace

class TestReconnect : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void waitsDoubleUpToThirtySeconds_data();
    void waitsDoubleUpToThirtySeconds();
    void oneTryPerServerAtATime();
    void tabOnServerWithLiveMasterStillCloses();

    void reopenMaster_data();
    void reopenMaster();
    void lostTabAttachesAgainInPlace_data();
    void lostTabAttachesAgainInPlace();
    void sessionKilledMeanwhileClosesTab();
    void serverThatNeverComesBackKeepsItsTabs();
    void plainShellTabClosesWithNotice();
    void silentNetworkLossIsFoundAndListingsDoNotPileUp();

private:
    struct Joined {
        std::unique_ptr<WorkspaceFixture> fixture;
        ConnectionViewPtr view;
        QString controlPath;
    };
    // A workspace whose server `user` has joined, with one project folder "demo" on it.
    // Why the server cannot run here (the test then skips), or nothing once it runs.
    std::optional<QString> startServer();
    // `periodicWork`: the idle check and the live-session refresh run on the fixture's clock.
    std::optional<Joined> joinServer(const QString &user, bool periodicWork = false);
    // Opens the view's first project and waits for its shell; the tab.
    TmuxSession *openTab(Joined &joined);
    // Cuts the connection: the master and every ssh riding on it are killed.
    void cutConnection(const QString &controlPath) { killAll(sshProcessesOf(controlPath)); }
    bool waitForShell(QPointer<TmuxSession> session, const QString &marker);
    // The tmux clients attached to a session of the key account on the server.
    QString clientsOf(const QString &session) const
    {
        return onServer(*_sshd, _sshd->keyUser(),
                        QStringLiteral("tmux list-clients -t %1").arg(shellQuote(tmuxSessionTarget(session))))
            .trimmed();
    }

    std::unique_ptr<SecureStore> _store;
    std::unique_ptr<TmuxFixture> _tmux;
    std::unique_ptr<SshdFixture> _sshd;
    QList<QPair<QString, QString>> _serverSessions;
};

void TestReconnect::initTestCase()
{
    _store = std::make_unique<SecureStore>(kStoreService);
}

void TestReconnect::init()
{
    _tmux = std::make_unique<TmuxFixture>();
}

void TestReconnect::cleanup()
{
    if (_sshd) {
        _sshd->restart(); // a test may have stopped it
        for (const auto &[user, session] : std::exchange(_serverSessions, {}))
            onServer(*_sshd, user, QStringLiteral("tmux kill-session -t %1").arg(shellQuote(tmuxSessionTarget(session))));
    }
    _sshd.reset();
    _tmux.reset();
}

std::optional<QString> TestReconnect::startServer()
{
    if (!keyringAvailable())
        return QStringLiteral("needs the keyring of scripts/test");
    _sshd = std::make_unique<SshdFixture>();
    if (!_sshd->start())
        return QStringLiteral("sshd unavailable: ") + _sshd->error();
    return std::nullopt;
}

std::optional<TestReconnect::Joined> TestReconnect::joinServer(const QString &user, bool periodicWork)
{
    const QString root = makeServerFolder(_sshd->dir() + "/projets-" + user, user);
    makeServerFolder(root + "/demo", user);
    const SshProfile profile{SshProfile::newId(), QStringLiteral("Atelier"), QStringLiteral("127.0.0.1"),
                             _sshd->port(), user, root};
    SshLogin login(profile, QString(), _store.get());
    QSignalSpy ok(&login, &SshLogin::succeeded);
    login.start();
    if (!ok.wait(kWait))
        return std::nullopt;
    Joined joined;
    joined.fixture = std::make_unique<WorkspaceFixture>(WorkspaceFixture::Tabs::Real, nullptr, _store.get(), nullptr,
                                                        periodicWork);
    if (!awaitTask(joined.fixture->state().adoptConnection(login.connection(), profile)))
        return std::nullopt;
    joined.view = joined.fixture->state().connections().last();
    joined.controlPath = joined.view->connection()->controlPath();
    return joined;
}

TmuxSession *TestReconnect::openTab(Joined &joined)
{
    const Project project = joined.view->projects().all().first();
    _serverSessions << qMakePair(joined.view->profile()->username, project.tmux);
    awaitTask(joined.fixture->state().openProject(joined.view, project));
    TmuxSession *tab = joined.fixture->state().sessions().value(0);
    return tab && waitForShell(tab, QStringLiteral("KR_OPEN_")) ? tab : nullptr;
}

bool TestReconnect::waitForShell(QPointer<TmuxSession> session, const QString &marker)
{
    // The arithmetic is done by the remote shell: the marker's value is never in what was typed.
    session->sendBytes(QStringLiteral("echo %1$((40+2))\r").arg(marker).toUtf8());
    const bool shown = waitUntil(
        [&] {
            if (!session)
                return true; // closed: no use waiting
            const TerminalEmulator *terminal = session->terminal();
            for (int line = 0; line < terminal->rows(); ++line)
                if (terminal->lineText(line).contains(marker + QStringLiteral("42")))
                    return true;
            return false;
        },
        kWait);
    if (!shown && session) {
        // What the tab shows tells a lost keystroke from a shell that never came back.
        const TerminalEmulator *terminal = session->terminal();
        for (int line = 0; line < terminal->rows(); ++line)
            if (const QString text = terminal->lineText(line).trimmed(); !text.isEmpty())
                qWarning().noquote() << "screen" << line << text;
    }
    return shown && session;
}

void TestReconnect::waitsDoubleUpToThirtySeconds_data()
{
    QTest::addColumn<int>("failures");
    QTest::addColumn<int>("seconds");
    QTest::newRow("the first try waits one second") << 0 << 1;
    QTest::newRow("each failure doubles the wait") << 3 << 8;
    QTest::newRow("the wait stops at thirty seconds") << 5 << 30;
    QTest::newRow("however long the server stays away") << 40 << 30;
}

void TestReconnect::waitsDoubleUpToThirtySeconds()
{
    QFETCH(int, failures);
    QFETCH(int, seconds);
    QCOMPARE(Reconnections::delayAfter(failures), std::chrono::milliseconds(std::chrono::seconds(seconds)));
}

void TestReconnect::oneTryPerServerAtATime()
{
    ManualClock clock;
    Reconnections reconnections(clock);
    FakeTmuxSession first(Project{"a", "/a", "ot-a-1"});
    FakeTmuxSession second(Project{"b", "/b", "ot-b-1"});
    QSignalSpy due(&reconnections, &Reconnections::retryDue);

    reconnections.markLost(&first, "srv");
    reconnections.markLost(&second, "srv");
    QCOMPARE(clock.pendingTimers(), 1); // one server, one wait
    QCOMPARE(reconnections.pendingWait("srv"), std::optional(1000ms));
    clock.advance(999ms);
    QCOMPARE(due.size(), 0);
    clock.advance(1ms);
    QCOMPARE(due.size(), 1);

    QVERIFY(reconnections.beginAttempt("srv"));
    QVERIFY(!reconnections.beginAttempt("srv"));
    QVERIFY(!reconnections.pendingWait("srv"));
    reconnections.attemptFailed("srv", ServerLink::Reconnecting);
    QCOMPARE(reconnections.linkOf("srv"), std::optional(ServerLink::Reconnecting));
    QCOMPARE(reconnections.pendingWait("srv"), std::optional(2000ms));

    // A refused login waits for the user, not for the clock.
    QVERIFY(reconnections.beginAttempt("srv"));
    reconnections.attemptFailed("srv", ServerLink::LoginNeeded);
    QCOMPARE(reconnections.linkOf("srv"), std::optional(ServerLink::LoginNeeded));
    QVERIFY(!reconnections.pendingWait("srv"));
    QCOMPARE(clock.pendingTimers(), 0);

    // Once no tab waits, the server stops trying.
    reconnections.forgetTab(&first);
    QVERIFY(reconnections.linkOf("srv"));
    reconnections.forgetTab(&second);
    QVERIFY(!reconnections.linkOf("srv"));
}

void TestReconnect::tabOnServerWithLiveMasterStillCloses()
{
    // The master answers: the tab's own program ended (its tmux session, its shell), not the link.
    RecordingRunner runner;
    WorkspaceFixture fixture(WorkspaceFixture::Tabs::Fake);
    const ConnectionViewPtr server = fixture.addServer("srv", "/srv", &runner);
    awaitTask(fixture.state().openProject(server, Project{"a", "/srv/a", "ot-a-1"}));
    fixture.fakeTab(0)->end();
    QVERIFY(waitUntil([&] { return fixture.state().sessions().isEmpty(); }, kWait));
    QVERIFY(!fixture.state().serverLinkOf("srv"));
}

void TestReconnect::reopenMaster_data()
{
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("masterAlive");
    QTest::addColumn<bool>("serverDown");
    QTest::addColumn<MasterReopen>("expected");
    const QString key = QStringLiteral("key");
    const QString password = QStringLiteral("password");
    QTest::newRow("a live master is kept as it is") << key << QString() << true << false << MasterReopen::Alive;
    QTest::newRow("the key opens a new master") << key << QString() << false << false << MasterReopen::Opened;
    QTest::newRow("the stored password opens it through the helper")
        << password << QString::fromUtf8(SshdFixture::kPassword) << false << false << MasterReopen::Opened;
    QTest::newRow("no key and no stored password wait for a login")
        << password << QString() << false << false << MasterReopen::LoginNeeded;
    QTest::newRow("a wrong stored password waits for a login")
        << password << QStringLiteral("faux") << false << false << MasterReopen::LoginNeeded;
    QTest::newRow("a server that is down is unreachable") << key << QString() << false << true << MasterReopen::Unreachable;
}

void TestReconnect::reopenMaster()
{
    QFETCH(QString, account);
    QFETCH(QString, stored);
    QFETCH(bool, masterAlive);
    QFETCH(bool, serverDown);
    QFETCH(MasterReopen, expected);
    if (const std::optional<QString> missing = startServer())
        QSKIP(qPrintable(*missing));
    if (account == QLatin1String("password") && !_sshd->hasPasswordUser())
        QSKIP("the password account needs root");
    const QString user = account == QLatin1String("key") ? _sshd->keyUser() : QString::fromLatin1(SshdFixture::kPasswordUser);
    const SshProfile profile{SshProfile::newId(), QStringLiteral("srv"), QStringLiteral("127.0.0.1"), _sshd->port(), user, "~"};
    SshConnection connection(profile);
    connection.prepareControlPath();
    if (!stored.isEmpty())
        awaitTask(_store->savePassword(profile.id, stored));
    if (masterAlive)
        QVERIFY(awaitTask(connection.reopenMaster(_store.get())) == MasterReopen::Opened);
    if (serverDown)
        _sshd->stop();

    QCOMPARE(awaitTask(connection.reopenMaster(_store.get())), expected);
    const bool up = expected == MasterReopen::Alive || expected == MasterReopen::Opened;
    QCOMPARE(awaitTask(connection.isMasterAlive()), up);
    // Nothing lingers: a failed try leaves no ssh behind, a good one leaves the master alone.
    QVERIFY(waitUntil([&] { return sshProcessesOf(connection.controlPath()).size() == (up ? 1 : 0); }, kWait));
    awaitTask(connection.disconnect());
    if (!stored.isEmpty())
        awaitTask(_store->deletePassword(profile.id));
}

void TestReconnect::lostTabAttachesAgainInPlace_data()
{
    QTest::addColumn<bool>("serverGoesDown");
    QTest::newRow("the master and the tab's ssh killed") << false;
    QTest::newRow("the server down for five seconds") << true;
}

void TestReconnect::lostTabAttachesAgainInPlace()
{
    QFETCH(bool, serverGoesDown);
    if (const std::optional<QString> missing = startServer())
        QSKIP(qPrintable(*missing));
    std::optional<Joined> joined = joinServer(_sshd->keyUser());
    QVERIFY(joined);
    AppState &state = joined->fixture->state();
    const QString id = joined->view->id();
    QPointer<TmuxSession> tab = openTab(*joined);
    QVERIFY(tab);
    const TerminalEmulator *terminal = tab->terminal();

    // Work that must go on while the connection is away: a counter in the tmux session.
    const QString counter = joined->view->projects().all().first().path + QStringLiteral("/compteur");
    // Each value is renamed into place: a read never meets the file truncated and still empty.
    // The loop ends when a stop file appears, not on an interrupt: a ^C that lands while the
    // job-control shell hands the terminal to its next command can leave it without a prompt.
    const QString stopFile = counter + QStringLiteral(".stop");
    tab->sendBytes(QStringLiteral("n=0; while [ ! -e %2 ]; do n=$((n+1)); echo $n > %1.new; mv %1.new %1; sleep 0.2; done\r")
                       .arg(shellQuote(counter), shellQuote(stopFile))
                       .toUtf8());
    QVERIFY(waitUntil([&] { return counterValue(counter) > 0; }, kWait));

    if (serverGoesDown)
        _sshd->stop();
    cutConnection(joined->controlPath);
    QVERIFY(waitUntil([&] { return state.isTabLost(tab); }, kWait));
    QCOMPARE(state.sessions(), QList<TmuxSession *>{tab});
    QCOMPARE(state.serverLinkOf(id), std::optional(ServerLink::Reconnecting));
    QVERIFY(!joined->view->connection()->connected());
    QCOMPARE(joined->fixture->settings().openTabsFor(id).size(), 1);
    QCOMPARE(state.reconnectWaitOf(id), std::optional(1000ms));

    if (serverGoesDown) {
        // A try while the server is away fails and waits longer; the work goes on meanwhile.
        joined->fixture->clock().advance(1000ms);
        QVERIFY(waitUntil([&] { return state.reconnectWaitOf(id).has_value(); }, kWait));
        QCOMPARE(state.reconnectWaitOf(id), std::optional(2000ms));
        const int before = counterValue(counter);
        QTest::qWait(5000);
        QVERIFY(counterValue(counter) > before);
        QVERIFY(state.isTabLost(tab));
        QCOMPARE(joined->fixture->settings().openTabsFor(id).size(), 1);
        QVERIFY(_sshd->restart());
    }
    const int atReturn = counterValue(counter);
    joined->fixture->clock().advance(*state.reconnectWaitOf(id));

    // The same tab, the same emulator, attached again to the same session, which kept counting.
    QVERIFY(waitUntil([&] { return !state.isTabLost(tab) && tab->isRunning(); }, kWait));
    QVERIFY(!state.serverLinkOf(id));
    QVERIFY(joined->view->connection()->connected());
    QCOMPARE(state.sessions(), QList<TmuxSession *>{tab});
    QCOMPARE(tab->terminal(), terminal);
    QVERIFY(waitUntil([&] { return counterValue(counter) > atReturn; }, kWait));
    QCOMPARE(joined->fixture->settings().openTabsFor(id).size(), 1);
    // The session's own shell answers through the tab again, once its client is attached and the
    // counter has let the shell go.
    QVERIFY(waitUntil([&] { return !clientsOf(tab->project().tmux).isEmpty(); }, kWait));
    QVERIFY(QFile(stopFile).open(QIODevice::WriteOnly));
    QVERIFY(waitForShell(tab, QStringLiteral("KR_BACK_")));
    QVERIFY(tab);
    awaitTask(state.disconnectConnection(id));
}

void TestReconnect::sessionKilledMeanwhileClosesTab()
{
    if (const std::optional<QString> missing = startServer())
        QSKIP(qPrintable(*missing));
    std::optional<Joined> joined = joinServer(_sshd->keyUser());
    QVERIFY(joined);
    AppState &state = joined->fixture->state();
    TmuxSession *tab = openTab(*joined);
    QVERIFY(tab);
    const QString session = tab->project().tmux;

    cutConnection(joined->controlPath);
    QVERIFY(waitUntil([&] { return state.isTabLost(tab); }, kWait));
    onServer(*_sshd, _sshd->keyUser(), QStringLiteral("tmux kill-session -t %1").arg(shellQuote(tmuxSessionTarget(session))));
    joined->fixture->clock().advance(1000ms);

    // Attaching finds no session: the tab closes, nothing made the session again, nothing retries.
    QVERIFY(waitUntil([&] { return state.sessions().isEmpty(); }, kWait));
    QVERIFY(!state.serverLinkOf(joined->view->id()));
    QVERIFY(!state.reconnectWaitOf(joined->view->id()));
    QVERIFY(!joined->view->liveSessions().contains(session));
    awaitTask(state.disconnectConnection(joined->view->id()));
}

void TestReconnect::serverThatNeverComesBackKeepsItsTabs()
{
    if (const std::optional<QString> missing = startServer())
        QSKIP(qPrintable(*missing));
    std::optional<Joined> joined = joinServer(_sshd->keyUser());
    QVERIFY(joined);
    AppState &state = joined->fixture->state();
    const QString id = joined->view->id();
    TmuxSession *tab = openTab(*joined);
    QVERIFY(tab);

    _sshd->stop();
    QVERIFY(waitUntil([&] { return state.isTabLost(tab); }, kWait));
    // The clients that rode on the master (the tab's, the listings') end with it; no try has
    // started yet, the first waits a second.
    QVERIFY(waitUntil([&] { return sshTryingToConnect(joined->controlPath) == 0; }, kWait));
    // Every try fails; the waits double, and never does more than one ssh try to reach the server at once.
    int most = 0;
    for (const auto expected : {2000ms, 4000ms, 8000ms, 16000ms, 30000ms}) {
        joined->fixture->clock().advance(*state.reconnectWaitOf(id));
        state.networkCameBack(); // a try is under way: this one adds nothing
        QVERIFY(waitUntil(
            [&] {
                most = std::max(most, sshTryingToConnect(joined->controlPath));
                return state.reconnectWaitOf(id).has_value();
            },
            kWait));
        QCOMPARE(state.reconnectWaitOf(id), std::optional(expected));
    }
    QVERIFY(most <= 1);
    QCOMPARE(state.sessions(), QList<TmuxSession *>{tab});
    QVERIFY(state.isTabLost(tab));
    QCOMPARE(state.serverLinkOf(id), std::optional(ServerLink::Reconnecting));
    QCOMPARE(joined->fixture->settings().openTabsFor(id).size(), 1);

    // "Déconnecter" still closes the server's tabs, and the tries stop.
    awaitTask(state.disconnectConnection(id));
    QVERIFY(state.sessions().isEmpty());
    QVERIFY(!state.serverLinkOf(id));
    QVERIFY(!state.reconnectWaitOf(id));
    QVERIFY(joined->fixture->settings().openTabsFor(id).isEmpty());
}

void TestReconnect::plainShellTabClosesWithNotice()
{
    if (const std::optional<QString> missing = startServer())
        QSKIP(qPrintable(*missing));
    if (_sshd->noTmuxUser().isEmpty())
        QSKIP("the account without tmux needs root");
    std::optional<Joined> joined = joinServer(_sshd->noTmuxUser());
    QVERIFY(joined);
    QVERIFY(!joined->view->tmuxAvailable());
    AppState &state = joined->fixture->state();
    QSignalSpy notices(&state, &AppState::notice);
    TmuxSession *tab = openTab(*joined);
    QVERIFY(tab);

    cutConnection(joined->controlPath);
    QVERIFY(waitUntil([&] { return state.sessions().isEmpty(); }, kWait));
    QCOMPARE(notices.size(), 1);
    QVERIFY(notices.first().first().toString().contains(QStringLiteral("«\u00A0demo\u00A0»")));
    QVERIFY(!state.serverLinkOf(joined->view->id()));
    awaitTask(state.disconnectConnection(joined->view->id()));
}

void TestReconnect::silentNetworkLossIsFoundAndListingsDoNotPileUp()
{
    if (const std::optional<QString> missing = startServer())
        QSKIP(qPrintable(*missing));
    std::optional<Joined> joined = joinServer(_sshd->keyUser(), true);
    QVERIFY(joined);
    AppState &state = joined->fixture->state();
    const QString id = joined->view->id();
    QPointer<TmuxSession> tab = openTab(*joined);
    QVERIFY(tab);

    // Packets dropped, nothing refused: the master's keep-alives find the link dead, the tab's ssh
    // ends with it, and the tab shows the lost connection. Meanwhile the refresh every 8 s comes
    // round many times, and never has more than one listing of the server waiting on the link.
    _sshd->freeze();
    QElapsedTimer since;
    since.start();
    QElapsedTimer sinceTick;
    sinceTick.start();
    int most = 0;
    const bool found = waitUntil(
        [&] {
            // The model's 8 s go by in 2 s here: four times the refreshes a real minute has.
            if (sinceTick.elapsed() >= 2000) {
                sinceTick.restart();
                joined->fixture->clock().advance(8000ms);
            }
            most = std::max(most, listingsInFlight(joined->controlPath));
            return tab && state.isTabLost(tab);
        },
        90000);
    qInfo("silent loss found after %.1f s; at most %d listing(s) in flight", double(since.elapsed()) / 1000, most);
    QVERIFY(found);
    QVERIFY(most <= 1);
    QCOMPARE(state.sessions(), QList<TmuxSession *>{tab});
    QCOMPARE(state.serverLinkOf(id), std::optional(ServerLink::Reconnecting));
    QVERIFY(!joined->view->connection()->connected());

    // The network back: the tab attaches again in place.
    _sshd->thaw();
    joined->fixture->clock().advance(30000ms);
    QVERIFY(waitUntil([&] { return tab && !state.isTabLost(tab) && tab->isRunning(); }, kWait));
    QVERIFY(waitForShell(tab, QStringLiteral("KR_THAWED_")));
    awaitTask(state.disconnectConnection(id));
}

QTEST_MAIN(TestReconnect)
#include "tst_reconnect.moc"
