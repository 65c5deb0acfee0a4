// When the program in a tab has finished: the shell-prompt rule, the activity rules played as event
// scripts on real tmux tabs with a clock the test moves, the tmux sessions alive on each host
// (with their bell flags), and the Git state that follows the agent.
#include "workspace/app_state.h"
#include "workspace/shell_prompt.h"

#include "services/app_notifications.h"
#include "services/live_sessions.h"
#include "services/ssh_connection.h"
#include "terminal/core/terminal_emulator.h"

#include "fake_tmux_session.h"
#include "recording_notifications.h"
#include "recording_runner.h"
#include "sshd_fixture.h"
#include "tmux_fixture.h"
#include "workspace_fixture.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QUuid>
#include <QtTest>
#include <qcoro/qcorotask.h>

#include <random>

using namespace std::chrono_literals;

namespace {

QString q(const char16_t *text)
{
    return QString::fromUtf16(text);
}

// The rule as first written: the escape pattern over the whole chunk, then its last line.
bool promptOverWholeChunk(QString text)
{
    static const QRegularExpression ansi(
        QStringLiteral("\\x1B\\][^\\x07\\x1B]*(?:\\x07|\\x1B\\\\)|\\x1B\\[[0-?]*[ -/]*[@-~]|\\x1B[@-Z\\\\-_]|\\x1B[ -/]+[0-~]"));
    static const QRegularExpression prompt(QStringLiteral("(?:[\\$%#] +|[❯➜»λ] *)$"));
    text.remove(ansi);
    text = text.mid(text.lastIndexOf(QLatin1Char('\n')) + 1);
    text = text.mid(text.lastIndexOf(QLatin1Char('\r')) + 1);
    static const QRegularExpression leadingSpace(QStringLiteral("^[\\t\\n\\v\\f\\r \\x{a0}\\x{1680}\\x{2000}-\\x{200a}"
                                                              "\\x{2028}\\x{2029}\\x{202f}\\x{205f}\\x{3000}\\x{feff}]*"));
    const QString rest = text.mid(leadingSpace.match(text).capturedLength());
    if (rest.isEmpty())
        return false;
    return rest.startsWith(QChar(0x279C)) || prompt.match(text).hasMatch();
}

void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

QByteArray runGit(const QString &folder, const QStringList &args)
{
    QProcess git;
    git.setWorkingDirectory(folder);
    git.start(QStringLiteral("git"), QStringList{"-c", "user.name=Test", "-c", "user.email=test@example.org"} + args);
    git.waitForFinished(20000);
    return git.readAllStandardOutput();
}

// Two real tmux tabs: the agent's (its pane runs a program that reads lines and prints nothing, so
// only what the test writes to the pane is output) and another one. The model's clock is the
// test's; its idle check runs on it.
class AgentTabs {
public:
    AgentTabs()
    {
        auto service = std::make_unique<RecordingNotifications>();
        _service = service.get();
        _notifications = std::make_unique<AppNotifications>(std::move(service));
        QCoro::waitFor(_notifications->init());
        _w = std::make_unique<WorkspaceFixture>(WorkspaceFixture::Tabs::Real, nullptr, nullptr,
                                                _notifications.get(), true);
    }

    bool open()
    {
        const Project agent = projectForPath(_tmux.makeFolder(QStringLiteral("agent")));
        const Project other = projectForPath(_tmux.makeFolder(QStringLiteral("autre")));
        _tmux.tmux({"new-session", "-d", "-s", agent.tmux, "-c", agent.path, "stty -echo; exec cat >/dev/null"});
        _tmux.tmux({"set-option", "-t", agent.tmux, "status", "off"});
        _paneTty = _tmux.paneFormat(agent.tmux, QStringLiteral("#{pane_tty}"));
        AppState &state = _w->state();
        QCoro::waitFor(state.openProject(state.localView(), agent));
        QCoro::waitFor(state.openProject(state.localView(), other));
        if (state.sessions().size() != 2 || _paneTty.isEmpty())
            return false;
        _agent = state.sessions().at(0);
        QObject::connect(_agent, &TmuxSession::bellRang, [this] { ++_bells; });
        // tmux's first drawing of the tab, then quiet; whatever it counted is reset by the idle
        // check, and any finish it gave is past its debounce before the script starts.
        if (!waitUntil([&] { return _tmux.clients(agent.tmux).size() == 1; }))
            return false;
        QTest::qWait(300);
        _w->clock().advance(14s);
        return true;
    }

    AppState &state() const { return _w->state(); }
    TmuxSession *agent() const { return _agent; }
    QString agentKey() const { return tabKeyOf(_agent); }
    bool marked() const { return state().hasAttention(state().localView(), _agent->project()); }

    int notified() const
    {
        int count = 0;
        for (const DesktopNotification &n : _service->shown)
            count += n.payload == agentKey();
        return count;
    }
    const QList<DesktopNotification> &shown() const { return _service->shown; }
    bool withdrawn() const { return _service->withdrawn.contains(AppNotifications::idFor(agentKey())); }

    void input() { _agent->sendBytes("\r"); }
    void wait(int ms) { _w->clock().advance(std::chrono::milliseconds(ms)); }
    void show() { state().selectTab(0); }
    void hide() { state().selectTab(1); }

    // Writes to the agent's pane as its program would, and waits until the tab has shown it.
    bool print(int characters, const QString &ending)
    {
        const QString marker = QStringLiteral("u%1").arg(++_steps);
        QByteArray text;
        for (int left = characters; left > 0; left -= 50)
            text += QByteArray(qMin(50, left), 'x') + "\r\n";
        if (ending == QLatin1String("zsh"))
            text += marker.toUtf8() + " ~ % ";
        else if (ending == QLatin1String("colour"))
            text += "\x1b[32m" + marker.toUtf8() + "$ \x1b[0m";
        else if (ending == QLatin1String("dollar"))
            text += marker.toUtf8() + "$";
        else if (ending == QLatin1String("chevron"))
            text += marker.toUtf8() + " \xe2\x9d\xaf";
        else
            text += marker.toUtf8() + " fin";
        return writeToPane(text) && waitUntil([&] { return terminalText(*_agent->terminal()).contains(marker); });
    }

    bool bell()
    {
        // The emulator rings at most once per 200 ms of real time (a flood of bells rings once).
        if (_sinceBell.isValid())
            QTest::qWait(qMax<qint64>(0, 250 - _sinceBell.elapsed()));
        _sinceBell.start();
        const int before = _bells;
        return writeToPane("\a") && waitUntil([&] { return _bells > before; });
    }

private:
    bool writeToPane(const QByteArray &bytes)
    {
        QFile tty(_paneTty);
        return tty.open(QIODevice::WriteOnly | QIODevice::Unbuffered) && tty.write(bytes) == bytes.size();
    }

    TmuxFixture _tmux;
    RecordingNotifications *_service = nullptr;
    std::unique_ptr<AppNotifications> _notifications;
    std::unique_ptr<WorkspaceFixture> _w;
    QString _paneTty;
    TmuxSession *_agent = nullptr;
    int _bells = 0;
    QElapsedTimer _sinceBell;
    int _steps = 0;
};

} // namespace

class TstActivity : public QObject {
    Q_OBJECT
private slots:
    void endsWithShellPrompt_data();
    void endsWithShellPrompt();
    void promptFromTheLastLineAgreesWithTheWholeChunk();

    void eventScripts_data();
    void eventScripts();

    void liveListing_data();
    void liveListing();
    void listingOutcomes_data();
    void listingOutcomes();
    void listingWithoutALocation();
    void tmuxLocationReadsPastAGreeting_data();
    void tmuxLocationReadsPastAGreeting();
    void liveSessionsFollowRealTmux();
    void aBellInASessionWithoutATabMarksItsProject();
    void remoteLiveSessionsThroughSsh();

    void gitFollowsTheAgent();
};

// The expected answers are those of the same patterns run by an ECMAScript engine (the rule's
// own regular expression dialect); the last rows need the escapes with intermediate bytes.
void TstActivity::endsWithShellPrompt_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("prompt");
    QTest::newRow("agent output then a zsh-like prompt") << q(u"xxxxxxxxxx\r\nme ~ % ") << true;
    QTest::newRow("dollar and space in colour escapes") << q(u"done\r\n\x1b""[32m$ \x1b""[0m") << true;
    QTest::newRow("dollar without a space") << q(u"done\r\nfoo$") << false;
    QTest::newRow("chevron without a space") << q(u"done\r\nfoo ❯") << true;
    QTest::newRow("chevron and spaces") << q(u"foo ❯   ") << true;
    QTest::newRow("arrow at the start of the line") << q(u"➜  repo git:(main) ") << true;
    QTest::newRow("arrow after blanks") << q(u"   ➜ x") << true;
    QTest::newRow("empty last line") << q(u"done\n") << false;
    QTest::newRow("blank last line") << q(u"done\n   \t") << false;
    QTest::newRow("root prompt") << q(u"root@host:/# ") << true;
    QTest::newRow("percent inside a line") << q(u"50% done") << false;
    QTest::newRow("percent and space at the end") << q(u"100% ") << true;
    QTest::newRow("nothing after the last carriage return") << q(u"a$ \r") << false;
    QTest::newRow("prompt after a carriage return") << q(u"progress 10%\rme % ") << true;
    QTest::newRow("guillemet") << q(u"» ") << true;
    QTest::newRow("lambda") << q(u"λ") << true;
    QTest::newRow("hash without a space") << q(u"#") << false;
    QTest::newRow("hash and space") << q(u"# ") << true;
    QTest::newRow("line feed inside a title ended by BEL") << q(u"\x1b""]0;a\nb\a$ ") << true;
    QTest::newRow("line feed inside a title never ended") << q(u"$ \x1b""]0;x\ny") << false;
    QTest::newRow("line feed inside a title ended by ESC backslash") << q(u"ok\x1b""]0;title\nmore\x1b""\\$ ") << true;
    QTest::newRow("title after the prompt") << q(u"$ \x1b""]0;t\nitle\a") << true;
    QTest::newRow("escapes only") << q(u"\x1b""[?25h") << false;
    QTest::newRow("coloured bash prompt") << q(u"line\r\n\x1b""[1;32muser\x1b""[0m:\x1b""[1;34m~\x1b""[0m$ ") << true;
    QTest::newRow("dollar then erase to end of line") << q(u"prompt$\x1b""[K") << false;
    QTest::newRow("chevron then erase to end of line") << q(u"❯\x1b""[K") << true;
    QTest::newRow("dollar and no-break space") << q(u"$\u00a0") << false;
    QTest::newRow("two-character escape before the prompt") << q(u"\x1b""M$ ") << true;
    QTest::newRow("unfinished control sequence") << q(u"$ \x1b""[") << false;
    QTest::newRow("cursor moves after the prompt") << q(u"\x1b""[24;1Hme ~ % \x1b""[K\x1b""[?25l\x1b""[?12l\x1b""[?25h") << true;
    QTest::newRow("a title's line feed hides no earlier break") << q(u"a\nb\x1b""]2;x\ny\ac$ ") << true;
    QTest::newRow("attributes reset by terminfo after the prompt") << q(u"u9$ \x1b""(B\x1b""[m") << true;
    QTest::newRow("character set chosen before the prompt") << q(u"\x1b"")0\x1b""(Bme ~ % ") << true;
}

void TstActivity::endsWithShellPrompt()
{
    QFETCH(QString, text);
    QFETCH(bool, prompt);
    QCOMPARE(::endsWithShellPrompt(text), prompt);
    QCOMPARE(promptOverWholeChunk(text), prompt);
}

// Looking only at the last line must give the answer of the escape pattern run over everything,
// whatever escapes, titles and line breaks the chunk holds.
void TstActivity::promptFromTheLastLineAgreesWithTheWholeChunk()
{
    const QList<QString> pieces = {"x", " ", "$", "%", "#", "\n", "\r", "\x1b", "]", "[", "\a", "\\", "0;", "(",
                                   "m", "K", q(u"❯"), q(u"➜"), q(u"»"), q(u"λ"), "\x1b[", "\x1b]", "\x1b\\",
                                   "\t", "\u00a0", q(u"\u2003"), "1", "~"};
    std::mt19937 random(20261217);
    for (int i = 0; i < 100000; ++i) {
        QString text;
        const int length = int(random() % 24);
        for (int j = 0; j < length; ++j)
            text += pieces.at(int(random() % pieces.size()));
        if (::endsWithShellPrompt(text) != promptOverWholeChunk(text))
            QFAIL(qPrintable("disagree on " + QString::fromLatin1(text.toUtf8().toPercentEncoding())));
    }
}

// Each script is played on real tmux tabs: "input" (the user sends a line to the agent's tab),
// "print N ENDING" (the agent prints N characters and a last line: "zsh" prompt, "colour" prompt,
// "dollar" without a space, "chevron", or plain words), "bell", "wait MS" (the clock moves),
// "show"/"hide" (the agent's tab becomes the active one, or the other tab does), and the checks
// "marked", "unmarked", "notified N" (notifications shown for the tab), "withdrawn". The agent's
// tab starts in the background.
void TstActivity::eventScripts_data()
{
    QTest::addColumn<QString>("script");
    QTest::newRow("a prompt after 2000 characters marks a background tab 1.5 s later")
        << "input; print 2000 zsh; wait 1499; unmarked; notified 0; wait 1; marked; notified 1";
    QTest::newRow("the active tab is not marked, and its next finish needs a new line")
        << "show; input; print 2000 zsh; wait 1500; unmarked; notified 0; hide; wait 6000; print 2000 zsh; "
           "wait 1500; unmarked; notified 0";
    QTest::newRow("300 characters then 10 s of quiet give no signal")
        << "input; print 300 plain; wait 10000; unmarked; notified 0";
    QTest::newRow("over 500 characters then 4 s of quiet signal at the idle check")
        << "input; print 600 plain; wait 5499; unmarked; wait 1; marked; notified 1";
    QTest::newRow("a bell after a line signals with no output") << "input; bell; wait 1500; marked; notified 1";
    QTest::newRow("a bell without a line from the user marks nothing") << "bell; wait 1500; unmarked; notified 0";
    QTest::newRow("a second signal 1 s later is ignored and the first fires on time")
        << "input; bell; wait 1000; bell; wait 499; unmarked; wait 1; marked; notified 1; wait 3000; notified 1";
    QTest::newRow("a signal 6 s after the last accepted one counts again")
        << "input; bell; wait 1500; marked; show; hide; unmarked; input; bell; wait 1500; unmarked; "
           "wait 3000; bell; wait 1500; marked; notified 2";
    QTest::newRow("a dollar and a space in colour escapes are a prompt")
        << "input; print 600 colour; wait 1500; marked";
    QTest::newRow("a line ending in a dollar without a space is no prompt")
        << "input; print 600 dollar; wait 1500; unmarked";
    QTest::newRow("a line ending in a chevron without a space is a prompt")
        << "input; print 600 chevron; wait 1500; marked";
    QTest::newRow("looking at the tab during the confirmation delay cancels the finish")
        << "input; bell; wait 1000; show; hide; wait 1000; unmarked; notified 0";
    QTest::newRow("looking at a marked tab clears its mark and withdraws its notification")
        << "input; bell; wait 1500; marked; show; unmarked; withdrawn";
}

void TstActivity::eventScripts()
{
    QFETCH(QString, script);
    AgentTabs tabs;
    QVERIFY(tabs.open());
    for (const QString &step : script.split(QLatin1Char(';'))) {
        const QStringList words = step.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        const QString verb = words.value(0);
        const QString context = QStringLiteral("at \"%1\"").arg(step.trimmed());
        if (verb == QLatin1String("input")) {
            tabs.input();
        } else if (verb == QLatin1String("print")) {
            QVERIFY2(tabs.print(words.value(1).toInt(), words.value(2)), qPrintable(context));
        } else if (verb == QLatin1String("bell")) {
            QVERIFY2(tabs.bell(), qPrintable(context));
        } else if (verb == QLatin1String("wait")) {
            tabs.wait(words.value(1).toInt());
        } else if (verb == QLatin1String("show")) {
            tabs.show();
        } else if (verb == QLatin1String("hide")) {
            tabs.hide();
        } else if (verb == QLatin1String("marked") || verb == QLatin1String("unmarked")) {
            QVERIFY2(tabs.marked() == (verb == QLatin1String("marked")), qPrintable(context));
        } else if (verb == QLatin1String("notified")) {
            QVERIFY2(tabs.notified() == words.value(1).toInt(),
                     qPrintable(context + QStringLiteral(": %1 shown").arg(tabs.notified())));
        } else if (verb == QLatin1String("withdrawn")) {
            QVERIFY2(tabs.withdrawn(), qPrintable(context));
        } else {
            QFAIL(qPrintable("unknown step " + context));
        }
    }
    for (const DesktopNotification &n : tabs.shown()) {
        QCOMPARE(n.title, QStringLiteral("Agent terminé"));
        QCOMPARE(n.body, QStringLiteral("agent — l'agent a fini ou attend votre réponse."));
        QCOMPARE(n.id, AppNotifications::idFor(tabs.agentKey()));
    }
}

void TstActivity::liveListing_data()
{
    QTest::addColumn<QString>("listing");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("ringing");
    QTest::newRow("names before the first colon, trimmed, ot- only")
        << "ot-a-1: \nother: 0!\n ot-b-2 : 1#\n\n" << QStringList{"ot-a-1", "ot-b-2"} << QStringList{};
    QTest::newRow("a bell in any window rings") << "ot-a-1: 0#,2!\not-b-2: 1~\n"
                                                << QStringList{"ot-a-1", "ot-b-2"} << QStringList{"ot-a-1"};
    QTest::newRow("tmux's default listing") << "ot-a-1: 1 windows (created Wed Dec 16 10:00:00 2026) (attached)\n"
                                            << QStringList{"ot-a-1"} << QStringList{};
    QTest::newRow("nothing") << QString() << QStringList{} << QStringList{};
}

void TstActivity::liveListing()
{
    QFETCH(QString, listing);
    QFETCH(QStringList, names);
    QFETCH(QStringList, ringing);
    const LiveSessions live = parseLiveListing(listing);
    QCOMPARE(live.names, QSet<QString>(names.begin(), names.end()));
    QCOMPARE(live.ringing, QSet<QString>(ringing.begin(), ringing.end()));
    QCOMPARE(parseLiveSessions(listing), live.names);
}

// What the model keeps of a listing, by how tmux answered. The login shell is asked once where
// tmux is (and its socket folder); tmux then runs directly, and the shell is asked again only
// when that stops working.
void TstActivity::listingOutcomes_data()
{
    QTest::addColumn<bool>("started");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("errors");
    QTest::addColumn<QStringList>("live");
    QTest::addColumn<bool>("askedAgain");
    const QStringList known{"ot-old-1"};
    QTest::newRow("a listing replaces the set") << true << 0 << "ot-new-2: \n" << QString() << QStringList{"ot-new-2"}
                                                << false;
    QTest::newRow("no tmux server: every session is gone")
        << true << 1 << QString() << "no server running on /tmp/tmux-1000/default\n" << QStringList{} << false;
    QTest::newRow("no tmux socket yet: no session either")
        << true << 1 << QString() << "error connecting to /tmp/tmux-1000/default (Aucun fichier ou dossier de ce type)\n"
        << QStringList{} << false;
    QTest::newRow("any other failure keeps it") << true << 1 << QString() << "server exited unexpectedly\n" << known
                                                << true;
    QTest::newRow("tmux gone from where it was keeps it") << false << -1 << QString() << QString() << known << true;
}

void TstActivity::listingOutcomes()
{
    QFETCH(bool, started);
    QFETCH(int, exitCode);
    QFETCH(QString, output);
    QFETCH(QString, errors);
    QFETCH(QStringList, live);
    QFETCH(bool, askedAgain);
    const QString tmux = QStringLiteral("/opt/outils/bin/tmux");
    ProcessResult listing{true, false, 0, "ot-old-1: 0!\n", {}, {}};
    RecordingRunner shell;
    shell.respond = [&](const ProcessRequest &request) {
        if (request.program == tmux)
            return listing;
        return ProcessResult{true, false, 0,
                             ("kestrune-tmux\n" + tmux + "\nkestrune-environment\nPATH=/usr/bin\nTMUX_TMPDIR=/run/t\n").toUtf8(),
                             {}, {}};
    };
    WorkspaceFixture w(WorkspaceFixture::Tabs::Fake, &shell);
    const ConnectionViewPtr local = w.state().localView();
    QCoro::waitFor(w.state().refreshLiveSessions());
    QCOMPARE(local->liveSessions(), QSet<QString>{"ot-old-1"});
    QCOMPARE(local->ringingSessions(), QSet<QString>{"ot-old-1"});
    QCOMPARE(shell.requests.size(), 2);
    QCOMPARE(shell.requests.at(0).arguments.last(), tmuxLocationCommand());
    const ProcessRequest direct = shell.requests.at(1);
    QCOMPARE(direct.arguments, (QStringList{"-u", "list-sessions", "-F", "#{session_name}: #{session_alerts}"}));
    QCOMPARE(direct.environment->value("TMUX_TMPDIR"), QStringLiteral("/run/t"));

    listing = ProcessResult{started, false, exitCode, output.toUtf8(), errors.toUtf8(), {}};
    QCoro::waitFor(w.state().refreshLiveSessions());
    QCOMPARE(local->liveSessions(), QSet<QString>(live.begin(), live.end()));
    QCOMPARE(shell.requests.size(), 3); // one tmux invocation per host and refresh
    listing = ProcessResult{true, false, 0, {}, {}, {}};
    QCoro::waitFor(w.state().refreshLiveSessions());
    QCOMPARE(shell.requests.at(3).program == tmux, !askedAgain);
}

// A shell that finds no tmux keeps what was known; one whose answer cannot be read (tmux is an
// alias there) lists through the login shell itself.
void TstActivity::listingWithoutALocation()
{
    RecordingRunner shell;
    QByteArray located = "kestrune-tmux\nkestrune-environment\nPATH=/usr/bin\n";
    shell.respond = [&](const ProcessRequest &request) {
        if (request.arguments.last() == tmuxLocationCommand())
            return ProcessResult{true, false, 0, located, {}, {}};
        return ProcessResult{true, false, 0, "ot-a-1: \n", {}, {}};
    };
    WorkspaceFixture w(WorkspaceFixture::Tabs::Fake, &shell);
    QCoro::waitFor(w.state().refreshLiveSessions());
    QVERIFY(w.state().localView()->liveSessions().isEmpty());
    QCOMPARE(shell.requests.size(), 1);

    located = "kestrune-tmux\ntmux: aliased to tmux -2\nkestrune-environment\n";
    QCoro::waitFor(w.state().refreshLiveSessions());
    QCOMPARE(w.state().localView()->liveSessions(), QSet<QString>{"ot-a-1"});
    QCOMPARE(shell.requests.last().arguments.last(), liveSessionsCommand());
}

// Sessions created and killed outside the program come and go with the next refresh, the last one
// included (its tmux server ends with it).
void TstActivity::liveSessionsFollowRealTmux()
{
    TmuxFixture tmux;
    QVERIFY(tmux.isValid());
    WorkspaceFixture w(WorkspaceFixture::Tabs::Real);
    AppState &state = w.state();
    const Project a = projectForPath(tmux.makeFolder(QStringLiteral("a")));
    const Project b = projectForPath(tmux.makeFolder(QStringLiteral("b")));
    QVERIFY(tmux.newSession(a.tmux, a.path));
    QVERIFY(tmux.newSession(b.tmux, b.path));
    QVERIFY(tmux.newSession(QStringLiteral("pas-kestrune"), a.path));
    QCoro::waitFor(state.refreshLiveSessions());
    QCOMPARE(state.localView()->liveSessions(), (QSet<QString>{a.tmux, b.tmux}));
    QVERIFY(state.isProjectOpen(state.localView(), a));

    tmux.tmux({"kill-session", "-t", "=" + a.tmux});
    QCoro::waitFor(state.refreshLiveSessions());
    QCOMPARE(state.localView()->liveSessions(), QSet<QString>{b.tmux});
    QVERIFY(!state.isProjectOpen(state.localView(), a));

    // While the server goes away a listing may still reach it ("server exited unexpectedly"): that
    // one keeps what was known, the next finds no server.
    tmux.killServer();
    QVERIFY(waitUntil([&] {
        QCoro::waitFor(state.refreshLiveSessions());
        return state.localView()->liveSessions().isEmpty();
    }));
}

// An agent that finished in a session no tab shows rings tmux's bell flag; its project blinks until
// someone looks at the session (attaching clears the flag).
void TstActivity::aBellInASessionWithoutATabMarksItsProject()
{
    TmuxFixture tmux;
    QVERIFY(tmux.isValid());
    WorkspaceFixture w(WorkspaceFixture::Tabs::Real);
    AppState &state = w.state();
    const ConnectionViewPtr local = state.localView();
    const Project project = projectForPath(tmux.makeFolder(QStringLiteral("ailleurs")));
    QVERIFY(tmux.newSession(project.tmux, project.path));
    QCoro::waitFor(state.refreshLiveSessions());
    QVERIFY(!state.hasAttention(local, project));

    QFile tty(tmux.paneFormat(project.tmux, QStringLiteral("#{pane_tty}")));
    QVERIFY(tty.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    tty.write("\a");
    tty.close();
    QVERIFY(waitUntil([&] {
        QCoro::waitFor(state.refreshLiveSessions());
        return state.hasAttention(local, project);
    }));

    QCoro::waitFor(state.openProject(local, project));
    QVERIFY(!state.hasAttention(local, project)); // a tab shows it: its own mark counts
    QVERIFY(waitUntil([&] { return tmux.clients(project.tmux).size() == 1; }));
    QCoro::waitFor(state.closeSession(state.sessions().at(0)));
    QCoro::waitFor(state.refreshLiveSessions());
    QVERIFY(!state.hasAttention(local, project));
}

// A server's sessions are listed through its login shell over ssh, like this computer's.
void TstActivity::remoteLiveSessionsThroughSsh()
{
    SshdFixture sshd;
    if (!sshd.start())
        QSKIP(qPrintable("sshd unavailable: " + sshd.error()));
    const SshProfile profile{SshProfile::newId(), "srv", "127.0.0.1", sshd.port(), sshd.keyUser(), "~"};
    auto connection = std::make_shared<SshConnection>(profile);
    connection->prepareControlPath();
    const QString home = QCoro::waitFor(connection->runCommand(QStringLiteral("echo \"$HOME\""))).trimmed();
    connection->markConnected(home);
    WorkspaceFixture w;
    AppState &state = w.state();
    const ConnectionViewPtr view = ConnectionView::remote(connection);
    QVERIFY(state.addConnection(view));

    // A name of this test's own, as on a real server where other sessions run too.
    const QString name = "ot-live-" + QUuid::createUuid().toString(QUuid::Id128).left(12);
    const Project project{QStringLiteral("live"), home, name};
    QCoro::waitFor(connection->runCommand("tmux new-session -d -s " + name + " 'cat'"));
    QCoro::waitFor(connection->runCommand("printf '\\a' > \"$(tmux display-message -p -t '=" + name
                                          + ":' '#{pane_tty}')\""));
    QVERIFY(waitUntil([&] {
        QCoro::waitFor(state.refreshLiveSessions());
        return view->liveSessions().contains(name) && state.hasAttention(view, project);
    }));
    // Later listings go through the shell kept open there: no new ssh session each time.
    const auto sessionsStarted = [&] { return sshd.logText().count(QStringLiteral("Starting session")); };
    const int started = sessionsStarted();
    for (int i = 0; i < 3; ++i)
        QCoro::waitFor(state.refreshLiveSessions());
    QCOMPARE(sessionsStarted(), started);

    QCoro::waitFor(connection->runCommand("tmux kill-session -t '=" + name + "'"));
    QCoro::waitFor(state.refreshLiveSessions());
    QVERIFY(!view->liveSessions().contains(name));
    QVERIFY(!state.hasAttention(view, project));

    // Not connected: the refresh leaves the set as it was.
    const QSet<QString> before = view->liveSessions();
    QCoro::waitFor(connection->runCommand("tmux new-session -d -s " + name + " 'cat'"));
    QCoro::waitFor(connection->disconnect());
    QCoro::waitFor(state.refreshLiveSessions());
    QCOMPARE(view->liveSessions(), before);
    connection->prepareControlPath();
    QCoro::waitFor(connection->runCommand("tmux kill-session -t '=" + name + "'"));
    sshd.closeMasters();
}

// The agent commits and switches branches: the folder's Git state is read again when its finish is
// accepted and when its tab is selected.
void TstActivity::gitFollowsTheAgent()
{
    TmuxFixture tmux; // a quiet login shell for the Git script
    QVERIFY(tmux.isValid());
    const QString folder = tmux.makeFolder(QStringLiteral("depot"));
    runGit(folder, {"init", "-q", "-b", "main"});
    writeFile(folder + "/a.txt", "un\n");
    runGit(folder, {"add", "a.txt"});
    runGit(folder, {"commit", "-q", "-m", "un"});

    WorkspaceFixture w;
    AppState &state = w.state();
    const ConnectionViewPtr local = state.localView();
    const Project project = projectForPath(folder);
    QCoro::waitFor(state.openProject(local, project));
    QCoro::waitFor(state.openProject(local, projectForPath(tmux.makeFolder(QStringLiteral("autre")))));
    QVERIFY(!state.gitInfoFor(local, project).has_value());
    state.selectTab(0);
    QTRY_VERIFY_WITH_TIMEOUT(state.gitInfoFor(local, project).has_value(), 20000);
    QCOMPARE(state.gitInfoFor(local, project)->branch, QStringLiteral("main"));
    QVERIFY(!state.gitInfoFor(local, project)->dirty);

    state.selectTab(1);
    writeFile(folder + "/b.txt", "deux\n");
    w.agentFinishes(state.sessions().at(0));
    QTRY_VERIFY_WITH_TIMEOUT(state.gitInfoFor(local, project)->dirty, 20000);

    runGit(folder, {"switch", "-q", "-c", "essai"});
    state.selectTab(0);
    QTRY_COMPARE_WITH_TIMEOUT(state.gitInfoFor(local, project)->branch, QStringLiteral("essai"), 20000);
}

void TstActivity::tmuxLocationReadsPastAGreeting_data()
{
    QTest::addColumn<QString>("output");
    QTest::addColumn<bool>("read");
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("socketFolder");
    const QString answer = QStringLiteral("kestrune-tmux\n/usr/bin/tmux\nkestrune-environment\nPATH=/usr/bin\nTMUX_TMPDIR=/t\n");
    QTest::newRow("the answer alone") << answer << true << "/usr/bin/tmux" << "/t";
    QTest::newRow("a greeting of the login shell before it")
        << "Bienvenue sur atelier\nDernière connexion : lundi\n" + answer << true << "/usr/bin/tmux" << "/t";
    QTest::newRow("a greeting that says the marker's words")
        << "kestrune-tmux\nsalut\n" + answer << true << "/usr/bin/tmux" << "/t";
    QTest::newRow("no tmux there, after a greeting")
        << "Bienvenue\nkestrune-tmux\nkestrune-environment\nPATH=/usr/bin\n" << true << "" << "";
    QTest::newRow("an alias: only the shell knows what it runs")
        << "kestrune-tmux\nalias tmux='tmux -2'\nkestrune-environment\n" << false << "" << "";
    QTest::newRow("no answer marker") << "/usr/bin/tmux\nkestrune-environment\n" << false << "" << "";
    QTest::newRow("no environment marker") << "kestrune-tmux\n/usr/bin/tmux\n" << false << "" << "";
}

void TstActivity::tmuxLocationReadsPastAGreeting()
{
    QFETCH(QString, output);
    QFETCH(bool, read);
    QFETCH(QString, program);
    QFETCH(QString, socketFolder);
    const std::optional<TmuxLocation> location = parseTmuxLocation(output);
    QCOMPARE(location.has_value(), read);
    if (!read)
        return;
    QCOMPARE(location->program, program);
    QCOMPARE(location->socketFolder.value_or(QString()), socketFolder);
}

QTEST_GUILESS_MAIN(TstActivity)
#include "tst_activity.moc"
