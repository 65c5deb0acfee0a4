// The sidebar on the offscreen platform, drawn from a real AppState over real folders: what each
// section shows, the menus at the pointer, and the folder picker.

#include "workspace/app_state.h"
#include "menu_helpers.h"
#include "workspace_fixture.h"
#include "services/settings.h"
#include "services/ssh_connection.h"
#include "widgets/sidebar.h"
#include "widgets/sidebar_list.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QMenu>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

namespace {

// A Git repository on "main" with one commit; `dirty` leaves a file uncommitted.
void makeRepository(const QString &path, bool dirty)
{
    // A failed mkpath or a non-zero git exit fails the current test here.
    QVERIFY(QDir().mkpath(path));
    QProcess git;
    git.setWorkingDirectory(path);
    // The commands are chained with && in one shell, so any failing step gives a non-zero exit.
    // The identity is passed with -c so no global Git setup is needed, and --allow-empty lets the
    // commit exist with no files.
    git.start(QStringLiteral("sh"), {QStringLiteral("-c"),
              QStringLiteral("git init -q -b main && git -c user.name=t -c user.email=t@t commit -q --allow-empty -m x")
                  + (dirty ? QStringLiteral(" && touch new") : QString())});
    QVERIFY(git.waitForFinished() && git.exitCode() == 0);
}

// The row kinds in order, for comparing a whole layout at once.
QList<SidebarRowKind> kindsOf(const QList<SidebarRow> &rows)
{
    QList<SidebarRowKind> kinds;
    for (const SidebarRow &r : rows)
        kinds.append(r.kind);
    return kinds;
}

// Index of the first row of that kind (and that project name, if one is given) after passing over
// `skip` matches, or -1. skip is only decremented on matching rows, so skip = 1 gives the second
// section header.
int indexOf(const SidebarList *list, SidebarRowKind kind, const QString &name = {}, int skip = 0)
{
    const auto &rows = list->rows();
    for (int i = 0; i < rows.size(); ++i)
        if (rows[i].kind == kind && (name.isEmpty() || rows[i].project.name == name) && skip-- == 0)
            return i;
    return -1;
}

// The pop-up menu the sidebar opened, or null when none opened within two seconds.
QMenu *openMenu()
{
    // 200 tries of 10 ms make the two seconds.
    for (int i = 0; i < 200; ++i) {
        if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget()))
            return menu;
        QTest::qWait(10);
    }
    return nullptr;
}

QStringList labelsOf(const QMenu *menu)
{
    QStringList labels;
    for (const QAction *a : menu->actions())
        labels.append(a->text());
    return labels;
}

} // namespace

// Each test gets a fresh workspace, Settings and sidebar from init(), and cleanup() deletes them
// and the project folders. Only the temporary directory lasts for the whole run.
class TestSidebar : public QObject {
    Q_OBJECT

    QTemporaryDir _tmp;
    std::unique_ptr<WorkspaceFixture> _w;
    // Both point into *_w and are valid only between init() and cleanup().
    Settings *_settings = nullptr;
    AppState *_state = nullptr;
    std::unique_ptr<Sidebar> _sidebar;
    // One entry for each call of the sidebar's open callback.
    QList<QPair<QString, QString>> _opened; // connection id, project name

    // The projects root lives inside the temporary directory and is emptied after each test.
    QString root() const { return _tmp.path() + QStringLiteral("/root"); }
    SidebarList *list() const { return _sidebar->list(); }

    // Creates the folders, then waits for the refresh, so the rows already list them when this
    // returns.
    void makeProjects(const QStringList &names)
    {
        for (const QString &n : names)
            QVERIFY(QDir().mkpath(root() + u'/' + n));
        QCoro::waitFor(_state->refreshProjects());
    }

    // By default it clicks 30 px right of the row's centre. Pass `at` to hit an arrow or a button;
    // (0,0) cannot be passed, because a null point means the default.
    void click(int index, Qt::MouseButton button = Qt::LeftButton, QPoint at = {})
    {
        const QRect r = list()->rowRect(index);
        QTest::mouseClick(list(), button, {}, at.isNull() ? QPoint(r.center().x() + 30, r.center().y()) : at);
    }

private slots:
    void initTestCase()
    {
        // Refreshes start Git and tmux probes in the login shell; a plain one keeps them short
        // whatever the machine's own login profile does.
        qputenv("SHELL", "/bin/sh");
    }

    // The root is set before the sidebar is built, so the first layout already reads it. The first
    // callback records openings; the second does nothing.
    void init()
    {
        _w = std::make_unique<WorkspaceFixture>();
        _settings = &_w->settings();
        _state = &_w->state();
        _settings->setProjectsRoot(root());
        _opened.clear();
        _sidebar = std::make_unique<Sidebar>(
            *_state, [this](ConnectionViewPtr v, Project p) { _opened.append({v->id(), p.name}); },
            [](ConnectionViewPtr, Project) {});
        _sidebar->resize(Sidebar::kWidth, 600);
        _sidebar->show();
        // Grabs and clicks need the window exposed, even on the offscreen platform.
        QVERIFY(QTest::qWaitForWindowExposed(_sidebar.get()));
    }

    void cleanup()
    {
        // The sidebar is destroyed before the workspace whose AppState it was built on.
        _sidebar.reset();
        _w.reset();
        QDir(root()).removeRecursively();
    }

    // With no project the local section has only its header (count 0), the empty line and the
    // bottom margin. The width check pins Sidebar::kWidth at 235.
    void emptyLocalSection()
    {
        QCoro::waitFor(_state->refreshProjects());
        QCOMPARE(_sidebar->width(), 235);
        const auto &rows = list()->rows();
        QCOMPARE(kindsOf(rows), (QList{SidebarRowKind::SectionHeader, SidebarRowKind::EmptyLine, SidebarRowKind::Margin}));
        QCOMPARE(rows[0].text, QStringLiteral("Cet ordinateur"));
        QCOMPARE(rows[0].count, 0);
        QCOMPARE(rows[1].text, QStringLiteral("Aucun projet — ajoutez un dossier avec \uFF0B."));
    }

    void toolbarAndRefreshButton()
    {
        QCOMPARE(_sidebar->addFolderButton()->toolTip(), QStringLiteral("Ajouter un dossier de projets local"));
        QCOMPARE(_sidebar->serverButton()->toolTip(), QStringLiteral("Ouvrir une connexion (serveur distant)"));
        int connectionsShown = 0;
        // The server button does nothing but call onShowConnections.
        _sidebar->onShowConnections = [&] { ++connectionsShown; };
        _sidebar->serverButton()->click();
        QCOMPARE(connectionsShown, 1);

        makeProjects({"first"});
        // The second folder is made without a refresh, so the header still counts 1 until the
        // refresh button is clicked.
        QVERIFY(QDir().mkpath(root() + "/second"));
        QCOMPARE(list()->rows()[0].count, 1);
        // The click lands on the refresh button inside header row 0, not on the header itself.
        click(0, Qt::LeftButton, list()->refreshButtonRect(0).center());
        QTRY_COMPARE(list()->rows()[0].count, 2);
        QVERIFY(_state->localView()->sectionExpanded()); // the button does not fold the section
    }

    void aNameWithALineBreakDrawsOnOneLine()
    {
        // Clears the root first, so each call renders a row for the given name only; the image is
        // null when no row has that name.
        const auto rowImage = [this](const QString &name) {
            QDir(root()).removeRecursively();
            makeProjects({name});
            const int index = indexOf(list(), SidebarRowKind::Project, name);
            return index < 0 ? QImage() : list()->grab(list()->rowRect(index)).toImage();
        };
        const QImage withNewline = rowImage(QStringLiteral("deux\nlignes"));
        QVERIFY(!withNewline.isNull());
        // The row named with a real line break must paint exactly like the row whose name holds
        // the visible "␊" sign, so the break is shown as that sign on one line.
        QCOMPARE(withNewline, rowImage(QStringLiteral("deux␊lignes")));
    }

    // Three projects, then a favourite and a fold. Each change must reach the rows with no other
    // call, through the model alone.
    void redrawsFromTheModelOnEveryChange()
    {
        makeProjects({"beta", "Alpha", "gamma"});
        QCOMPARE(list()->rows()[0].count, 3);
        QCoro::waitFor(_state->toggleFavorite(_state->localView(), "gamma"));
        // A favourite moves to row 1, just under the header, ahead of "Alpha" and "beta".
        QCOMPARE(list()->rows()[1].project.name, QStringLiteral("gamma"));
        QVERIFY(list()->rows()[1].isFavorite);
        // A click on the header with no `at` point folds the section, leaving only the header and
        // the margin.
        click(0); // the header closes the section
        QCOMPARE(kindsOf(list()->rows()), (QList{SidebarRowKind::SectionHeader, SidebarRowKind::Margin}));
        QVERIFY(!_state->localView()->sectionExpanded());
    }

    // "app" has two subfolders and "empty" has none, so expanding shows a sorted list in one case
    // and a placeholder row in the other.
    void clickOpensAndArrowExpands()
    {
        QVERIFY(QDir().mkpath(root() + "/app/web"));
        QVERIFY(QDir().mkpath(root() + "/app/api"));
        makeProjects({"empty"});
        const int app = indexOf(list(), SidebarRowKind::Project, "app");
        click(app);
        // A plain click opens the project through the callback, which receives the local view's
        // id, "local".
        QCOMPARE(_opened, (QList<QPair<QString, QString>>{{"local", "app"}}));
        // A click on the arrow expands the project instead of opening it.
        click(app, Qt::LeftButton, list()->expandArrowRect(app).center());
        QVERIFY(_state->isExpanded(_state->localView(), Project{"app", root() + "/app", {}}));
        // Subprojects come sorted: "api" at app + 1, "web" at app + 2.
        QTRY_COMPARE(indexOf(list(), SidebarRowKind::Subproject, "web"), app + 2);
        QCOMPARE(list()->rows()[app + 1].project.name, QStringLiteral("api"));
        const int empty = indexOf(list(), SidebarRowKind::Project, "empty");
        click(empty, Qt::LeftButton, list()->expandArrowRect(empty).center());
        QTRY_COMPARE(list()->rows()[empty + 1].kind, SidebarRowKind::NoSubfolders);
        QCOMPARE(list()->rows()[empty + 1].text, QStringLiteral("Aucun sous-dossier"));
    }

    // Expanding a project first draws a loading row, then the real content once the folder has
    // been read.
    void loadingRowWhileTheListIsMissing()
    {
        makeProjects({"p"});
        const ConnectionViewPtr view = _state->localView();
        // What the sidebar draws at the first change of the expansion, before the list is read.
        QList<SidebarRow> drawn;
        // list() is the context object, so the connection ends with the list; only the first
        // change is kept.
        QObject::connect(_state, &AppState::changed, list(), [&] {
            if (drawn.isEmpty())
                drawn = list()->rows();
        });
        QCoro::waitFor(_state->toggleExpand(view, view->projects().all()[0]));
        const int p = indexOf(list(), SidebarRowKind::Project, "p");
        // At the first draw the row under "p" is Loading; after the read it is NoSubfolders, since
        // "p" is empty.
        QCOMPARE(drawn[p + 1].kind, SidebarRowKind::Loading);
        QCOMPARE(drawn[p + 1].text, QStringLiteral("Lecture…"));
        QCOMPARE(list()->rows()[p + 1].kind, SidebarRowKind::NoSubfolders);
    }

    // Git information arrives after the refresh, hence the QTRY; a repository row grows taller to
    // show its branch.
    void gitBranchRow()
    {
        makeRepository(root() + "/repo", true);
        makeProjects({"plain"});
        QTRY_VERIFY(list()->rows()[indexOf(list(), SidebarRowKind::Project, "repo")].git);
        const SidebarRow plain = list()->rows()[indexOf(list(), SidebarRowKind::Project, "plain")];
        const SidebarRow repo = list()->rows()[indexOf(list(), SidebarRowKind::Project, "repo")];
        QVERIFY(!plain.git);
        // The branch is "main" and dirty is true, because makeRepository left an uncommitted file.
        QCOMPARE(repo.git, (GitInfo{"main", true}));
        QVERIFY(repo.height > plain.height);
    }

    // The marks as painted: the open dot only for an open project that is not the active one,
    // the amber dot after a dirty branch, the blinking dot while a tab waits for attention.
    void paintedMarks()
    {
        // "idle" is a dirty repository that is never opened, so it shows the amber dot but no open
        // dot.
        makeRepository(root() + "/idle", true);
        makeProjects({"active", "open"});
        const ConnectionViewPtr view = _state->localView();
        // Sorted by name: active, idle, open.
        const QList<Project> projects = view->projects().all();
        // Opens "active" and "open"; selecting tab 0 makes the first one opened the active tab.
        QCoro::waitFor(_state->openProject(view, projects[0]));
        QCoro::waitFor(_state->openProject(view, projects[2]));
        _state->selectTab(0);
        // Session 1 belongs to "open"; it is used below to raise the attention mark.
        TmuxSession *openTab = _state->sessions().at(1);
        // The amber dot needs the Git result, so the grab waits for it.
        QTRY_VERIFY(list()->rows()[indexOf(list(), SidebarRowKind::Project, "idle")].git);

        const QImage image = list()->grab().toImage();
        const QColor accent = _state->connectionColor(view->id());
        // Scans the row between two x columns, in logical pixels scaled by the image's device
        // pixel ratio. A pixel matches when its summed channel difference is under 40.
        auto hasColour = [&](int index, QColor colour, int fromX, int toX) {
            const QRect r = list()->rowRect(index);
            for (int y = r.top(); y <= r.bottom(); ++y)
                for (int x = fromX; x <= toX; ++x) {
                    const QColor c = image.pixelColor(x * image.devicePixelRatio(), y * image.devicePixelRatio());
                    if (qAbs(c.red() - colour.red()) + qAbs(c.green() - colour.green()) + qAbs(c.blue() - colour.blue()) < 40)
                        return true;
                }
            return false;
        };
        const int active = indexOf(list(), SidebarRowKind::Project, "active");
        const int open = indexOf(list(), SidebarRowKind::Project, "open");
        const int idle = indexOf(list(), SidebarRowKind::Project, "idle");
        QVERIFY(list()->rows()[active].isOpen && list()->rows()[active].isActive);
        // The open dot sits at the right edge, in the accent colour blended at 70 % on the panel.
        const QColor panel = list()->grab().toImage().pixelColor(2, list()->rowRect(open).top() + 2);
        // 70/30 blend: with accent red 200 and panel red 20, (1400 + 60) / 10 = 146.
        const QColor dot((accent.red() * 7 + panel.red() * 3) / 10, (accent.green() * 7 + panel.green() * 3) / 10,
                         (accent.blue() * 7 + panel.blue() * 3) / 10);
        // Columns 200 to 234 reach the last pixel of the 235 px wide sidebar.
        QVERIFY(hasColour(open, dot, 200, 234));
        QVERIFY(!hasColour(active, dot, 200, 234));
        QVERIFY(hasColour(idle, QColor(0xE0A030), 40, 234));
        QVERIFY(!hasColour(open, QColor(0xE0A030), 40, 234));

        QVERIFY(!list()->isBlinking());
        // Once the agent in the open tab finishes, its row is marked and the list blinks until the
        // tab is viewed.
        _w->agentFinishes(openTab);
        QVERIFY(list()->rows()[open].needsAttention);
        QVERIFY(list()->isBlinking());
        _state->selectTab(1); // looking at the tab clears its mark
        QVERIFY(!list()->rows()[open].needsAttention);
        QVERIFY(!list()->isBlinking());
    }

    // With every project hidden, the section counts 0, shows its empty line, and the hidden header
    // counts 2.
    void allProjectsHidden()
    {
        makeProjects({"a", "b"});
        const ConnectionViewPtr view = _state->localView();
        for (const Project &p : view->projects().all())
            QCoro::waitFor(_state->setHidden(view, p, true));
        QCOMPARE(kindsOf(list()->rows()), (QList{SidebarRowKind::SectionHeader, SidebarRowKind::EmptyLine,
                                                 SidebarRowKind::HiddenHeader, SidebarRowKind::Margin}));
        QCOMPARE(list()->rows()[0].count, 0);
        QCOMPARE(list()->rows()[2].count, 2);
        QCOMPARE(list()->rows()[2].text, QStringLiteral("Cachés"));

        // Clicking the hidden header shows the group; "a" then comes at row 3, after the header,
        // the empty line and the hidden header.
        click(2);
        QVERIFY(view->showHidden());
        const int a = indexOf(list(), SidebarRowKind::Project, "a");
        QCOMPARE(a, 3);
        QVERIFY(list()->rows()[a].inHiddenGroup);
        // The menu for a hidden project offers "Afficher" in the place where a hide action would
        // be.
        click(a, Qt::RightButton);
        QMenu *menu = openMenu();
        QVERIFY(menu);
        QCOMPARE(labelsOf(menu), (QStringList{"Voir les sessions…", "Ajouter aux favoris", "Afficher",
                                              "Ouvrir une autre session ici"}));
        choose(menu, "Afficher");
        // Showing "a" updates the model, the header count and the list stored in Settings under
        // "local".
        QTRY_COMPARE(view->projects().hidden(), QStringList{"b"});
        QCOMPARE(list()->rows()[0].count, 1);
        QCOMPARE(_settings->hiddenFor("local"), QStringList{"b"});
    }

    // Sorted by name, all()[1] is "star", so the favourite itself is hidden; it must be listed in
    // the hidden group, not among the favourites.
    void favouriteInTheHiddenGroup()
    {
        makeProjects({"star", "other"});
        const ConnectionViewPtr view = _state->localView();
        QCoro::waitFor(_state->toggleFavorite(view, "star"));
        QCoro::waitFor(_state->setHidden(view, view->projects().all()[1], true));
        _state->toggleHiddenGroup(view);
        const int star = indexOf(list(), SidebarRowKind::Project, "star");
        QVERIFY(star > indexOf(list(), SidebarRowKind::HiddenHeader));
        QVERIFY(list()->rows()[star].isFavorite);
        QVERIFY(list()->rows()[star].inHiddenGroup);
        click(star, Qt::RightButton);
        QMenu *menu = openMenu();
        QVERIFY(menu);
        // Item 1 of the menu is the favourite toggle and item 2 the visibility toggle, each worded
        // for the current state.
        QCOMPARE(labelsOf(menu).at(1), QStringLiteral("Retirer des favoris"));
        QCOMPARE(labelsOf(menu).at(2), QStringLiteral("Afficher"));
        choose(menu, "Retirer des favoris");
        QTRY_VERIFY(view->projects().favorites().isEmpty());
    }

    // Closing the menu with Escape must run no action; the short wait gives any queued action time
    // to run.
    void dismissedMenuDoesNothing()
    {
        makeProjects({"p"});
        // Row 1 is project "p", just under the header.
        click(1, Qt::RightButton);
        QMenu *menu = openMenu();
        QVERIFY(menu);
        QTest::keyClick(menu, Qt::Key_Escape);
        QTRY_VERIFY(!QApplication::activePopupWidget());
        QTest::qWait(20);
        QVERIFY(_state->localView()->projects().favorites().isEmpty());
        QVERIFY(_state->localView()->projects().hidden().isEmpty());
    }

    // A remote section gets its own header, an empty line, a divider before it, and a menu with
    // only "Déconnecter".
    void sectionHeaderMenus()
    {
        SshProfile profile;
        profile.id = QStringLiteral("srv1");
        profile.name = QStringLiteral("Serveur de test");
        QStringList disconnected;
        _sidebar->onDisconnect = [&](QString id) { disconnected.append(id); };
        QVERIFY(_state->addConnection(ConnectionView::remote(std::make_shared<SshConnection>(profile))));

        // The local header opens no menu; the 50 ms wait gives one time to appear before checking.
        click(0, Qt::RightButton); // this computer: no menu
        QTest::qWait(50);
        QVERIFY(!QApplication::activePopupWidget());

        // skip = 1 picks the second header, which belongs to the remote section.
        const int remote = indexOf(list(), SidebarRowKind::SectionHeader, {}, 1);
        QCOMPARE(list()->rows()[remote].text, QStringLiteral("Serveur de test"));
        QCOMPARE(list()->rows()[remote + 1].text, QStringLiteral("Aucun projet sur ce serveur."));
        QCOMPARE(list()->rows()[remote - 1].kind, SidebarRowKind::Divider);
        click(remote, Qt::RightButton);
        QMenu *menu = openMenu();
        QVERIFY(menu);
        QCOMPARE(labelsOf(menu), QStringList{"Déconnecter"});
        choose(menu, "Déconnecter");
        // onDisconnect receives the profile id, not the section's name.
        QTRY_COMPARE(disconnected, QStringList{"srv1"});
    }

    // A cancelled pick must leave the roots alone and emit no change from either AppState or
    // Settings.
    void cancelledFolderPicker()
    {
        makeProjects({"p"});
        int asked = 0;
        _sidebar->pickFolder = [&](QWidget *) -> QCoro::Task<std::optional<QString>> {
            ++asked;
            co_return std::nullopt;
        };
        const QStringList roots = _settings->projectsRoots();
        QSignalSpy changed(_state, &AppState::changed);
        QSignalSpy settingsChanged(_settings, &Settings::changed);
        _sidebar->addFolderButton()->click();
        QTRY_COMPARE(asked, 1);
        // The short wait lets any late handling of the cancelled pick show before counting.
        QTest::qWait(20);
        QCOMPARE(_settings->projectsRoots(), roots);
        QCOMPARE(changed.count(), 0);
        QCOMPARE(settingsChanged.count(), 0);
    }

    // With no stub the sidebar opens a real QFileDialog as its child; rejecting it must change
    // nothing.
    void cancelledRealFolderDialog()
    {
        QSignalSpy changed(_state, &AppState::changed);
        const QStringList roots = _settings->projectsRoots();
        _sidebar->addFolderButton()->click();
        QFileDialog *dialog = nullptr;
        // The dialog is assigned inside the condition, so the poll ends once it exists and is
        // visible.
        QTRY_VERIFY((dialog = _sidebar->findChild<QFileDialog *>()) && dialog->isVisible());
        dialog->reject();
        QTest::qWait(20);
        QCOMPARE(_settings->projectsRoots(), roots);
        QCOMPARE(changed.count(), 0);
    }

    void pickedFolderIsAddedAndRefreshed_data()
    {
        QTest::addColumn<bool>("alreadyARoot");
        QTest::newRow("new root") << false;
        QTest::newRow("already a root") << true;
    }
    // A picked folder is added only once. The state still refreshes when the folder is already a
    // root, but then "other" is never scanned and "found" never shows.
    void pickedFolderIsAddedAndRefreshed()
    {
        QFETCH(bool, alreadyARoot);
        const QString other = _tmp.path() + QStringLiteral("/other");
        QVERIFY(QDir().mkpath(other + "/found"));
        const QString picked = alreadyARoot ? root() : other;
        _sidebar->pickFolder = [picked](QWidget *) -> QCoro::Task<std::optional<QString>> { co_return picked; };
        QSignalSpy changed(_state, &AppState::changed);
        _sidebar->addFolderButton()->click();
        QTRY_VERIFY(changed.count() >= 1);
        // count(picked) equal to 1 proves the pick was added without a duplicate in both cases.
        QCOMPARE(_settings->projectsRoots().count(picked), 1);
        QCOMPARE(indexOf(list(), SidebarRowKind::Project, "found") >= 0, !alreadyARoot);
        // "other" sits outside root(), which cleanup() removes, so it is deleted here.
        QDir(other).removeRecursively();
    }
};

QTEST_MAIN(TestSidebar)
#include "tst_sidebar.moc"
