// The tmux sessions of a folder and the renaming of legacy session names, read from a real tmux
// server through the real login shell.
#include "services/host_shell.h"
#include "services/tmux_migrate.h"
#include "services/tmux_sessions.h"
#include "models/project.h"
#include "platform/pty_process.h"
#include "tmux_fixture.h"
#include "util/tmux_text.h"

#include <QDateTime>
#include <QtTest>
#include <qcoro/qcorotask.h>

namespace {

// The script is taken by value because the coroutine suspends, and a reference could outlive its
// argument.
QCoro::Task<QString> runLocally(QString script)
{
    const HostShell shell;
    co_return co_await shell.run(std::move(script));
}

ShellRun localRun()
{
    // Wraps runLocally as the ShellRun that sessionsForFolder and migrateTmuxSessions take.
    return [](QString script) { return runLocally(std::move(script)); };
}

// Waits until the clock has left the second in which `session` last saw activity, so that a
// session made next is strictly more recent (tmux counts activity in whole seconds).
void letTheSecondTurn(const TmuxFixture &tmux, const QString &session)
{
    const qint64 activity = tmux.paneFormat(session, QStringLiteral("#{session_activity}")).toLongLong();
    // Traced: with activity 1700000100 the wait ends once the clock reads 1700000101, or after
    // three seconds at most.
    waitUntil([&] { return QDateTime::currentSecsSinceEpoch() > activity; }, 3000);
}

// The folder a session's shell is in after `cd` into `folder`.
bool moveShell(const TmuxFixture &tmux, const QString &session, const QString &folder)
{
    // Types the cd command into the session's window as keys, then Enter, as a user would.
    tmux.tmux({QStringLiteral("send-keys"), QStringLiteral("-t"), tmuxWindowTarget(session),
               QStringLiteral("cd '%1'").arg(folder), QStringLiteral("Enter")});
    // True once tmux reports the folder as the pane's current path within waitUntil's default
    // limit.
    return waitUntil([&] { return tmux.paneFormat(session, QStringLiteral("#{pane_current_path}")) == folder; });
}

// A folder whose name holds a line break followed by what looks like a listing line naming
// `victim`: a line-based reader that trusts line breaks sees a session "ot-forged" there.
QString forgingFolder(const TmuxFixture &tmux, const QString &victim)
{
    // The text after the line break starts with "ot-forged|" followed by `victim` without its
    // first character.
    return tmux.makeFolder(QStringLiteral("evil\not-forged|") + victim.mid(1));
}

QStringList sorted(QStringList list)
{
    // Sorted copies let two listings be compared regardless of the order tmux gives.
    list.sort();
    return list;
}

} // namespace

class TstFolderSessions : public QObject {
    Q_OBJECT
private slots:
    void parseSessions_data();
    void parseSessions();
    void looksBusy_data();
    void looksBusy();
    void wholeRecords_data();
    void wholeRecords();
    void sessionsOfAFolder();
    void migrationParse_data();
    void migrationParse();
    void migration_data();
    void migration();
    void migrationWithoutSessionsRunsOneScript();
};

void TstFolderSessions::parseSessions_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("fields"); // name, path, created, attached, activity, command; empty: skipped
    QTest::newRow("all fields") << "ot-a-1|/p/a|1700000000|2|1700000100|claude"
                                << QStringList{"ot-a-1", "/p/a", "1700000000", "2", "1700000100", "claude"};
    QTest::newRow("a path holding bars keeps them")
        << "ot-a|/p/x|y||z|1|0|2|bash" << QStringList{"ot-a", "/p/x|y||z", "1", "0", "2", "bash"};
    QTest::newRow("blanks around the line and the command are trimmed")
        << "  ot-a|/p/a|1|0|2| zsh \r" << QStringList{"ot-a", "/p/a", "1", "0", "2", "zsh"};
    QTest::newRow("times that are no number give the epoch, attached 0")
        << "ot-a|/p/a|x|many|?|sh" << QStringList{"ot-a", "/p/a", "0", "0", "0", "sh"};
    // A name without the "ot-" prefix is skipped.
    QTest::newRow("not a Kestrune session") << "work|/p/a|1|0|2|bash" << QStringList{};
    QTest::newRow("no bar") << "ot-a" << QStringList{};
    QTest::newRow("a session that ended between two calls") << "ot-a|" << QStringList{};
    // Six fields are needed; five leave no command, and the line is skipped.
    QTest::newRow("fewer than five fields") << "ot-a|/p/a|1|0|2" << QStringList{};
    QTest::newRow("an empty path") << "ot-a||1|0|2|bash" << QStringList{};
}

void TstFolderSessions::parseSessions()
{
    QFETCH(QString, line);
    QFETCH(QStringList, fields);
    // Between two good lines, so that a bad one is seen to be skipped and nothing else.
    const QString good = QStringLiteral("ot-z|/z|5|0|6|bash");
    // A good line on each side shows that a bad line is skipped without taking a neighbour with
    // it.
    const QList<FolderSession> parsed = ::parseSessions(good + u'\n' + line + u'\n' + good);
    QCOMPARE(parsed.size(), fields.isEmpty() ? 2 : 3);
    QCOMPARE(parsed.first().name, QStringLiteral("ot-z"));
    QCOMPARE(parsed.last().name, QStringLiteral("ot-z"));
    if (fields.isEmpty())
        return;
    const FolderSession &s = parsed.at(1);
    QCOMPARE(s.name, fields.at(0));
    QCOMPARE(s.path, fields.at(1));
    QCOMPARE(s.created, QDateTime::fromSecsSinceEpoch(fields.at(2).toLongLong()));
    // Times are read as local time, not UTC.
    QCOMPARE(s.created.timeSpec(), Qt::LocalTime);
    QCOMPARE(s.attached, fields.at(3).toInt());
    QCOMPARE(s.lastActivity, QDateTime::fromSecsSinceEpoch(fields.at(4).toLongLong()));
    QCOMPARE(s.command, fields.at(5));
}

void TstFolderSessions::looksBusy_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("busy");
    for (const char *shell : {"zsh", "-zsh", "bash", "-bash", "sh", "fish", "tmux"})
        QTest::addRow("%s is a shell", shell) << QString::fromLatin1(shell) << false;
    QTest::newRow("an agent") << "claude" << true;
    QTest::newRow("an editor") << "vim" << true;
    // A leading dash is accepted for zsh and bash only, so "-fish" counts as busy.
    QTest::newRow("a login dash only counts for zsh and bash") << "-fish" << true;
}

void TstFolderSessions::looksBusy()
{
    QFETCH(QString, command);
    QFETCH(bool, busy);
    FolderSession session;
    session.command = command;
    QCOMPARE(session.looksBusy(), busy);
}

void TstFolderSessions::wholeRecords_data()
{
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("records");
    const QString m = QStringLiteral("@mark@");
    QTest::newRow("one line per record") << m + "a|1\n" + m + "b|2\n" << "a|1\nb|2";
    QTest::newRow("without a final line break") << m + "a|1\n" + m + "b|2" << "a|1\nb|2";
    QTest::newRow("a record broken by a line break is left out")
        << m + "a|/x\not-forged|/y|1\n" + m + "b|2\n" << "b|2";
    // The empty line after "a|1" makes that record end in a line break, so it is dropped.
    QTest::newRow("a record ending in a line break is left out") << m + "a|1\n\n" + m + "b|2\n" << "b|2";
    QTest::newRow("the last record broken") << m + "a|1\n" + m + "b|/x\ny|2\n" << "a|1";
    // Text before the first marker is dropped.
    QTest::newRow("what the login shell prints first is ignored") << "Bienvenue\n" + m + "a|1\n" << "a|1";
    QTest::newRow("nothing") << "" << "";
}

void TstFolderSessions::wholeRecords()
{
    QFETCH(QString, output);
    QFETCH(QString, records);
    // Records come back without markers, joined by line breaks, with no final one.
    QCOMPARE(::wholeRecords(output, QStringLiteral("@mark@")), records);
}

// One listing on a real server: sessions by the folder their shell is in now, newest first.
void TstFolderSessions::sessionsOfAFolder()
{
    TmuxFixture tmux;
    QVERIFY(tmux.isValid());
    const QString demo = tmux.makeFolder(QStringLiteral("demo"));
    const QString sub = tmux.makeFolder(QStringLiteral("demo/sub"));
    const QString pipe = tmux.makeFolder(QStringLiteral("a|b"));
    // The name tmuxSessionForPath gives the demo folder, which the listing must report as its own.
    const QString canonical = tmuxSessionForPath(demo);

    QVERIFY(tmux.newSession(canonical, demo));
    QVERIFY(tmux.newSession(QStringLiteral("ot-moved"), demo));
    QVERIFY(moveShell(tmux, QStringLiteral("ot-moved"), sub));
    QVERIFY(tmux.newSession(QStringLiteral("ot-pipe"), pipe));
    // A foreign session without the "ot-" prefix, sitting in demo but not to be listed.
    QVERIFY(tmux.newSession(QStringLiteral("a b*"), demo));
    QVERIFY(tmux.newSession(QStringLiteral("ot-real"), forgingFolder(tmux, demo)));
    // The legacy session is the most recent; it lists after the canonical one by name.
    letTheSecondTurn(tmux, canonical);
    QVERIFY(tmux.newSession(QStringLiteral("ot-z-legacy"), demo));
    // The device must stay alive for the client to stay attached, giving attached 1 below.
    std::unique_ptr<PtyProcess> device = tmux.attachOutsideClient(QStringLiteral("ot-z-legacy"));
    QVERIFY(waitUntil([&] { return tmux.clients(QStringLiteral("ot-z-legacy")).size() == 1; }));
    // "=" asks tmux for an exact name match; exec makes sleep the pane's command, so the session
    // looks busy.
    tmux.tmux({"send-keys", "-t", "=ot-z-legacy:", "exec sleep 300", "Enter"});
    QVERIFY(waitUntil([&] { return tmux.paneFormat("ot-z-legacy", "#{pane_current_command}") == "sleep"; }));

    const QList<FolderSession> inDemo = QCoro::waitFor(sessionsForFolder(localRun(), demo));
    // Only the canonical and legacy sessions count: ot-moved's shell is now in sub, and the
    // foreign, pipe and forging sessions are elsewhere or skipped.
    QCOMPARE(inDemo.size(), 2);
    const FolderSession &legacy = inDemo.at(0);
    QCOMPARE(legacy.name, QStringLiteral("ot-z-legacy"));
    QCOMPARE(legacy.path, demo);
    QCOMPARE(legacy.attached, 1);
    QCOMPARE(legacy.command, QStringLiteral("sleep"));
    QVERIFY(legacy.looksBusy());
    QCOMPARE(legacy.created.toSecsSinceEpoch(),
             tmux.paneFormat("ot-z-legacy", "#{session_created}").toLongLong());
    const FolderSession &first = inDemo.at(1);
    QCOMPARE(first.name, canonical);
    QCOMPARE(first.attached, 0);
    QVERIFY(!first.looksBusy());
    // letTheSecondTurn put the legacy session at least a second later, which is why it lists
    // first.
    QVERIFY(first.lastActivity < legacy.lastActivity);

    QList<FolderSession> inSub = QCoro::waitFor(sessionsForFolder(localRun(), sub));
    QCOMPARE(inSub.size(), 1);
    QCOMPARE(inSub.first().name, QStringLiteral("ot-moved"));
    const QList<FolderSession> inPipe = QCoro::waitFor(sessionsForFolder(localRun(), pipe));
    QCOMPARE(inPipe.size(), 1);
    // The bar stays inside the path instead of splitting it.
    QCOMPARE(inPipe.first().path, pipe);
    // The session in the folder with a line break is not read, and nothing is forged from it.
    QVERIFY(QCoro::waitFor(sessionsForFolder(localRun(), forgingFolder(tmux, demo))).isEmpty());
}

void TstFolderSessions::migrationParse_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("fields"); // name, path, attached, activity; empty: skipped
    QTest::newRow("all fields") << "ot-a|/p/a|1|1700000000" << QStringList{"ot-a", "/p/a", "1", "1700000000"};
    // Four fields counted from the end: name ot-a, path "/p/x|y", attached 0, activity 5.
    QTest::newRow("a path holding bars") << "ot-a|/p/x|y|0|5" << QStringList{"ot-a", "/p/x|y", "0", "5"};
    QTest::newRow("numbers that are no number give 0") << "ot-a|/p/a|x|y" << QStringList{"ot-a", "/p/a", "0", "0"};
    QTest::newRow("not a Kestrune session") << "main|/p/a|0|5" << QStringList{};
    // Three fields only, one short of the four needed, so the line is skipped.
    QTest::newRow("two bars only") << "ot-a|0|5" << QStringList{};
    QTest::newRow("an empty path") << "ot-a||0|5" << QStringList{};
}

void TstFolderSessions::migrationParse()
{
    QFETCH(QString, line);
    QFETCH(QStringList, fields);
    // A good record comes first, so a bad line is seen to add nothing while the good one stays.
    const QList<tmux_migrate::LiveSession> parsed = tmux_migrate::_parse(QStringLiteral("ot-z|/z|0|1\n") + line);
    QCOMPARE(parsed.size(), fields.isEmpty() ? 1 : 2);
    if (fields.isEmpty())
        return;
    QCOMPARE(parsed.last().name, fields.at(0));
    QCOMPARE(parsed.last().path, fields.at(1));
    QCOMPARE(parsed.last().attached, fields.at(2).toInt());
    // Activity is compared as a plain number of seconds, not a date.
    QCOMPARE(parsed.last().activity, fields.at(3).toLongLong());
}

// Each row makes sessions "name@folder" in order (folders under the projects folder; "name@a>b"
// is made in a and its shell then moves to b), each one second more recent than the one before;
// "{folder}" stands for the folder's canonical name. A foreign session "a b*" stands beside them.
void TstFolderSessions::migration_data()
{
    QTest::addColumn<QStringList>("made");
    QTest::addColumn<QString>("attached"); // the session a device is attached to
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<QStringList>("orphans");
    QTest::addColumn<int>("renamed");

    QTest::newRow("a legacy session takes its folder's name")
        << QStringList{"ot-demo@demo"} << "" << QStringList{"{demo}"} << QStringList{} << 1;
    QTest::newRow("two in one folder: the attached one wins over the more recent")
        << QStringList{"ot-demo-old@demo", "ot-demo@demo"} << "ot-demo-old"
        << QStringList{"{demo}", "ot-demo"} << QStringList{"ot-demo"} << 1;
    QTest::newRow("two detached: the more recent wins over the first listed")
        << QStringList{"ot-demo-a@demo", "ot-demo-b@demo"} << ""
        << QStringList{"{demo}", "ot-demo-a"} << QStringList{"ot-demo-a"} << 1;
    QTest::newRow("the canonical one runs: the legacy one is an orphan, nothing renamed")
        << QStringList{"{demo}@demo", "ot-demo@demo"} << "" << QStringList{"{demo}", "ot-demo"}
        << QStringList{"ot-demo"} << 0;
    QTest::newRow("an additional session is left alone")
        << QStringList{"{demo}-2@demo"} << "" << QStringList{"{demo}-2"} << QStringList{} << 0;
    QTest::newRow("upper-case hex digits are legacy")
        << QStringList{"ot-demo-D44245D5185EB0F1@demo"} << "" << QStringList{"{demo}"} << QStringList{} << 1;
    QTest::newRow("a shell moved to a sub-folder takes the sub-folder's name")
        << QStringList{"ot-demo@demo>demo/sub"} << "" << QStringList{"{demo/sub}"} << QStringList{} << 1;
    QTest::newRow("a folder holding a bar")
        << QStringList{"ot-pipe@a|b"} << "" << QStringList{"{a|b}"} << QStringList{} << 1;
    QTest::newRow("a folder whose name tmux would expand")
        << QStringList{"ot-hash@C#{x}"} << "" << QStringList{"{C#{x}}"} << QStringList{} << 1;
    QTest::newRow("a name with a space and a star")
        << QStringList{"ot-x y*@demo"} << "" << QStringList{"{demo}"} << QStringList{} << 1;
    QTest::newRow("a folder with a line break is skipped and forges nothing")
        << QStringList{"ot-real@!forging"} << "" << QStringList{"ot-real"} << QStringList{} << 0;
}

void TstFolderSessions::migration()
{
    QFETCH(QStringList, made);
    QFETCH(QString, attached);
    QFETCH(QStringList, after);
    QFETCH(QStringList, orphans);
    QFETCH(int, renamed);

    TmuxFixture tmux;
    QVERIFY(tmux.isValid());
    const QString demo = tmux.makeFolder(QStringLiteral("demo"));
    auto folderOf = [&](const QString &spec) {
        // "!forging" is the one spec not made as a plain folder under the projects folder.
        return spec == QLatin1String("!forging") ? forgingFolder(tmux, demo) : tmux.makeFolder(spec);
    };
    auto expand = [&](QString name) {
        if (name.startsWith(u'{')) {
            const qsizetype close = name.lastIndexOf(u'}');
            // Traced: "{demo/sub}" gives close at the end, so mid yields "demo/sub" and the name
            // is that folder's canonical one; "{demo}-2" gives demo's canonical name plus "-2".
            name = tmuxSessionForPath(folderOf(name.mid(1, close - 1))) + name.mid(close + 1);
        }
        return name;
    };

    // Made first so the first spec has a previous session to wait on.
    QVERIFY(tmux.newSession(QStringLiteral("a b*"), demo));
    std::unique_ptr<PtyProcess> device;
    QStringList pids;
    QString previous = QStringLiteral("a b*");
    for (const QString &spec : made) {
        const QString name = expand(spec.section(u'@', 0, 0));
        // section(u'@', 1) keeps everything after the first "@", so a folder named "a|b" or
        // "C#{x}" passes whole.
        const QString where = spec.section(u'@', 1);
        letTheSecondTurn(tmux, previous);
        QVERIFY(tmux.newSession(name, folderOf(where.section(u'>', 0, 0))));
        if (where.contains(u'>'))
            QVERIFY(moveShell(tmux, name, folderOf(where.section(u'>', 1))));
        if (name == attached) {
            device = tmux.attachOutsideClient(name);
            QVERIFY(waitUntil([&] { return tmux.clients(name).size() == 1; }));
        }
        // Pane pids taken before migrating, to show afterwards that the same shells survive.
        pids << tmux.paneFormat(name, QStringLiteral("#{pane_pid}"));
        previous = name;
    }

    const TmuxMigrationResult result = QCoro::waitFor(migrateTmuxSessions(localRun()));
    QCOMPARE(result.renameCount, renamed);
    QCOMPARE(result.orphans, orphans);
    QStringList expected{QStringLiteral("a b*")};
    for (const QString &name : after)
        expected << tmuxStoredName(expand(name));
    QCOMPARE(sorted(tmux.sessions()), sorted(expected));
    // Renamed, not replaced: the same shells still run in the sessions.
    QStringList pidsAfter;
    for (const QString &name : tmux.sessions())
        if (name != QLatin1String("a b*"))
            pidsAfter << tmux.paneFormat(tmuxGivenName(name), QStringLiteral("#{pane_pid}"));
    // Equal pid sets mean the sessions were renamed, not closed and made again.
    QCOMPARE(sorted(pidsAfter), sorted(pids));
}

// No session at all: the listing is the only script, and the answer is empty.
void TstFolderSessions::migrationWithoutSessionsRunsOneScript()
{
    TmuxFixture tmux;
    QVERIFY(tmux.isValid());
    QStringList scripts;
    // Runs each script for real while recording it, so the number of scripts can be checked.
    ShellRun recording = [&scripts](QString script) {
        scripts << script;
        return runLocally(std::move(script));
    };
    const TmuxMigrationResult result = QCoro::waitFor(migrateTmuxSessions(recording));
    QCOMPARE(result.renameCount, 0);
    QVERIFY(result.orphans.isEmpty());
    QCOMPARE(scripts.size(), 1);
    // The one script run is the session listing.
    QVERIFY(scripts.first().startsWith(QStringLiteral("tmux list-sessions -F ")));
}

QTEST_GUILESS_MAIN(TstFolderSessions)
#include "tst_folder_sessions.moc"
