// Servers joining the workspace and their tabs, end to end against a real sshd on 127.0.0.1 (the
// "server" is this machine): the join, remote tabs attached to tmux sessions on the server, the
// disconnection, the restore at the next join, and the stored password reaching ssh alone.

#include "workspace/app_state.h"

#include "await_task.h"
#include "login_helpers.h"
#include "recording_runner.h"
#include "services/askpass_broker.h"
#include "services/pty_tmux_session.h"
#include "services/secure_store.h"
#include "services/settings.h"
#include "services/ssh_connection.h"
#include "services/ssh_login.h"
#include "services/tab_scripts.h"
#include "sshd_fixture.h"
#include "terminal/core/terminal_emulator.h"
#include "tmux_fixture.h"
#include "util/shell_quote.h"
#include "util/tmux_text.h"
#include "workspace_fixture.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QtTest>

#include <pwd.h>
#include <unistd.h>

namespace {

constexpr int kWait = 30000;
const QString kStoreService = QStringLiteral("Kestrune-test-remote");

// The fixture lives until cleanup(), which ends the tmux sessions the test made on the server.
#define START_SSHD(fixture)                                                                        \
    if (!startSshd())                                                                              \
        QSKIP(qPrintable("sshd unavailable: " + _sshd->error()));                                  \
    SshdFixture &fixture = *_sshd;

bool keyringAvailable()
{
    return !qEnvironmentVariableIsEmpty("KESTRUNE_TEST_ENV");
}

// The folder the tmux session's pane is in on the server, or nothing when there is no session.
QString sessionFolder(const SshdFixture &sshd, const QString &user, const QString &session)
{
    return onServer(sshd, user,
                    QStringLiteral("tmux display-message -p -t %1 '#{pane_current_path}' 2>/dev/null")
                        .arg(shellQuote(tmuxWindowTarget(session))))
        .trimmed();
}

// No process shows the secret in its arguments or its environment.
bool noProcessCarries(const QByteArray &secret)
{
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList({QStringLiteral("[0-9]*")}, QDir::Dirs);
    for (const QString &pid : pids) {
        for (const char *part : {"cmdline", "environ"}) {
            QFile file(QStringLiteral("/proc/%1/%2").arg(pid, QLatin1String(part)));
            if (file.open(QIODevice::ReadOnly) && file.readAll().contains(secret)) {
                qWarning() << "process" << pid << "holds the secret in its" << part;
                return false;
            }
        }
    }
    return true;
}

int sessionsStarted(const SshdFixture &sshd)
{
    return int(sshd.logText().count(QStringLiteral("Starting session:")));
}

// A tab on a server with no live master for its profile, whose saved password is `stored`;
// started at once, ended with its master and its password when it goes.
struct TabWithStoredPassword {
    TabWithStoredPassword(SecureStore &store, SshProfile profile, const QString &stored, const QString &folder)
        : store(store), profile(std::move(profile)), connection(std::make_shared<SshConnection>(this->profile))
    {
        awaitTask(store.savePassword(this->profile.id, stored));
        connection->prepareControlPath();
        tab.reset(PtyTmuxSession::remote(Project{"dossier", folder, "ot-dossier-0"}, connection, false, nullptr,
                                         nullptr, &store));
        awaitTask(tab->start());
    }
    ~TabWithStoredPassword()
    {
        awaitTask(tab->dispose());
        awaitTask(connection->disconnect());
        awaitTask(store.deletePassword(profile.id));
    }
    QString shown() const { return terminalText(*tab->terminal()); }

    SecureStore &store;
    const SshProfile profile;
    const std::shared_ptr<SshConnection> connection;
    std::unique_ptr<PtyTmuxSession> tab;
};

} // namespace

class TestRemoteWorkspace : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void remoteCommandLine();
    void takeoverProbeOfUnconnectedServerRunsNothing();

    void joinOpenDisconnectAndJoinAgain();
    void folderWithShellCharactersOpensOnServer();
    void missingProjectsRootJoinsEmpty();
    void serverWithoutTmuxGivesPlainShellTabs();
    void twoServersJoinInOrder();
    void failedJoinLeavesNoSectionAndNoMaster();
    void joinCostsBoundedRoundTrips();
    void idleServerWithGreetingStartsNoSsh();
    void rejoinSelectsTheTabActiveAtQuit();

    void fakePromptOnServerReceivesNothing();
    void storedPasswordLogsInWithoutMaster();
    void wrongStoredPasswordLeavesSecondPromptToUser();

private:
    SshProfile profileFor(const SshdFixture &sshd, const QString &user, const QString &root,
                          const QString &name = QStringLiteral("serveur")) const;
    // Logs in as the login dialog does (the key of the fixture lets it in without a prompt).
    std::shared_ptr<SshConnection> login(const SshProfile &profile);
    bool join(AppState &state, const SshProfile &profile);
    bool waitForPrompt(TmuxSession *session, const QString &marker);
    bool startSshd();
    // A session the test opens on the server as `user`, killed at cleanup.
    void ownServerSession(const QString &user, const QString &session) { _serverSessions << qMakePair(user, session); }

    std::unique_ptr<SecureStore> _store;
    std::unique_ptr<TmuxFixture> _tmux; // the local side: a private HOME, SHELL and tmux
    std::unique_ptr<SshdFixture> _sshd;
    QList<QPair<QString, QString>> _serverSessions;
};

bool TestRemoteWorkspace::startSshd()
{
    _sshd = std::make_unique<SshdFixture>();
    _sshd->enableCommandGate();
    return _sshd->start();
}

void TestRemoteWorkspace::initTestCase()
{
    // For the whole run: a keyring request still under way when a test ends must find it.
    _store = std::make_unique<SecureStore>(kStoreService);
}

void TestRemoteWorkspace::init()
{
    _tmux = std::make_unique<TmuxFixture>();
}

void TestRemoteWorkspace::cleanup()
{
    if (_sshd)
        for (const auto &[user, session] : std::exchange(_serverSessions, {}))
            onServer(*_sshd, user, QStringLiteral("tmux kill-session -t %1").arg(shellQuote(tmuxSessionTarget(session))));
    _sshd.reset();
    _tmux.reset();
}

SshProfile TestRemoteWorkspace::profileFor(const SshdFixture &sshd, const QString &user, const QString &root,
                                           const QString &name) const
{
    return SshProfile{SshProfile::newId(), name, QStringLiteral("127.0.0.1"), sshd.port(), user, root};
}

std::shared_ptr<SshConnection> TestRemoteWorkspace::login(const SshProfile &profile)
{
    SshLogin login(profile, QString(), _store.get());
    QSignalSpy ok(&login, &SshLogin::succeeded);
    login.start();
    if (!ok.wait(kWait)) {
        qWarning().noquote() << terminalText(login.terminal());
        return nullptr;
    }
    return login.connection();
}

bool TestRemoteWorkspace::join(AppState &state, const SshProfile &profile)
{
    const std::shared_ptr<SshConnection> connection = login(profile);
    return connection && awaitTask(state.adoptConnection(connection, profile));
}

bool TestRemoteWorkspace::waitForPrompt(TmuxSession *session, const QString &marker)
{
    // The arithmetic is done by the remote shell: the marker's value is never in what was typed.
    session->sendBytes(QStringLiteral("echo %1$((40+2))\r").arg(marker).toUtf8());
    return waitUntil([&] { return terminalText(*session->terminal()).contains(marker + QStringLiteral("42")); }, kWait);
}

void TestRemoteWorkspace::remoteCommandLine()
{
    SshConnection connection(SshProfile{"p1", "srv", "example.org", 2222, "me", "~/projets"});
    const Project project{"a'b", "/srv/a'b \"$x\" `y` \\z", "ot-a-b-1"};
    const QString script = attachTabScript(project);
    QStringList expected{QStringLiteral("ssh")};
    expected << connection.interactiveArgs() << QStringLiteral("me@example.org");
    QString escaped = script;
    escaped.replace(u'\\', QStringLiteral("\\\\")).replace(u'"', QStringLiteral("\\\""));
    escaped.replace(u'$', QStringLiteral("\\$")).replace(u'`', QStringLiteral("\\`"));
    expected << QStringLiteral("$SHELL -lc \"") + escaped + u'"';
    QCOMPARE(remoteTabCommand(connection, script), expected);
}

void TestRemoteWorkspace::takeoverProbeOfUnconnectedServerRunsNothing()
{
    RecordingRunner runner;
    auto connection = std::make_shared<SshConnection>(SshProfile{"p1", "srv", "example.org", 22, "me", "~"}, &runner);
    std::unique_ptr<PtyTmuxSession> tab(PtyTmuxSession::remote(Project{"a", "/srv/a", "ot-a-1"}, connection, true));
    QVERIFY(!awaitTask(tab->hasOtherClient()));
    QVERIFY(runner.requests.isEmpty());
}

void TestRemoteWorkspace::joinOpenDisconnectAndJoinAgain()
{
    if (!keyringAvailable())
        QSKIP("needs the keyring of scripts/test");
    START_SSHD(sshd);
    const QString root = makeServerFolder(sshd.dir() + "/projets", sshd.keyUser());
    const QString demo = makeServerFolder(root + "/demo", sshd.keyUser());
    makeServerFolder(root + "/autre", sshd.keyUser());
    const SshProfile profile = profileFor(sshd, sshd.keyUser(), root);

    WorkspaceFixture fixture(WorkspaceFixture::Tabs::Real, nullptr, _store.get());
    AppState &state = fixture.state();
    QVERIFY(join(state, profile));
    QCOMPARE(state.connections().size(), 2);
    const ConnectionViewPtr view = state.connections().last();
    QCOMPARE(view->id(), profile.id);
    QVERIFY(view->tmuxAvailable());
    QCOMPARE(state.liveConnection(profile.id), view->connection());
    QVERIFY(state.isConnectionLive(profile.id) && state.isConnectionLive("local") && !state.liveConnection("local"));
    QCOMPARE(awaitTask(_store->loadActiveProfileId()), std::optional<QString>(profile.id));
    QStringList names;
    for (const Project &p : view->projects().all())
        names << p.name;
    QCOMPARE(names, (QStringList{"autre", "demo"}));

    const Project project = view->projects().all().last();
    ownServerSession(sshd.keyUser(), project.tmux);
    awaitTask(state.openProject(view, project));
    QCOMPARE(state.sessions().size(), 1);
    TmuxSession *tab = state.sessions().first();
    QVERIFY(waitUntil([&] { return sessionFolder(sshd, sshd.keyUser(), project.tmux) == demo; }, kWait));
    QVERIFY(waitForPrompt(tab, "KR_TAB_"));

    // Quitting keeps the tab remembered; at the next run the server's join brings it back.
    state.releaseTabs();
    QCOMPARE(fixture.settings().openTabsFor(profile.id).size(), 1);
    AppStateOptions options;
    options.startTimers = false;
    options.secureStore = _store.get();
    AppState next(fixture.settings(), options);
    QVERIFY(join(next, profile));
    QCOMPARE(next.sessions().size(), 1);
    QCOMPARE(next.sessions().first()->project().tmux, project.tmux);
    QVERIFY(waitForPrompt(next.sessions().first(), "KR_BACK_"));

    // Leaving: the tab closes and is not remembered, the section goes, the master ends; the work
    // goes on on the server.
    const ConnectionViewPtr again = next.connections().last();
    const QString controlPath = again->connection()->controlPath();
    awaitTask(next.disconnectConnection(profile.id));
    QVERIFY(next.sessions().isEmpty());
    QCOMPARE(next.connections().size(), 1);
    QVERIFY(!again->connection()->connected());
    QVERIFY(waitUntil([&] { return !QFileInfo::exists(controlPath); }, kWait));
    QVERIFY(fixture.settings().openTabsFor(profile.id).isEmpty());
    QCOMPARE(sessionFolder(sshd, sshd.keyUser(), project.tmux), demo);
}

void TestRemoteWorkspace::folderWithShellCharactersOpensOnServer()
{
    if (!keyringAvailable())
        QSKIP("needs the keyring of scripts/test");
    START_SSHD(sshd);
    const QString root = makeServerFolder(sshd.dir() + "/projets", sshd.keyUser());
    const QString odd = makeServerFolder(root + "/l'appli \"v2\" $HOME `id` \\x", sshd.keyUser());
    const SshProfile profile = profileFor(sshd, sshd.keyUser(), root);

    WorkspaceFixture fixture(WorkspaceFixture::Tabs::Real, nullptr, _store.get());
    QVERIFY(join(fixture.state(), profile));
    const ConnectionViewPtr view = fixture.state().connections().last();
    QCOMPARE(view->projects().all().size(), 1);
    const Project project = view->projects().all().first();
    QCOMPARE(project.path, odd);
    ownServerSession(sshd.keyUser(), project.tmux);
    awaitTask(fixture.state().openProject(view, project));
    QVERIFY(waitUntil([&] { return sessionFolder(sshd, sshd.keyUser(), project.tmux) == odd; }, kWait));
    awaitTask(fixture.state().disconnectConnection(profile.id));
}

void TestRemoteWorkspace::missingProjectsRootJoinsEmpty()
{
    if (!keyringAvailable())
        QSKIP("needs the keyring of scripts/test");
    START_SSHD(sshd);
    WorkspaceFixture fixture(WorkspaceFixture::Tabs::Real, nullptr, _store.get());
    const SshProfile profile = profileFor(sshd, sshd.keyUser(), sshd.dir() + "/nowhere");
    QVERIFY(join(fixture.state(), profile));
    QCOMPARE(fixture.state().connections().size(), 2);
    QVERIFY(fixture.state().connections().last()->projects().all().isEmpty());
    QVERIFY(!fixture.state().connectionError());
    awaitTask(fixture.state().disconnectConnection(profile.id));
}

void TestRemoteWorkspace::serverWithoutTmuxGivesPlainShellTabs()
{
    if (!keyringAvailable())
        QSKIP("needs the keyring of scripts/test");
    START_SSHD(sshd);
    if (sshd.noTmuxUser().isEmpty())
        QSKIP("needs root (an account whose login PATH has no tmux)");
    const QString root = makeServerFolder(sshd.dir() + "/projets", sshd.noTmuxUser());
    const QString demo = makeServerFolder(root + "/demo", sshd.noTmuxUser());
    const SshProfile profile = profileFor(sshd, sshd.noTmuxUser(), root);

    WorkspaceFixture fixture(WorkspaceFixture::Tabs::Real, nullptr, _store.get());
    AppState &state = fixture.state();
    // A tab remembered from an earlier run is not reopened without tmux.
    fixture.settings().saveOpenTabs(profile.id, {TabRecord{{"name", "demo"}, {"path", demo}, {"tmux", "ot-demo-0"}}});
    QVERIFY(join(state, profile));
    const ConnectionViewPtr view = state.connections().last();
    QVERIFY(!view->tmuxAvailable());
    QVERIFY(state.sessions().isEmpty());

    awaitTask(state.openProject(view, view->projects().all().first()));
    QCOMPARE(state.sessions().size(), 1);
    TmuxSession *tab = state.sessions().first();
    QVERIFY(!tab->useTmux());
    QVERIFY(state.remoteTmuxMissing()); // the banner over this tab
    tab->sendBytes("pwd; echo \"KR_NOTMUX_${TMUX:-none}\"\r");
    QVERIFY(waitUntil([&] { return terminalText(*tab->terminal()).contains("KR_NOTMUX_none"); }, kWait));
    QVERIFY(terminalText(*tab->terminal()).contains(demo));

    // Closing it would end what its shell runs on the server: the user is asked, with its name.
    QCOMPARE(awaitTask(tab->runningProgram()), std::nullopt);
    // Only the shell's first word about itself counts, not what a program prints later.
    tab->sendBytes("printf '\\033]5379;kestrune-shell=%s\\007' $PPID; sleep 6131\r");
    QVERIFY(waitUntil([&] { return awaitTask(tab->runningProgram()) == QStringLiteral("sleep"); }, kWait));
    QStringList asked;
    state.setCloseQuestion([&asked](QString program) -> QCoro::Task<bool> {
        asked << program;
        co_return false;
    });
    awaitTask(state.closeTab(tab));
    QCOMPARE(asked, QStringList{QStringLiteral("sleep")});
    QCOMPARE(state.sessions().size(), 1);
    awaitTask(state.disconnectConnection(profile.id));
}

void TestRemoteWorkspace::twoServersJoinInOrder()
{
    if (!keyringAvailable())
        QSKIP("needs the keyring of scripts/test");
    START_SSHD(sshd);
    WorkspaceFixture fixture(WorkspaceFixture::Tabs::Real, nullptr, _store.get());
    const SshProfile first = profileFor(sshd, sshd.keyUser(), "~/projets", "premier");
    const SshProfile second = profileFor(sshd, sshd.keyUser(), "~/projets", "second");
    QVERIFY(join(fixture.state(), first));
    QVERIFY(join(fixture.state(), second));
    QCOMPARE(fixture.state().connections().size(), 3);
    QCOMPARE(fixture.state().connections().at(0)->id(), QStringLiteral("local"));
    QCOMPARE(fixture.state().connections().at(1)->id(), first.id);
    QCOMPARE(fixture.state().connections().at(2)->id(), second.id);
    QCOMPARE(awaitTask(_store->loadActiveProfileId()), std::optional<QString>(second.id));

    // Joining a live server again is refused, and its master keeps serving the live section.
    const std::shared_ptr<SshConnection> again = login(first);
    QVERIFY(again);
    QVERIFY(!awaitTask(fixture.state().adoptConnection(again, first)));
    QCOMPARE(fixture.state().connectionError(), std::optional<QString>("Ce serveur est déjà connecté."));
    QCOMPARE(fixture.state().connections().size(), 3);
    QCOMPARE(awaitTask(fixture.state().liveConnection(first.id)->runCommand("echo vivant")), QStringLiteral("vivant\n"));

    awaitTask(fixture.state().disconnectConnection(first.id));
    awaitTask(fixture.state().disconnectConnection(second.id));
}

void TestRemoteWorkspace::failedJoinLeavesNoSectionAndNoMaster()
{
    if (!keyringAvailable())
        QSKIP("needs the keyring of scripts/test");
    START_SSHD(sshd);
    WorkspaceFixture fixture(WorkspaceFixture::Tabs::Real, nullptr, _store.get());
    QSignalSpy changes(&fixture.state(), &AppState::changed);
    const SshProfile profile = profileFor(sshd, sshd.keyUser(), "~/projets");
    const std::shared_ptr<SshConnection> connection = login(profile);
    QVERIFY(connection);
    QVERIFY(QFileInfo::exists(connection->controlPath()));

    sshd.refuseCommands("ls -1 -L -p"); // the projects listing
    QVERIFY(!awaitTask(fixture.state().adoptConnection(connection, profile)));
    QCOMPARE(fixture.state().connectionError(), std::optional<QString>("Commande refusée par le serveur de test."));
    QCOMPARE(fixture.state().connections().size(), 1);
    QVERIFY(!connection->connected());
    QVERIFY(waitUntil([&] { return !QFileInfo::exists(connection->controlPath()); }, kWait));
    QVERIFY(!changes.isEmpty()); // observers heard of the failure

    // The next try starts clean.
    sshd.refuseCommands(QString());
    QVERIFY(join(fixture.state(), profile));
    QVERIFY(!fixture.state().connectionError());
    awaitTask(fixture.state().disconnectConnection(profile.id));
}

void TestRemoteWorkspace::joinCostsBoundedRoundTrips()
{
    if (!keyringAvailable())
        QSKIP("needs the keyring of scripts/test");
    START_SSHD(sshd);
    // One server with one Git project, one with six: the same number of ssh sessions.
    QList<int> costs;
    for (const int count : {1, 6}) {
        const QString root = makeServerFolder(sshd.dir() + QStringLiteral("/racine%1").arg(count), sshd.keyUser());
        for (int i = 0; i < count; ++i) {
            const QString folder = makeServerFolder(root + QStringLiteral("/p%1").arg(i), sshd.keyUser());
            onServer(sshd, sshd.keyUser(), QStringLiteral("git init -q '%1'").arg(folder));
        }
        WorkspaceFixture fixture(WorkspaceFixture::Tabs::Real, nullptr, _store.get());
        const SshProfile profile = profileFor(sshd, sshd.keyUser(), root);
        const std::shared_ptr<SshConnection> connection = login(profile);
        QVERIFY(connection);
        const int before = sessionsStarted(sshd);
        QVERIFY(awaitTask(fixture.state().adoptConnection(connection, profile)));
        const ConnectionViewPtr view = fixture.state().connections().last();
        QCOMPARE(view->projects().all().size(), count);
        // The Git state arrives after the join (it is not waited for).
        QVERIFY(waitUntil([&] {
            for (const Project &p : view->projects().all())
                if (!fixture.state().gitInfoFor(view, p))
                    return false;
            return true;
        }, kWait));
        costs << sessionsStarted(sshd) - before;
        // Later listings of the live sessions go through the shell kept open there.
        const int joined = sessionsStarted(sshd);
        awaitTask(fixture.state().refreshLiveSessions());
        QCOMPARE(sessionsStarted(sshd), joined);
        awaitTask(fixture.state().disconnectConnection(profile.id));
    }
    qInfo() << "ssh sessions per join (1 project, 6 projects):" << costs;
    // The tmux probe, the listing, the Git script, the session-name migration, then for the live
    // sessions the login shell asked where tmux is and the shell kept open for the listings: one
    // each.
    QCOMPARE(costs, (QList<int>{6, 6}));
}

void TestRemoteWorkspace::idleServerWithGreetingStartsNoSsh()
{
    if (!keyringAvailable())
        QSKIP("needs the keyring of scripts/test");
    _sshd = std::make_unique<SshdFixture>();
    _sshd->usePrivateHomes();
    if (!_sshd->start())
        QSKIP(qPrintable("sshd unavailable: " + _sshd->error()));
    SshdFixture &sshd = *_sshd;
    // The account's login shell greets whoever logs in, as many servers' do.
    const QString profileFile = sshd.remoteHome(sshd.keyUser()) + "/.profile";
    {
        QFile greeting(profileFile);
        QVERIFY(greeting.open(QIODevice::WriteOnly));
        greeting.write("echo 'Bienvenue sur le serveur de test'\necho 'kestrune-tmux ne vous dit rien ?'\n");
    }
    if (getuid() == 0)
        QProcess::execute("chown", {sshd.keyUser(), profileFile});
    const QString root = makeServerFolder(sshd.dir() + "/projets", sshd.keyUser());
    const QString folder = makeServerFolder(root + "/accueil", sshd.keyUser());
    const SshProfile profile = profileFor(sshd, sshd.keyUser(), root);
    // A session of the folder under its own name (another "ot-" name would be renamed at the join).
    const QString session = tmuxSessionForPath(folder);
    ownServerSession(sshd.keyUser(), session);
    onServer(sshd, sshd.keyUser(),
             QStringLiteral("tmux new-session -d -s %1 -c %2").arg(shellQuote(session), shellQuote(folder)));

    WorkspaceFixture fixture(WorkspaceFixture::Tabs::Real, nullptr, _store.get());
    AppState &state = fixture.state();
    QVERIFY(join(state, profile));
    const ConnectionViewPtr view = state.connections().last();
    QVERIFY(view->liveSessions().contains(session));

    // A minute of idle: the live sessions are listed every 8 s, over the shell kept open there.
    const int before = sshd.sshStarts();
    for (int refresh = 0; refresh < 60 / 8; ++refresh)
        awaitTask(state.refreshLiveSessions());
    const int perIdleMinute = sshd.sshStarts() - before;
    qInfo("ssh started during an idle minute: %d", perIdleMinute);
    QCOMPARE(perIdleMinute, 0);
    QVERIFY(view->liveSessions().contains(session));
    awaitTask(state.disconnectConnection(profile.id));
}

// Two tabs on the server, the first one the user's at quit: when the server joins the next run,
// both come back and that one is selected again, not the last one reopened.
void TestRemoteWorkspace::rejoinSelectsTheTabActiveAtQuit()
{
    if (!keyringAvailable())
        QSKIP("needs the keyring of scripts/test");
    START_SSHD(sshd);
    const QString root = makeServerFolder(sshd.dir() + "/projets", sshd.keyUser());
    makeServerFolder(root + "/alpha", sshd.keyUser());
    makeServerFolder(root + "/beta", sshd.keyUser());
    const SshProfile profile = profileFor(sshd, sshd.keyUser(), root);

    WorkspaceFixture fixture(WorkspaceFixture::Tabs::Real, nullptr, _store.get());
    AppState &state = fixture.state();
    QVERIFY(join(state, profile));
    const ConnectionViewPtr view = state.connections().last();
    const QList<Project> projects = view->projects().all();
    QCOMPARE(projects.size(), 2);
    for (const Project &project : projects) {
        ownServerSession(sshd.keyUser(), project.tmux);
        awaitTask(state.openProject(view, project));
        QVERIFY(waitForPrompt(state.activeSession(), "KR_" + project.name.toUpper() + "_"));
    }
    state.selectTab(0);
    state.releaseTabs(); // quitting

    AppStateOptions options;
    options.startTimers = false;
    options.secureStore = _store.get();
    AppState next(fixture.settings(), options);
    QVERIFY(join(next, profile));
    QCOMPARE(next.sessions().size(), 2);
    QCOMPARE(next.activeSession()->project().tmux, projects.at(0).tmux);
    awaitTask(next.disconnectConnection(profile.id));
}

void TestRemoteWorkspace::fakePromptOnServerReceivesNothing()
{
    if (!keyringAvailable())
        QSKIP("needs the keyring of scripts/test");
    START_SSHD(sshd);
    // No master: the tab holds the right to the password, and logs in with the key instead.
    TabWithStoredPassword t(*_store, profileFor(sshd, sshd.keyUser(), "~"), "secret-à-ne-pas-donner", "/");
    QVERIFY(waitForPrompt(t.tab.get(), "KR_IN_"));
    QVERIFY(t.tab->holdsPasswordGrant());

    // A program on the server asks for a password: nothing is typed for it.
    t.tab->sendBytes("printf 'Password: '; read -r line; echo \"KR_GOT[$line]\"\r");
    QVERIFY(waitUntil([&] { return t.shown().contains("Password: "); }, kWait));
    QTest::qWait(1500);
    t.tab->sendBytes("\r");
    QVERIFY(waitUntil([&] { return t.shown().contains("KR_GOT[]"); }, kWait));
    QVERIFY(!t.shown().contains("secret-à-ne-pas-donner"));
    QVERIFY(t.tab->holdsPasswordGrant());
}

void TestRemoteWorkspace::storedPasswordLogsInWithoutMaster()
{
    if (!keyringAvailable())
        QSKIP("needs the keyring of scripts/test");
    START_SSHD(sshd);
    if (!sshd.hasPasswordUser())
        QSKIP("needs root (an account that logs in by password)");
    const QString password = QString::fromUtf8(SshdFixture::kPassword);
    TabWithStoredPassword t(*_store, profileFor(sshd, SshdFixture::kPasswordUser, "~"), password, "/tmp");
    QVERIFY2(waitForPrompt(t.tab.get(), "KR_PW_"), qPrintable(t.shown()));
    QVERIFY(!t.shown().contains(password));
    QVERIFY(!t.shown().contains("password:", Qt::CaseInsensitive)); // answered by ssh's helper, not on screen
    QVERIFY(!t.tab->holdsPasswordGrant());                          // used, once
    QVERIFY(sshd.logText().contains("Accepted password for kestrune-test"));
    QVERIFY(noProcessCarries(password.toUtf8()));
}

void TestRemoteWorkspace::wrongStoredPasswordLeavesSecondPromptToUser()
{
    if (!keyringAvailable())
        QSKIP("needs the keyring of scripts/test");
    START_SSHD(sshd);
    if (!sshd.hasPasswordUser())
        QSKIP("needs root (an account that logs in by password)");
    TabWithStoredPassword t(*_store, profileFor(sshd, SshdFixture::kPasswordUser, "~"), "pas le bon", "/tmp");
    // The stored one was refused: ssh's second prompt is on the tab's own terminal, for the user.
    QVERIFY2(waitUntil([&] { return t.shown().contains("password:"); }, kWait), qPrintable(t.shown()));
    QVERIFY(!t.tab->holdsPasswordGrant());
    const QString password = QString::fromUtf8(SshdFixture::kPassword);
    t.tab->terminal()->sendText(password);
    t.tab->terminal()->sendKey(TerminalKey::Enter, {});
    // Keys typed before the shell is there would be flushed with the prompt, as ssh's own does.
    QVERIFY(waitUntil([&] { return t.shown().trimmed().endsWith(u'$'); }, kWait));
    QVERIFY2(waitForPrompt(t.tab.get(), "KR_PW2_"), qPrintable(t.shown()));
    QVERIFY(!t.shown().contains(password)); // typed without echo
    QVERIFY(!t.shown().contains("pas le bon"));
}

QTEST_MAIN(TestRemoteWorkspace)
#include "tst_remote_workspace.moc"
