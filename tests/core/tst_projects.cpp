// Project discovery on real folder trees, the remote listing command run by a real shell, and the
// AppState operations that keep each connection's lists, favourites, hidden names and expansions.

#include "workspace/app_state.h"
#include "await_task.h"
#include "recording_runner.h"
#include "util/shell_quote.h"
#include "services/projects.h"
#include "services/settings.h"
#include "services/ssh_connection.h"
#include "services/tmux_session.h"
#include "sshd_fixture.h"
#include "workspace_fixture.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <unistd.h>

namespace {

// Each relative path is created with all its parents. A failing QVERIFY records the failure and
// returns from this helper only.
void makeDirs(const QString &root, const QStringList &relative)
{
    for (const QString &r : relative)
        QVERIFY(QDir().mkpath(root + u'/' + r));
}

void touch(const QString &path)
{
    // Opening for writing creates the file empty; it is closed when f goes out of scope.
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
}

QStringList namesOf(const QList<Project> &projects)
{
    // Keeps the list order, so comparisons check the sort order as well as the names.
    QStringList names;
    for (const Project &p : projects)
        names.append(p.name);
    return names;
}

// Runs `command` in a real POSIX shell, as the server's login shell would.
QString runInShell(const QString &command, int *exitCode)
{
    QProcess sh;
    sh.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command});
    // Waits with QProcess's default timeout; exitCode must point at writable storage.
    sh.waitForFinished();
    *exitCode = sh.exitCode();
    return QString::fromUtf8(sh.readAllStandardOutput());
}

// A connection to the fixture's server, flagged connected with the account's home, as the login
// leaves it.
std::shared_ptr<SshConnection> connectTo(const SshdFixture &sshd, const QString &projectsRoot, QString *home)
{
    // The last field is the projects root; the probe connection is given an empty one.
    SshProfile profile{SshProfile::newId(), "srv", "127.0.0.1", sshd.port(), sshd.keyUser(), projectsRoot};
    auto connection = std::make_shared<SshConnection>(profile);
    // The account's HOME is then read over this connection, returned through home and passed to
    // markConnected, so the connection holds the home that a login would record.
    connection->prepareControlPath();
    *home = awaitTask(connection->runCommand(QStringLiteral("echo \"$HOME\""))).trimmed();
    connection->markConnected(*home);
    return connection;
}

QString mkdirCommand(const QString &base, const QStringList &relative)
{
    // Every path is shell-quoted before it is appended, so names with quotes, dollar signs or
    // backticks are created literally by a single mkdir -p.
    QString command = QStringLiteral("mkdir -p");
    for (const QString &r : relative)
        command += u' ' + shellQuote(base + u'/' + r);
    return command;
}

} // namespace

class TestProjects : public QObject {
    Q_OBJECT

    QTemporaryDir _tmp;
    // Whatever a slot stores in answer is returned by every local shell run that goes through this
    // recorder.
    RecordingRunner _shell; // the model's local shells: the listings of live tmux sessions
    // Rebuilt in init for each slot, so every test starts with fresh Settings and AppState.
    std::unique_ptr<WorkspaceFixture> _w;
    // Both pointers point into _w and are valid only between init and cleanup.
    Settings *_settings = nullptr;
    AppState *_state = nullptr;

    QString root(const QString &name) const { return _tmp.path() + u'/' + name; }

private slots:
    void initTestCase()
    {
        // Refreshes start Git and tmux probes in the login shell; a plain one keeps them short
        // whatever the machine's own login profile does.
        qputenv("SHELL", "/bin/sh");
    }

    void init()
    {
        QVERIFY(_tmp.isValid());
        // Started, not crashed, exit 0 and empty output: by default no tmux session is listed as
        // live.
        _shell.answer = ProcessResult{true, false, 0, {}, {}, {}};
        _w = std::make_unique<WorkspaceFixture>(WorkspaceFixture::Tabs::Fake, &_shell);
        _settings = &_w->settings();
        _state = &_w->state();
    }

    void cleanup()
    {
        // The fixture goes first; then the temporary folder is emptied and recreated, so root()
        // names are free for the next slot.
        _w.reset();
        QDir(_tmp.path()).removeRecursively();
        QDir().mkpath(_tmp.path());
    }

    void discoverInFindsNothing_data()
    {
        QTest::addColumn<QStringList>("dirs");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<bool>("create");
        // The root is never created: discoverIn returns an empty list instead of throwing, unlike
        // with the unreadable root below.
        QTest::newRow("missing root") << QStringList{} << QStringList{} << false;
        QTest::newRow("empty root") << QStringList{} << QStringList{} << true;
        // Plain files and folders whose names start with a dot are not projects.
        QTest::newRow("files and dot folders")
            << QStringList{".git", ".cache/x"} << QStringList{"README.md", ".env"} << true;
    }
    void discoverInFindsNothing()
    {
        QFETCH(QStringList, dirs);
        QFETCH(QStringList, files);
        QFETCH(bool, create);
        const QString r = root(QStringLiteral("r"));
        if (create)
            QVERIFY(QDir().mkpath(r));
        makeDirs(r, dirs);
        for (const QString &f : files)
            touch(r + u'/' + f);
        QCOMPARE(Projects::discoverIn(r).size(), 0);
    }

    void discoverInFollowsLinksToFolders()
    {
        const QString r = root(QStringLiteral("r"));
        makeDirs(r, {"real"});
        makeDirs(_tmp.path(), {"elsewhere"});
        // A link to an existing folder counts as a project, but the link whose target is missing
        // does not.
        QVERIFY(QFile::link(_tmp.path() + QStringLiteral("/elsewhere"), r + QStringLiteral("/linked")));
        QVERIFY(QFile::link(_tmp.path() + QStringLiteral("/gone"), r + QStringLiteral("/broken")));
        QList<Project> found = Projects::discoverIn(r);
        // The order discoverIn returns is not fixed here, so the list is sorted before it is
        // compared.
        Projects::sortByName(found);
        QCOMPARE(namesOf(found), (QStringList{"linked", "real"}));
        QCOMPARE(found[1].path, r + QStringLiteral("/real"));
        // The tmux name is derived from the full path through tmuxSessionForPath.
        QCOMPARE(found[1].tmux, tmuxSessionForPath(r + QStringLiteral("/real")));
    }

    void unreadableRootFailsTheDiscovery()
    {
        // Root ignores permission bits, so the listing would not fail.
        if (geteuid() == 0)
            QSKIP("permissions do not stop root");
        const QString r = root(QStringLiteral("locked"));
        makeDirs(r, {"a"});
        // Write-only permission removes read and search, so listing the root throws ListingError;
        // full owner permissions are then restored so that cleanup can delete the folder.
        QFile::setPermissions(r, QFileDevice::WriteOwner);
        QVERIFY_THROWS_EXCEPTION(ListingError, Projects::discoverIn(r));
        QFile::setPermissions(r, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    void discoverSortsIgnoringCaseAndKeepsDuplicates()
    {
        makeDirs(root("one"), {"beta", "Alpha", "gamma"});
        makeDirs(root("two"), {"beta"});
        // The missing root in the middle is skipped. Same-named folders from two roots both stay,
        // sorted ignoring case: Alpha, beta, beta, gamma.
        const QList<Project> all = Projects::discover({root("one"), root("missing"), root("two")});
        QCOMPARE(namesOf(all), (QStringList{"Alpha", "beta", "beta", "gamma"}));
        QVERIFY(all[1].path != all[2].path);
    }

    void subprojectsAreSortedFoldersOnly()
    {
        makeDirs(root("r"), {"p/zed", "p/Mid", "p/.hidden", "p/apple"});
        touch(root("r") + QStringLiteral("/p/file.txt"));
        const Project p{"p", root("r") + QStringLiteral("/p"), {}};
        // Only folders count, dot folders excluded, sorted ignoring case: apple, Mid, zed.
        QCOMPARE(namesOf(Projects::subprojects(p)), (QStringList{"apple", "Mid", "zed"}));
        QCOMPARE(Projects::subprojects(p)[0].path, p.path + QStringLiteral("/apple"));
    }

    void dirNamesParsesAListing_data()
    {
        QTest::addColumn<QString>("listing");
        QTest::addColumn<QStringList>("names");
        // Each line is trimmed, empty lines are dropped and one trailing slash is removed: "b/",
        // "", "  A/  ", "c" gives A, b, c.
        QTest::newRow("blanks and slashes") << "b/\n\n  A/  \nc" << QStringList{"A", "b", "c"};
        QTest::newRow("empty") << "" << QStringList{};
        // Only one slash is removed, so "x//" becomes "x/".
        QTest::newRow("one slash removed") << "x//\n" << QStringList{"x/"};
        // Unlike discover, dirNames sorts by plain code point, so capitals come first: B, Z, a.
        QTest::newRow("capitals first") << "a/\nZ/\nB/\n" << QStringList{"B", "Z", "a"};
    }
    void dirNamesParsesAListing()
    {
        QFETCH(QString, listing);
        QFETCH(QStringList, names);
        QCOMPARE(Projects::dirNames(listing), names);
    }

    void listingCommandInARealShell_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QStringList>("subdirs");
        QTest::addColumn<QStringList>("expected");
        // Quotes, dollar signs, backticks, a leading dash and a space check that listingCommand
        // quotes its folder and that the names come back literally, never expanded or taken as
        // options.
        const QStringList odd{"it's", "say \"hi\"", "$HOME", "back`tick`", "-rf", "sp ace"};
        QTest::newRow("odd names") << "plain" << odd << QStringList{"$HOME", "-rf", "back`tick`", "it's", "say \"hi\"", "sp ace"};
        QTest::newRow("odd folder") << "it's \"$x\" `y`" << QStringList{"a"} << QStringList{"a"};
        QTest::newRow("empty folder") << "empty" << QStringList{} << QStringList{};
        // An empty folder column stands for a path that does not exist; the command must still
        // exit 0 and list nothing.
        QTest::newRow("missing folder") << "" << QStringList{} << QStringList{};
    }
    void listingCommandInARealShell()
    {
        QFETCH(QString, folder);
        QFETCH(QStringList, subdirs);
        QFETCH(QStringList, expected);
        const QString dir = folder.isEmpty() ? root("does-not-exist") : root(folder);
        if (!folder.isEmpty())
            QVERIFY(QDir().mkpath(dir));
        makeDirs(dir, subdirs);
        if (!folder.isEmpty()) {
            // Every existing folder also gets a plain file and a dot folder, and neither may show
            // up in the listing.
            touch(dir + QStringLiteral("/file"));
            makeDirs(dir, {".dot"});
        }
        int exitCode = -1;
        const QString out = runInShell(Projects::listingCommand(dir), &exitCode);
        QCOMPARE(exitCode, 0);
        QCOMPARE(Projects::dirNames(out), expected);
    }

    void sortedVisibleAndHiddenViews()
    {
        ProjectList list;
        QList<Project> found;
        for (const QString &n : QStringList{"beta", "Alpha", "gamma"})
            found.append(Project{n, "/r/" + n, {}});
        list.replace(found, {}, {});
        QCOMPARE(namesOf(list.projectsSorted()), (QStringList{"Alpha", "beta", "gamma"}));
        list.toggleFavorite("gamma");
        // Favourites come first, then the rest in name order: gamma, Alpha, beta.
        QCOMPARE(namesOf(list.visibleProjects()), (QStringList{"gamma", "Alpha", "beta"}));
        list.setHidden("Alpha", true);
        // A hidden name leaves the visible view and appears in hiddenProjects, which is also
        // sorted by name.
        QCOMPARE(namesOf(list.visibleProjects()), (QStringList{"gamma", "beta"}));
        QCOMPARE(namesOf(list.hiddenProjects()), (QStringList{"Alpha"}));
        list.setHidden("gamma", true);
        QCOMPARE(namesOf(list.hiddenProjects()), (QStringList{"Alpha", "gamma"}));
    }

    void refreshReadsRootsAndPrefsAndNotifies()
    {
        makeDirs(root("one"), {"beta", "Alpha"});
        makeDirs(root("two"), {"beta"});
        _settings->setProjectsRoot(root("one"));
        _settings->addProjectsRoot(root("two"));
        // Favourites are stored under the "local" key before the refresh, which reads them into
        // the view.
        _settings->saveFavorites("local", {"beta"});
        QSignalSpy changed(_state, &AppState::changed);
        QCoro::waitFor(_state->refreshProjects());
        const ConnectionViewPtr view = _state->localView();
        // all() keeps both "beta" entries. The favourite is a name, so both of them lead the
        // visible view.
        QCOMPARE(namesOf(view->projects().all()), (QStringList{"Alpha", "beta", "beta"}));
        QCOMPARE(view->projects().favorites(), QStringList{"beta"});
        QCOMPARE(namesOf(view->projects().visibleProjects()), (QStringList{"beta", "beta", "Alpha"}));
        // Only at least one changed signal is required; the exact count is not fixed.
        QVERIFY(changed.count() >= 1);
    }

    void favouriteAndHiddenAreByNameAndStored()
    {
        makeDirs(root("one"), {"same", "other"});
        makeDirs(root("two"), {"same"});
        _settings->setProjectsRoot(root("one"));
        _settings->addProjectsRoot(root("two"));
        QCoro::waitFor(_state->refreshProjects());
        const ConnectionViewPtr view = _state->localView();
        // Sorted ignoring case, the list is other, same, same, so index 1 is one of the two "same"
        // entries.
        const Project same = view->projects().all()[1];
        QSignalSpy changed(_state, &AppState::changed);
        QCoro::waitFor(_state->toggleFavorite(view, "same"));
        // Hiding applies by name: hiding this one entry also hides its namesake from the other
        // root.
        QCoro::waitFor(_state->setHidden(view, same, true));
        // Each operation emits changed exactly once.
        QCOMPARE(changed.count(), 2);
        QCOMPARE(namesOf(view->projects().hiddenProjects()), (QStringList{"same", "same"}));
        QCOMPARE(namesOf(view->projects().visibleProjects()), (QStringList{"other"}));
        QCOMPARE(_settings->favoritesFor("local"), QStringList{"same"});
        QCOMPARE(_settings->hiddenFor("local"), QStringList{"same"});

        // A second toggle removes the favourite, and setHidden(false) clears the hidden name from
        // Settings as well.
        QCoro::waitFor(_state->toggleFavorite(view, "same"));
        QCoro::waitFor(_state->setHidden(view, same, false));
        QVERIFY(_settings->favoritesFor("local").isEmpty());
        QVERIFY(_settings->hiddenFor("local").isEmpty());
    }

    void failedRefreshKeepsThePreviousList()
    {
        if (geteuid() == 0)
            QSKIP("permissions do not stop root");
        makeDirs(root("r"), {"a", "b"});
        _settings->setProjectsRoot(root("r"));
        QCoro::waitFor(_state->refreshProjects());
        QCOMPARE(_state->localView()->projects().all().size(), 2);
        // Write-only permission makes the root unreadable; the failed refresh must keep the
        // earlier two projects and emit nothing.
        QFile::setPermissions(root("r"), QFileDevice::WriteOwner);
        QSignalSpy changed(_state, &AppState::changed);
        QCoro::waitFor(_state->refreshProjects());
        // Permissions are restored before the checks so that cleanup can still remove the folder.
        QFile::setPermissions(root("r"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QCOMPARE(_state->localView()->projects().all().size(), 2);
        QCOMPARE(changed.count(), 0);
    }

    void expandLoadsOnceAndRefreshCollapses()
    {
        makeDirs(root("r"), {"p/b", "p/A"});
        _settings->setProjectsRoot(root("r"));
        QCoro::waitFor(_state->refreshProjects());
        const ConnectionViewPtr view = _state->localView();
        const Project p = view->projects().all()[0];
        // subprojectsOf returns an empty optional until an expansion has loaded the list.
        QVERIFY(!_state->subprojectsOf(view, p));

        QCoro::waitFor(_state->toggleExpand(view, p));
        QVERIFY(_state->isExpanded(view, p));
        // Sub-folders are sorted ignoring case: A, b.
        QCOMPARE(namesOf(_state->subprojectsOf(view, p).value()), (QStringList{"A", "b"}));

        // The list loaded once is shown again without a new listing.
        makeDirs(root("r"), {"p/c"});
        // Collapsing keeps the loaded list; expanding again shows the same two entries although
        // "c" now exists.
        QCoro::waitFor(_state->toggleExpand(view, p));
        QVERIFY(!_state->isExpanded(view, p));
        QVERIFY(_state->subprojectsOf(view, p));
        QCoro::waitFor(_state->toggleExpand(view, p));
        QCOMPARE(_state->subprojectsOf(view, p)->size(), 2);

        // A refresh collapses every project and drops the lists loaded so far.
        QCoro::waitFor(_state->refreshProjects());
        QVERIFY(!_state->isExpanded(view, p));
        QVERIFY(!_state->subprojectsOf(view, p));
    }

    void expandOfAnUnreadableProjectStaysLoading()
    {
        if (geteuid() == 0)
            QSKIP("permissions do not stop root");
        makeDirs(root("r"), {"p/sub"});
        _settings->setProjectsRoot(root("r"));
        QCoro::waitFor(_state->refreshProjects());
        const ConnectionViewPtr view = _state->localView();
        const Project p = view->projects().all()[0];
        // Making the project folder unreadable leaves it expanded with no list, the state the test
        // name calls loading.
        QFile::setPermissions(p.path, QFileDevice::WriteOwner);
        QCoro::waitFor(_state->toggleExpand(view, p));
        QVERIFY(_state->isExpanded(view, p));
        QVERIFY(!_state->subprojectsOf(view, p));
        QFile::setPermissions(p.path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // With permissions restored, collapsing and expanding again retries the load, which now
        // lists "sub".
        QCoro::waitFor(_state->toggleExpand(view, p));
        QCoro::waitFor(_state->toggleExpand(view, p));
        QCOMPARE(namesOf(_state->subprojectsOf(view, p).value()), QStringList{"sub"});
    }

    void sectionAndHiddenGroupToggles()
    {
        const ConnectionViewPtr view = _state->localView();
        QSignalSpy changed(_state, &AppState::changed);
        // Defaults: the section is expanded and the hidden group is closed; each toggle emits
        // changed once.
        QVERIFY(view->sectionExpanded());
        QVERIFY(!view->showHidden());
        _state->toggleSection(view);
        _state->toggleHiddenGroup(view);
        QVERIFY(!view->sectionExpanded());
        QVERIFY(view->showHidden());
        QCOMPARE(changed.count(), 2);
    }

    void remoteDiscoveryOnARealServer_data()
    {
        QTest::addColumn<QString>("typedRoot"); // %1: a unique folder name
        QTest::addColumn<QString>("prefix");   // %1 as above, %2: the home
        // "~/%1" resolves to the home plus the folder, and project paths are the resolved root
        // plus a slash plus the name.
        QTest::newRow("tilde slash") << "~/%1" << "%2/%1/";
        // A trailing slash in the typed root is kept, so paths contain a double slash, as in
        // home/folder//name.
        QTest::newRow("trailing slash") << "~/%1/" << "%2/%1//";
        QTest::newRow("absolute") << "%2/%1" << "%2/%1/";
    }
    void remoteDiscoveryOnARealServer()
    {
        QFETCH(QString, typedRoot);
        QFETCH(QString, prefix);
        SshdFixture sshd;
        // The test is skipped, with the fixture's error, when no sshd can be started.
        if (!sshd.start())
            QSKIP(qPrintable("sshd unavailable: " + sshd.error()));
        // The data tag with spaces turned into dashes gives each row its own folder on the server.
        const QString folder = QStringLiteral("kestrune-projets-%1").arg(QTest::currentDataTag()).replace(u' ', u'-');
        QString home;
        // probe has no projects root; it reads the home and later deletes the folder without going
        // through the connection under test.
        auto probe = connectTo(sshd, {}, &home);
        auto connection = connectTo(sshd, typedRoot.arg(folder, home), &home);
        const QString root = home + u'/' + folder;
        const QStringList odd{"it's", "say \"hi\"", "$HOME", "back`tick`"};
        // A single command creates the projects, including odd names, a dot folder and a plain
        // file, then a "sub" folder inside "it's" and "$HOME"; "$n" is double-quoted so those
        // names are used literally.
        awaitTask(connection->runCommand(
            mkdirCommand(root, QStringList{"b", "A", ".dot", "deep/one", "deep/Two"} + odd)
            + QStringLiteral(" && touch ") + shellQuote(root + QStringLiteral("/file"))
            + QStringLiteral(" && for n in it\\'s '$HOME'; do mkdir -p ") + shellQuote(root) + QStringLiteral("/\"$n\"/sub; done")));

        const ConnectionViewPtr view = ConnectionView::remote(connection);
        // addConnection returns true when the view is added.
        QVERIFY(_state->addConnection(view));
        // Favourites are saved under the view's id before the refresh reads them.
        _settings->saveFavorites(view->id(), {"b"});
        QSignalSpy changed(_state, &AppState::changed);
        awaitTask(_state->refreshConnection(view));
        // A successful remote refresh emits changed exactly once.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(view->projects().favorites(), QStringList{"b"});
        // The dot folder and the file are left out; the order is by code point: $HOME, A, b,
        // back`tick`, deep, it's, say "hi".
        QCOMPARE(namesOf(view->projects().all()), (QStringList{"$HOME", "A", "b", "back`tick`", "deep", "it's", "say \"hi\""}));
        const QList<Project> found = view->projects().all();
        for (const Project &p : found) {
            // Every path is the prefix built from the typed root plus the name, and its tmux name
            // is derived from that path.
            QCOMPARE(p.path, prefix.arg(folder, home) + p.name);
            QCOMPARE(p.tmux, tmuxSessionForPath(p.path));
        }

        // Expanding: sub-folders listed on the server, odd names included, never run as text.
        for (const QString &name : {QStringLiteral("deep"), QStringLiteral("it's"), QStringLiteral("$HOME"), QStringLiteral("A")}) {
            const Project p = *std::find_if(found.begin(), found.end(),
                                            [&](const Project &x) { return x.name == name; });
            awaitTask(_state->toggleExpand(view, p));
            // "deep" lists Two before one by code point, "A" has no sub-folders, and the others
            // each hold "sub".
            const QStringList expected = name == "deep" ? QStringList{"Two", "one"}
                                       : name == "A"    ? QStringList{}
                                                        : QStringList{"sub"};
            QCOMPARE(namesOf(_state->subprojectsOf(view, p).value()), expected);
        }
        // The folder is deleted over the probe connection, so the next refresh of the view finds
        // its root missing.
        awaitTask(probe->runCommand(QStringLiteral("rm -rf ") + shellQuote(root)));
        // A root that no longer exists lists as empty, not as a failure.
        awaitTask(_state->refreshConnection(view));
        QVERIFY(view->projects().all().isEmpty());
        // The refresh also collapses every project that was expanded above.
        for (const Project &p : found)
            QVERIFY(!_state->isExpanded(view, p));
        awaitTask(connection->disconnect());
        awaitTask(probe->disconnect());
    }

    void remoteConnectionNotConnected()
    {
        // Port 1 and no connection made: nothing can run on a server.
        SshProfile profile{SshProfile::newId(), "srv", "127.0.0.1", 1, "nobody", "~/projets"};
        const ConnectionViewPtr view = ConnectionView::remote(std::make_shared<SshConnection>(profile));
        const Project p{"p", "/srv/p", "ot-p"};
        view->projects().replace({p}, {}, {}); // what an earlier discovery found
        QSignalSpy changed(_state, &AppState::changed);
        // On a connection that is not connected, a refresh keeps the earlier list and emits
        // nothing.
        awaitTask(_state->refreshConnection(view));
        QCOMPARE(changed.count(), 0);
        QCOMPARE(view->projects().all(), QList<Project>{p});
        awaitTask(_state->toggleExpand(view, p));
        // Expanding there gives a loaded empty list, not an absent one.
        QCOMPARE(_state->subprojectsOf(view, p), std::optional<QList<Project>>(QList<Project>{}));
    }

    void openAndActiveTests_data()
    {
        QTest::addColumn<QStringList>("live");
        QTest::addColumn<QStringList>("tabs");
        QTest::addColumn<int>("active");
        QTest::addColumn<bool>("open");
        QTest::addColumn<bool>("isActive");
        // live lists sessions reported by the fake shell, tabs are opened with openProject, and
        // active is the index of the tab that gets selected.
        QTest::newRow("nothing") << QStringList{} << QStringList{} << 0 << false << false;
        QTest::newRow("live session") << QStringList{"ot-p"} << QStringList{} << 0 << true << false;
        QTest::newRow("open tab, other active") << QStringList{} << QStringList{"ot-q", "ot-p"} << 0 << true << false;
        QTest::newRow("active tab") << QStringList{} << QStringList{"ot-q", "ot-p"} << 1 << true << true;
        // "ot-p-2" is not "ot-p": open state is matched on the whole tmux name.
        QTest::newRow("another session of the folder") << QStringList{} << QStringList{"ot-p-2"} << 0 << false << false;
    }
    void openAndActiveTests()
    {
        QFETCH(QStringList, live);
        QFETCH(QStringList, tabs);
        QFETCH(int, active);
        QFETCH(bool, open);
        QFETCH(bool, isActive);
        const ConnectionViewPtr view = _state->localView();
        QByteArray listing;
        for (const QString &name : live)
            listing += name.toUtf8() + ": 1 windows\n";
        _shell.answer.standardOutput = listing;
        QCoro::waitFor(_state->refreshLiveSessions());
        for (const QString &t : tabs) {
            // Only the tmux name matters here; name and path are filler.
            Project tab{"x", "/x/" + t, t};
            QCoro::waitFor(_state->openProject(view, std::move(tab)));
        }
        // With tabs ot-q and ot-p opened in that order, index 1 selects the ot-p tab.
        _state->selectTab(active);
        const Project p{"p", "/r/p", "ot-p"};
        QCOMPARE(_state->isProjectOpen(view, p), open);
        QCOMPARE(_state->isProjectActive(view, p), isActive);
        // The same tmux name on another connection is another tab: nothing open or active there.
        const ConnectionViewPtr remote = _w->addServer("srv", "~");
        QCOMPARE(_state->isProjectActive(remote, p), false);
        QCOMPARE(_state->isProjectOpen(remote, p), false);
        // ...and a tab of that server makes the project open and active only there.
        QCoro::waitFor(_state->openProject(remote, p));
        QCOMPARE(_state->isProjectActive(remote, p), true);
        QCOMPARE(_state->isProjectOpen(remote, p), true);
        // Opening the tab on the server makes it active there; the local view stays open or closed
        // as it was before.
        QCOMPARE(_state->isProjectActive(view, p), false);
        QCOMPARE(_state->isProjectOpen(view, p), open);
    }
};

QTEST_GUILESS_MAIN(TestProjects)
#include "tst_projects.moc"
