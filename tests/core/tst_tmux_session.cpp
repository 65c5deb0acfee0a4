/*
 * Tests the terminal tabs built on PtyTmuxSession: the exact shell text of the plain, attach and
 * takeover-probe scripts, the filtered child environment, and live tabs started with or without
 * tmux in folders whose names hold shell and tmux special characters. Each test gets a fresh
 * TmuxFixture from init, which cleanup destroys. Tab wraps one session and records its four
 * signals, plus what its RecordingIntegration saw (titles, bells, clipboard). Tests type shell
 * commands through run, then poll with waitUntil for raw output, rendered screen text or tmux
 * state queried through the fixture. markerCommand keeps the echo of a typed line from satisfying
 * those waits early.
 */
#include "util/tmux_text.h"
#include "models/project.h"
#include "platform/pty_process.h"
#include "terminal/core/terminal_emulator.h"
#include "services/pty_tmux_session.h"
#include "services/tab_scripts.h"
#include "recording_integration.h"
#include "tmux_fixture.h"

#include <QFile>
#include <QRegularExpression>
#include <QtTest>

#include <cerrno>
#include <csignal>

namespace {

// One tab with everything its signals and its desktop saw.
struct Tab {
    // Declared before session, so it is destroyed after it; the session is given its address at
    // construction.
    RecordingIntegration desktop;
    std::unique_ptr<PtyTmuxSession> session;
    // Every outputReceived text is appended and never cleared, so a wait can match output from any
    // earlier command.
    QString output;
    int inputs = 0;
    int exits = 0;
    int bells = 0;

    // Each signal is connected to a lambda that captures this; the destructor relies on
    // disconnecting them first.
    Tab(const Project &project, bool useTmux) : session(PtyTmuxSession::local(project, useTmux, &desktop))
    {
        QObject::connect(session.get(), &TmuxSession::outputReceived, [this](const QString &text) { output += text; });
        QObject::connect(session.get(), &TmuxSession::inputSent, [this] { ++inputs; });
        QObject::connect(session.get(), &TmuxSession::exited, [this] { ++exits; });
        QObject::connect(session.get(), &TmuxSession::bellRang, [this] { ++bells; });
    }
    // disconnect() runs before dispose so no signal can reach the lambdas while the Tab is being
    // torn down. waitFor blocks until disposing finishes.
    ~Tab()
    {
        if (session) {
            session->disconnect();
            QCoro::waitFor(session->dispose());
        }
    }
    // A start that completes without a running child returns false, which the callers turn into a
    // failed QVERIFY.
    bool start()
    {
        QCoro::waitFor(session->start());
        return session->isRunning();
    }
    bool waitOutput(const QString &needle) { return waitUntil([&] { return output.contains(needle); }); }
    bool waitOutput(const QRegularExpression &re) { return waitUntil([&] { return output.contains(re); }); }
    // Reads the emulator's rendered screen rather than the raw output, so it sees what escape
    // sequences and tmux redraws actually left on screen.
    bool waitScreen(const QString &needle)
    {
        return waitUntil([&] { return terminalText(*session->terminal()).contains(needle); });
    }
    // A shell command typed into the tab; `marker` is printed when it is done and is written so
    // that the echo of the typed line does not already contain it.
    void run(const QString &command) { session->sendBytes((command + u'\n').toUtf8()); }
};

// Puts "" after the first two characters, so typing "MARK1" sends echo MA""RK1. The echoed line
// never contains MARK1, but the shell's output does.
QString markerCommand(const QString &marker)
{
    return QStringLiteral("echo ") + marker.left(2) + QStringLiteral("\"\"") + marker.mid(2);
}

} // namespace

// Lets Project values be used as a QTest data column in scriptsQuoteEveryValueAndTargetExactly.
Q_DECLARE_METATYPE(Project)

class TestTmuxSession : public QObject {
    Q_OBJECT

    std::unique_ptr<TmuxFixture> fixture;

    // Opens a tab without tmux and waits for the "$ " prompt before returning, so commands are not
    // typed before the shell is ready. It returns nullptr on failure so the caller's QVERIFY(tab)
    // fails.
    std::unique_ptr<Tab> plainTab()
    {
        auto tab = std::make_unique<Tab>(projectForPath(fixture->makeFolder(QStringLiteral("plain"))), false);
        if (!tab->start() || !tab->waitOutput(QStringLiteral("$ ")))
            return nullptr;
        return tab;
    }

private slots:
    void init()
    {
        fixture = std::make_unique<TmuxFixture>();
        QVERIFY(fixture->isValid());
    }
    void cleanup() { fixture.reset(); }

    // In the expected text, a single quote inside a value becomes '\'' inside single quotes. A
    // failed cd or an existing session is silenced with 2>/dev/null, and every -t target starts
    // with "=" so that tmux matches the session name exactly. The attach script turns mouse and
    // set-clipboard on, then uses attach -d, which detaches other clients.
    void scriptsQuoteEveryValueAndTargetExactly_data()
    {
        QTest::addColumn<Project>("project");
        QTest::addColumn<QString>("plain");
        QTest::addColumn<QString>("attach");
        QTest::addColumn<QString>("probe");
        QTest::newRow("single quote")
            << Project{"it's", "/home/u/it's", "ot-it's-0123456789abcdef"}
            << "cd '/home/u/it'\\''s' 2>/dev/null; exec $SHELL -l"
            << "tmux new-session -d -s 'ot-it'\\''s-0123456789abcdef' -c '/home/u/it'\\''s' 2>/dev/null; "
               "tmux set -g mouse on; tmux set -u -t '=ot-it'\\''s-0123456789abcdef:' mouse 2>/dev/null; "
               "tmux set -g set-clipboard on; exec tmux attach -d -t '=ot-it'\\''s-0123456789abcdef'"
            << "tmux new-session -d -s 'ot-it'\\''s-0123456789abcdef' -c '/home/u/it'\\''s' 2>/dev/null; "
               "tmux list-clients -t '=ot-it'\\''s-0123456789abcdef' 2>/dev/null | wc -l";
        // tmux reads '#' in -s and -c as a format and keeps '\' and '$x' escaped in the name.
        QTest::newRow("tmux specials")
            << Project{"C#$x\\", "/p/C#$x\\", "ot-C#$x\\-0123456789abcdef"}
            << "cd '/p/C#$x\\' 2>/dev/null; exec $SHELL -l"
            << "tmux new-session -d -s 'ot-C##$x\\-0123456789abcdef' -c '/p/C##$x\\' 2>/dev/null; "
               "tmux set -g mouse on; tmux set -u -t '=ot-C#\\$x\\\\-0123456789abcdef:' mouse 2>/dev/null; "
               "tmux set -g set-clipboard on; exec tmux attach -d -t '=ot-C#\\$x\\\\-0123456789abcdef'"
            << "tmux new-session -d -s 'ot-C##$x\\-0123456789abcdef' -c '/p/C##$x\\' 2>/dev/null; "
               "tmux list-clients -t '=ot-C#\\$x\\\\-0123456789abcdef' 2>/dev/null | wc -l";
    }
    // All three scripts must equal the expected text character for character.
    void scriptsQuoteEveryValueAndTargetExactly()
    {
        QFETCH(Project, project);
        QFETCH(QString, plain);
        QFETCH(QString, attach);
        QFETCH(QString, probe);
        QCOMPARE(plainTabScript(project), plain);
        QCOMPARE(attachTabScript(project), attach);
        QCOMPARE(takeoverProbeScript(project), probe);
    }

    // The session is only constructed, never started. A local tab command runs through the
    // fixture's shell as a login shell with -c, and the terminal keeps 10000 lines of scrollback.
    void theLocalCommandIsTheLoginShell()
    {
        auto session = std::unique_ptr<PtyTmuxSession>(PtyTmuxSession::local(projectForPath(QStringLiteral("/tmp")), true));
        QCOMPARE(localTabCommand(QStringLiteral("echo x")),
                 (QStringList{fixture->shell(), QStringLiteral("-l"), QStringLiteral("-c"), QStringLiteral("echo x")}));
        QCOMPARE(session->terminal()->scrollbackLimit(), 10000);
    }

    // Listed names are copied unchanged, while TERM and LANG are overridden (fr_FR.UTF-8 becomes
    // en_US.UTF-8). TMUX and SECRET_TOKEN are dropped. An empty source still gives two variables,
    // so the filter adds some of its own rather than only copying.
    void theChildEnvironmentHoldsOnlyTheListedVariables()
    {
        QProcessEnvironment from;
        for (const char *name : {"LOGNAME", "USER", "DISPLAY", "LC_TYPE", "LC_CTYPE", "HOME", "PATH", "TMUX_TMPDIR"})
            from.insert(QString::fromLatin1(name), QStringLiteral("v-") + QString::fromLatin1(name));
        from.insert(QStringLiteral("TERM"), QStringLiteral("dumb"));
        from.insert(QStringLiteral("LANG"), QStringLiteral("fr_FR.UTF-8"));
        from.insert(QStringLiteral("TMUX"), QStringLiteral("/tmp/other,1,0"));
        from.insert(QStringLiteral("SECRET_TOKEN"), QStringLiteral("x"));
        const QProcessEnvironment env = tabChildEnvironment(from);
        QStringList keys = env.keys();
        keys.sort();
        QCOMPARE(keys, (QStringList{"DISPLAY", "HOME", "LANG", "LC_CTYPE", "LC_TYPE", "LOGNAME", "PATH", "TERM",
                                    "TMUX_TMPDIR", "USER"}));
        QCOMPARE(env.value(QStringLiteral("TERM")), QStringLiteral("xterm-256color"));
        QCOMPARE(env.value(QStringLiteral("LANG")), QStringLiteral("en_US.UTF-8"));
        QCOMPARE(env.value(QStringLiteral("LC_CTYPE")), QStringLiteral("v-LC_CTYPE"));
        QCOMPARE(env.value(QStringLiteral("TMUX_TMPDIR")), QStringLiteral("v-TMUX_TMPDIR"));

        QCOMPARE(tabChildEnvironment(QProcessEnvironment()).keys().size(), 2);
    }

    // Each name targets one kind of quoting: shell quotes, expansions, a newline, a trailing
    // backslash and tmux's '#' formats. The last row combines them.
    void foldersWithShellCharactersOpenAndAttach_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::newRow("single quote") << "it's mine";
        QTest::newRow("double quote") << "say \"hi\"";
        QTest::newRow("dollar") << "$HOME and ${PATH}";
        QTest::newRow("backquote") << "run `id` now";
        QTest::newRow("spaces") << "two  spaces here";
        QTest::newRow("newline") << "first\nsecond";
        QTest::newRow("backslash") << "back\\slash\\";
        QTest::newRow("tmux format characters") << "C# #S #{session_name} ##";
        QTest::newRow("everything") << "a'b\"c$d`e f\ng;h&|\\#{x}$_";
    }
    // Success is judged on the tmux side: one client, a session named as tmux stores it, and a
    // pane whose current path equals the folder. exits stays 0, so the attach did not end.
    void foldersWithShellCharactersOpenAndAttach()
    {
        QFETCH(QString, folder);
        const QString path = fixture->makeFolder(folder);
        const Project project = projectForPath(path);
        QCOMPARE(project.path, path);
        Tab tab(project, true);
        QVERIFY(tab.start());
        QVERIFY(waitUntil([&] { return fixture->clients(project.tmux).size() == 1; }));
        QCOMPARE(fixture->sessions(), QStringList{tmuxStoredName(project.tmux)});
        QCOMPARE(fixture->paneFormat(project.tmux, QStringLiteral("#{pane_current_path}")), path);
        QCOMPARE(tab.exits, 0);
    }

    void aPlainTabIsALoginShellInTheFolder_data() { foldersWithShellCharactersOpenAndAttach_data(); }
    // printf wraps $PWD in angle brackets. A newline in the path reaches the output as "\r\n"
    // through the terminal, which is why it is replaced before comparing.
    void aPlainTabIsALoginShellInTheFolder()
    {
        QFETCH(QString, folder);
        const QString path = fixture->makeFolder(folder);
        Tab tab(projectForPath(path), false);
        QVERIFY(tab.start());
        tab.run(QStringLiteral("printf '<%s>' \"$PWD\""));
        QVERIFY(tab.waitOutput(u'<' + QString(path).replace(u'\n', QStringLiteral("\r\n")) + u'>'));
        QVERIFY(fixture->sessions().isEmpty()); // no tmux at all
    }

    // Disposing must detach the client but keep the session. kill(pid, 0) failing with ESRCH means
    // the client process is gone entirely, not left as a zombie, and exits stays 0 because dispose
    // does not emit exited.
    void disposingLeavesTheTmuxSessionAlive()
    {
        const Project project = projectForPath(fixture->makeFolder(QStringLiteral("keep")));
        Tab tab(project, true);
        QVERIFY(tab.start());
        QVERIFY(waitUntil([&] { return fixture->clients(project.tmux).size() == 1; }));
        const pid_t child = [&] {
            // The tab's child is the only process on the session's client list.
            return pid_t(fixture->tmux({QStringLiteral("list-clients"), QStringLiteral("-t"), tmuxSessionTarget(project.tmux),
                                        QStringLiteral("-F"), QStringLiteral("#{client_pid}")}).trimmed().toInt());
        }();
        QVERIFY(child > 0);
        QCoro::waitFor(tab.session->dispose());
        QVERIFY(!tab.session->isRunning());
        QVERIFY(waitUntil([&] { return fixture->clients(project.tmux).isEmpty(); }));
        QVERIFY(fixture->hasSession(project.tmux));
        QVERIFY(waitUntil([&] { return ::kill(child, 0) == -1 && errno == ESRCH; })); // reaped, no zombie
        QCOMPARE(tab.exits, 0);
        tab.session->sendBytes("dropped\n"); // after dispose: silently nothing
    }

    // An outside client is attached before the tab exists. The probe sees it, and starting with
    // attach -d ends it. Afterwards the probe answers true again because it counts the tab's own
    // client.
    void anotherClientIsSeenAndDetachedByAttaching()
    {
        const QString path = fixture->makeFolder(QStringLiteral("shared"));
        const Project project = projectForPath(path);
        QVERIFY(fixture->newSession(project.tmux, path));
        auto outside = fixture->attachOutsideClient(project.tmux);
        QVERIFY(outside);
        bool outsideEnded = false;
        connect(outside.get(), &PtyProcess::finished, this, [&] { outsideEnded = true; });
        QVERIFY(waitUntil([&] { return fixture->clients(project.tmux).size() == 1; }));

        Tab tab(project, true);
        QCOMPARE(QCoro::waitFor(tab.session->hasOtherClient()), true);
        QVERIFY(tab.start());
        QVERIFY(waitUntil([&] { return outsideEnded; }));
        QVERIFY(waitUntil([&] { return fixture->clients(project.tmux).size() == 1; }));
        QVERIFY(tab.session->isRunning());
        QCOMPARE(QCoro::waitFor(tab.session->hasOtherClient()), true); // our own client now
    }

    void noOtherClient_data()
    {
        QTest::addColumn<bool>("useTmux");
        QTest::addColumn<bool>("sessionCreated");
        QTest::newRow("new session") << true << true;
        QTest::newRow("without tmux") << false << false;
    }
    // The probe script begins with new-session -d, so asking with tmux creates the session as a
    // side effect. Without tmux nothing is created.
    void noOtherClient()
    {
        QFETCH(bool, useTmux);
        QFETCH(bool, sessionCreated);
        const Project project = projectForPath(fixture->makeFolder(QStringLiteral("alone")));
        Tab tab(project, useTmux);
        QCOMPARE(QCoro::waitFor(tab.session->hasOtherClient()), false);
        QCOMPARE(fixture->hasSession(project.tmux), sessionCreated);
    }

    // The "=" exact-match target keeps a session whose name merely starts with ours from being
    // probed or detached.
    void aClientOfASessionWhoseNameExtendsOursIsNotOurs()
    {
        const QString path = fixture->makeFolder(QStringLiteral("prefix"));
        const Project project = projectForPath(path);
        const QString longer = project.tmux + QStringLiteral("-2");
        QVERIFY(fixture->newSession(longer, path));
        auto outside = fixture->attachOutsideClient(longer);
        QVERIFY(outside);
        QVERIFY(waitUntil([&] { return fixture->clients(longer).size() == 1; }));

        Tab tab(project, true);
        QCOMPARE(QCoro::waitFor(tab.session->hasOtherClient()), false);
        QVERIFY(tab.start());
        QVERIFY(waitUntil([&] { return fixture->clients(project.tmux).size() == 1; }));
        QCOMPARE(fixture->clients(longer).size(), 1); // the other session's client was left alone
        QVERIFY(outside->isRunning());
    }

    // Exiting the plain shell emits exited exactly once and leaves the session not running.
    void theChildEndingCallsOnExit()
    {
        auto tab = plainTab();
        QVERIFY(tab);
        tab->run(QStringLiteral("exit 0"));
        QVERIFY(waitUntil([&] { return tab->exits == 1; }));
        QVERIFY(!tab->session->isRunning());
    }

    // The tab's owner closes it as soon as the child ends, from within the child's own signal.
    void disposingOnTheChildsExitKeepsItUntilItsSignalReturns()
    {
        auto tab = plainTab();
        QVERIFY(tab);
        QPointer<PtyProcess> child = tab->session->findChild<PtyProcess *>();
        QVERIFY(child);
        bool aliveInItsSignal = false;
        QObject::connect(tab->session.get(), &TmuxSession::exited, [&] {
            QCoro::waitFor(tab->session->dispose());
            aliveInItsSignal = !child.isNull();
        });
        tab->run(QStringLiteral("exit 0"));
        QVERIFY(waitUntil([&] { return tab->exits == 1; }));
        QVERIFY(aliveInItsSignal);
        QVERIFY(waitUntil([&] { return child.isNull(); }));
        QVERIFY(!tab->session->isRunning());
    }

    // The title sequence ends with one \007 and a separate \a follows, yet exactly one bell is
    // counted: the BEL that ends the OSC is not a bell.
    void theBellAndTheTitleReachTheDesktop()
    {
        auto tab = plainTab();
        QVERIFY(tab);
        tab->run(QStringLiteral("printf '\\033]2;mon titre\\007\\a'; ") + markerCommand(QStringLiteral("DONE")));
        QVERIFY(tab->waitOutput(QStringLiteral("DONE")));
        QCOMPARE(tab->desktop.titles, QStringList{"mon titre"});
        QCOMPARE(tab->bells, 1);
        QCOMPARE(tab->desktop.bells, 1);
    }

    // A failed start is reported through startFailed and an explanation naming the shell on the
    // terminal, not through exited. Afterwards, input and the probe do nothing.
    void aShellThatCannotStartLeavesAnExplanation()
    {
        qputenv("SHELL", "/nonexistent/shell");
        Tab tab(projectForPath(fixture->makeFolder(QStringLiteral("broken"))), true);
        QCoro::waitFor(tab.session->start());
        QVERIFY(tab.session->startFailed());
        QVERIFY(!tab.session->isRunning());
        QVERIFY(terminalText(*tab.session->terminal()).contains(QStringLiteral("/nonexistent/shell")));
        tab.session->sendBytes("ignored\n");
        QCOMPARE(QCoro::waitFor(tab.session->hasOtherClient()), false);
        QCOMPARE(tab.exits, 0);
    }

    // od reads exactly 11 bytes: Enter, the paste and sendText each turn a line end into \r, while
    // sendBytes passes \n through, giving \r a \r b c \r d x \n y z. Each call up to the "x\ny"
    // raises inputs by one; the lone "z" leaves it at 5.
    void keysPastesAndBytesReachTheChild()
    {
        auto tab = plainTab();
        QVERIFY(tab);
        // The child shows every byte it receives: no line editing, no CR->LF translation, no echo.
        tab->run(QStringLiteral("stty -icanon -icrnl -echo; echo RE\"\"ADY; od -An -c -N11; stty sane"));
        QVERIFY(tab->waitOutput(QStringLiteral("READY")));
        QCOMPARE(tab->inputs, 1);
        tab->session->terminal()->sendKey(TerminalKey::Enter, {});
        QCOMPARE(tab->inputs, 2);
        tab->session->terminal()->paste(QStringLiteral("a\nb"));
        QCOMPARE(tab->inputs, 3);
        tab->session->terminal()->sendText(QStringLiteral("c\nd"));
        QCOMPARE(tab->inputs, 4);
        tab->session->sendBytes("x\ny");
        QCOMPARE(tab->inputs, 5);
        tab->session->sendBytes("z");
        QCOMPARE(tab->inputs, 5);
        QVERIFY(tab->waitOutput(
            QRegularExpression(QStringLiteral(R"(\\r\s+a\s+\\r\s+b\s+c\s+\\r\s+d\s+x\s+\\n\s+y\s+z)"))));
    }

    // The child starts at 24 rows by 80 columns. resize takes columns then rows, while stty size
    // prints rows then columns.
    void theTerminalSizeReachesTheChild()
    {
        auto tab = plainTab();
        QVERIFY(tab);
        tab->run(QStringLiteral("stty size"));
        QVERIFY(tab->waitOutput(QStringLiteral("24 80")));
        tab->session->terminal()->resize(132, 43);
        tab->run(QStringLiteral("stty size"));
        QVERIFY(tab->waitOutput(QStringLiteral("43 132")));
    }

    // é is \303\251 and € is \342\202\254. The sleeps split each character across separate reads,
    // so the decoder must hold partial bytes until the rest arrives.
    void aCharacterSplitAcrossReadsStaysWhole()
    {
        auto tab = plainTab();
        QVERIFY(tab);
        tab->run(QStringLiteral("printf '\\303'; sleep 0.3; printf '\\251t\\342\\202'; sleep 0.3; printf '\\254\\n'"));
        QVERIFY(tab->waitOutput(QStringLiteral("ét€")));
        QVERIFY(!tab->output.contains(QChar::ReplacementCharacter));
        QVERIFY(tab->waitScreen(QStringLiteral("ét€")));
    }

    // Accepted forms need a selection field (it may be empty), then base64 of valid UTF-8, with
    // blanks around the data allowed. A query, a missing selection, empty data, bad base64 or bad
    // UTF-8 leave the desktop's clipboard at "untouched".
    void osc52_data()
    {
        QTest::addColumn<QString>("arguments");
        QTest::addColumn<QString>("clipboard");
        const QString text = QStringLiteral("Bonjour, été ✓\nligne 2");
        const QString b64 = QString::fromLatin1(text.toUtf8().toBase64());
        QTest::newRow("c and base64") << "c;" + b64 << text;
        QTest::newRow("empty selection") << ";" + b64 << text;
        QTest::newRow("padded with blanks") << "c; " + b64 + " " << text;
        QTest::newRow("query") << "c;?" << "untouched";
        QTest::newRow("one argument") << b64 << "untouched";
        QTest::newRow("empty data") << "c;" << "untouched";
        QTest::newRow("not base64") << "c;@@@@" << "untouched";
        QTest::newRow("not UTF-8") << "c;" + QString::fromLatin1(QByteArray("\xff\xfe\xfd").toBase64()) << "untouched";
    }
    // The arguments are single-quoted and passed to printf through %s, so the shell leaves them as
    // they are.
    void osc52()
    {
        QFETCH(QString, arguments);
        QFETCH(QString, clipboard);
        auto tab = plainTab();
        QVERIFY(tab);
        tab->run(QStringLiteral("printf '\\033]52;%s\\a' '") + arguments + QStringLiteral("'; ") + markerCommand(QStringLiteral("DONE")));
        QVERIFY(tab->waitOutput(QStringLiteral("DONE")));
        QCOMPARE(tab->desktop.clipboard, clipboard);
    }

    // The loop stops once the text reaches 2,500,000 characters; its base64 is larger still. It
    // arrives through cat and ends with ST (ESC \) rather than BEL. Sizes are compared first, then
    // the whole text.
    void aMultiMegabyteOsc52ArrivesWhole()
    {
        QString text;
        for (int i = 0; text.size() < 2'500'000; ++i)
            text += QStringLiteral("ligne %1 — données\n").arg(i);
        QFile payload(fixture->home() + QStringLiteral("/payload.b64"));
        QVERIFY(payload.open(QIODevice::WriteOnly));
        payload.write(text.toUtf8().toBase64());
        payload.close();
        auto tab = plainTab();
        QVERIFY(tab);
        tab->run(QStringLiteral("printf '\\033]52;c;'; cat ~/payload.b64; printf '\\033\\\\'; ") + markerCommand(QStringLiteral("DONE")));
        QVERIFY(tab->waitOutput(QStringLiteral("DONE")));
        QCOMPARE(tab->desktop.clipboard.size(), text.size());
        QVERIFY(tab->desktop.clipboard == text);
    }

    // The sequence is emitted by a program inside the tmux pane, so it reaches the desktop only
    // through tmux, which the attach script sets to set-clipboard on.
    void osc52FromAProgramInTmuxReachesTheClipboard()
    {
        const Project project = projectForPath(fixture->makeFolder(QStringLiteral("clip")));
        Tab tab(project, true);
        QVERIFY(tab.start());
        QVERIFY(waitUntil([&] { return fixture->clients(project.tmux).size() == 1; }));
        // The pane's prompt is drawn (the screen's lines lose their trailing blanks).
        QVERIFY(waitUntil([&] { return terminalText(*tab.session->terminal()).split(u'\n').contains(QStringLiteral("$")); }));
        tab.run(QStringLiteral("printf '\\033]52;c;%s\\a' ") + QString::fromLatin1(QByteArray("depuis tmux").toBase64()));
        QVERIFY(waitUntil([&] { return tab.desktop.clipboard == QStringLiteral("depuis tmux"); }));
    }

    // 'ét€' is 6 bytes but 3 characters, so wc -m prints 3 only when the pane runs in a UTF-8
    // locale.
    void programsInATmuxTabRunInAUtf8Locale()
    {
        const Project project = projectForPath(fixture->makeFolder(QStringLiteral("utf8")));
        Tab tab(project, true);
        QVERIFY(tab.start());
        QVERIFY(waitUntil([&] { return fixture->clients(project.tmux).size() == 1; }));
        // Typed through the emulator, counted by a program in the pane, drawn back by tmux.
        tab.session->terminal()->sendText(QStringLiteral("echo \"chars:$(printf '%s' 'ét€' | wc -m | tr -d ' ')\" ét€\n"));
        QVERIFY(tab.waitScreen(QStringLiteral("chars:3 ét€")));
    }

    // Each row emits malformed or oversized output: an OSC cut short, 12,000,000-byte OSC
    // payloads, absurd CSI parameters, invalid UTF-8 and stray escapes.
    void hostileOutputLeavesTheTabWorking_data()
    {
        QTest::addColumn<QString>("command");
        QTest::newRow("OSC cut by another sequence") << "printf '\\033]0;title\\033[31mred\\033[0m\\n'";
        QTest::newRow("oversized OSC 52") << "printf '\\033]52;c;'; head -c 12000000 /dev/zero | tr '\\000' A; printf '\\a\\n'";
        QTest::newRow("oversized unterminated OSC") << "printf '\\033]2;'; head -c 12000000 /dev/zero | tr '\\000' B; printf '\\n'; sleep 0.2; printf '\\a\\n'";
        QTest::newRow("invalid CSI") << "printf '\\033[99999999999999;-5;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;z\\033[?99999h\\033[>>>>m\\n'";
        QTest::newRow("invalid UTF-8") << "printf '\\377\\376\\300\\200\\355\\240\\200\\303(\\342\\202\\n'";
        QTest::newRow("lone escapes") << "printf '\\033\\033\\033P\\033\\\\\\033_\\033\\\\\\n'";
    }
    // After the hostile output, a marker and an arithmetic result drawn on screen show that the
    // shell and the emulator still work. The clipboard staying "untouched" shows that the
    // oversized OSC 52 was dropped.
    void hostileOutputLeavesTheTabWorking()
    {
        QFETCH(QString, command);
        auto tab = plainTab();
        QVERIFY(tab);
        tab->run(command);
        tab->run(markerCommand(QStringLiteral("MARK1")));
        QVERIFY(tab->waitOutput(QStringLiteral("MARK1")));
        tab->run(QStringLiteral("echo $((6*7))X"));
        QVERIFY(tab->waitScreen(QStringLiteral("42X")));
        QVERIFY(tab->session->isRunning());
        QCOMPARE(tab->desktop.clipboard, QStringLiteral("untouched"));
    }
};

// Runs the slots under a QCoreApplication, without GUI; the moc include is needed for the Q_OBJECT
// class declared in this file.
QTEST_GUILESS_MAIN(TestTmuxSession)
#include "tst_tmux_session.moc"
