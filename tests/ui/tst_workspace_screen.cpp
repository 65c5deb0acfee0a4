/*
 * Drives WorkspaceScreen end to end under QtTest. Each slot builds a Screen harness over a
 * WorkspaceFixture's AppState and Settings, opens projects through the screen or the state, then
 * checks the visible widgets, the tab strip, dialogs and keyboard focus. Most cases use fake tabs,
 * whose panes come from paneFactory and whose sent bytes are recorded on FakeTmuxSession; the
 * takeover and no-tmux cases run real tmux or shell processes through TmuxFixture. Screen
 * coroutines are either awaited with QCoro::waitFor or, when they show a dialog or menu, connected
 * to a done flag so the test can answer it first.
 */
#include "screens/workspace_screen.h"

#include "workspace/app_state.h"
#include "fake_tmux_session.h"
#include "recording_runner.h"
#include "workspace_fixture.h"
#include "platform/pty_process.h"
#include "services/settings.h"
#include "tmux_fixture.h"
#include "screens/tmux_missing_dialog.h"
#include "search_path_profile.h"
#include "services/pty_tmux_session.h"
#include "terminal/core/terminal_emulator.h"
#include "screens/guide_dialog.h"
#include "screens/settings_dialog.h"
#include "util/detached_task.h"
#include "widgets/command_sidebar.h"
#include "widgets/compose_bar.h"
#include "widgets/connecting_overlay.h"
#include "widgets/key_bar.h"
#include "menu_helpers.h"
#include "widgets/toast.h"
#include "widgets/tab_dialogs.h"
#include "widgets/tab_strip.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

namespace {
// Root handed to Settings by every Screen; local project paths are built under it, e.g. kRoot +
// "/clients/web", whose default tab label is later expected to be "clients / web".
const QString kRoot = QStringLiteral("/home/me/projets");

// Harness owning one shown WorkspaceScreen. Members are built in declaration order, so shell
// exists before the fixture receives its address. screen, declared last, is destroyed first,
// before the fixture that owns the state and settings it refers to.
struct Screen {
    RecordingRunner shell; // fake tabs: the folder listings find no session, nothing runs
    WorkspaceFixture fixture;
    // Non-owning pointers into fixture, set in the initialiser list; they stay valid as long as
    // fixture lives.
    Settings *settings;
    AppState *state;
    std::unique_ptr<WorkspaceScreen> screen;

    // With fakeTabs false the fixture gets real tabs and no runner, and paneFactory is left unset,
    // so the screen builds its own panes; only the takeover case does this.
    explicit Screen(bool fakeTabs = true)
        : fixture(fakeTabs ? WorkspaceFixture::Tabs::Fake : WorkspaceFixture::Tabs::Real, fakeTabs ? &shell : nullptr),
          settings(&fixture.settings()), state(&fixture.state())
    {
        settings->setProjectsRoot(kRoot);
        // Options{false} here; the no-tmux case builds its own screen with Options{true} and gets
        // the tmux-missing dialog before startupFinished.
        screen = std::make_unique<WorkspaceScreen>(*state, *settings, WorkspaceScreen::Options{false});
        // Fake sessions get an empty QWidget as their pane; the focus cases replace this factory
        // with focusable panes before opening any project.
        if (fakeTabs)
            screen->paneFactory = [](TmuxSession *) { return new QWidget; };
        screen->resize(1000, 600);
        screen->show();
        // On failure QVERIFY only returns from this constructor; the failure is recorded, but the
        // calling slot carries on.
        QVERIFY(QTest::qWaitForWindowExposed(screen.get()));
    }
    void open(const QString &path)
    {
        // Spins the event loop until openProject's coroutine ends; cases that expect a dialog
        // during an open connect a done flag instead, so they can answer it.
        QCoro::waitFor(screen->openProject(state->localView(), projectForPath(path)));
    }
    // Used to read the bytes a fake tab was sent, as in quickCommand and the command-tile row.
    FakeTmuxSession *tab(int index) const { return fixture.fakeTab(index); }
};

// Polls for up to 5000 ms until parent has a visible descendant of type T. On timeout it returns
// the last match, which may be hidden, or null if none appeared, so callers QVERIFY the result.
template<typename T>
T *waitForDialog(QWidget *parent)
{
    T *found = nullptr;
    waitUntil([&] { return (found = parent->findChild<T *>()) && found->isVisible(); }, 5000);
    return found;
}

// Returns the first push button, in findChildren order, whose visible text equals text exactly, or
// null when none does.
QPushButton *button(QWidget *dialog, const QString &text)
{
    for (QPushButton *candidate : dialog->findChildren<QPushButton *>())
        if (candidate->text() == text)
            return candidate;
    return nullptr;
}
} // namespace

// Each private slot is one QtTest case; a slot named X_data supplies the rows that QFETCH reads in
// X.
class TstWorkspaceScreen : public QObject {
    Q_OBJECT
private slots:
    void statusLine_data();
    void statusLine();
    void emptyStateFollowsTheSidebar();
    void oneShownPanePerTabKeptWhileTabsMove();
    void openingAnOpenFolderSelectsItsTab();
    void banners();
    void tabMenu_data();
    void tabMenu();
    void renameDialog_data();
    void renameDialog();
    void quickCommand();
    void rebuildBringsTheActiveTabBack();
    void takeoverWithARealSecondClient();
    void activeTabInViewAtTheWindowsWidth_data();
    void activeTabInViewAtTheWindowsWidth();
    void selectingATabFocusesItsTerminal_data();
    void selectingATabFocusesItsTerminal();
    void remoteTmuxBannerFollowsTheActiveTab();
    void withoutTmuxTheDialogComesFirstAndTabsArePlainShells();
    void everyTabInAMenuOnceTheyOverflow();
    void aServerTabShowsConnectingUntilTmuxShows();
    void theKeyboardGoesBackWhereTheUserTyped_data();
    void theKeyboardGoesBackWhereTheUserTyped();
};

void TstWorkspaceScreen::statusLine_data()
{
    // Rows pair a number of opened tabs with the expected status text: 0 has its own sentence, 1
    // the singular form, 2 and 3 the plural.
    QTest::addColumn<int>("tabs");
    QTest::addColumn<QString>("text");
    QTest::newRow("none") << 0 << "Aucune session ouverte";
    QTest::newRow("one") << 1 << "1 session ouverte";
    QTest::newRow("two") << 2 << "2 sessions ouvertes";
    QTest::newRow("three") << 3 << "3 sessions ouvertes";
}

void TstWorkspaceScreen::statusLine()
{
    QFETCH(int, tabs);
    QFETCH(QString, text);
    Screen s;
    // Each iteration opens a distinct folder, p0, p1, and so on, so each adds a tab rather than
    // reselecting one.
    for (int i = 0; i < tabs; ++i)
        s.open(kRoot + QStringLiteral("/p%1").arg(i));
    QCOMPARE(s.screen->statusText(), text);
    // In the window's own font size, not one of its own.
    const QFont statusFont = s.screen->findChild<QLabel *>(QStringLiteral("statusText"))->font();
    // Resolved pixel sizes are compared rather than QFont objects, so only the effective size
    // matters.
    QCOMPARE(QFontInfo(statusFont).pixelSize(), QFontInfo(s.screen->font()).pixelSize());
    // The strip and the empty state are exclusive: with 0 tabs only the empty state shows, with 1
    // or more only the strip.
    QCOMPARE(s.screen->tabStrip()->isVisible(), tabs > 0);
    QCOMPARE(s.screen->emptyStateShown(), tabs == 0);
}

void TstWorkspaceScreen::emptyStateFollowsTheSidebar()
{
    Screen s;
    QCOMPARE(s.screen->emptyStateText(), QStringLiteral("Choisissez un projet dans la barre latérale\npour lancer une session."));
    // Clicking the sidebar button turns the sidebarOpen setting off; the empty text and the
    // button's tooltip both follow that setting.
    s.screen->findChild<QToolButton *>(QStringLiteral("sidebarButton"))->click();
    QVERIFY(!s.settings->sidebarOpen());
    QCOMPARE(s.screen->emptyStateText(),
             QStringLiteral("Affichez la barre latérale (bouton en haut à gauche)\npour choisir un projet."));
    QCOMPARE(s.screen->findChild<QToolButton *>(QStringLiteral("sidebarButton"))->toolTip(),
             QStringLiteral("Afficher les projets"));
}

void TstWorkspaceScreen::oneShownPanePerTabKeptWhileTabsMove()
{
    Screen s;
    s.open(kRoot + "/a");
    s.open(kRoot + "/b");
    s.open(kRoot + "/c");
    // Panes are looked up by session, not by index, so the same widgets can still be compared
    // after reordering.
    QWidget *paneA = s.screen->paneOf(s.state->sessions().at(0));
    QWidget *paneC = s.screen->paneOf(s.state->sessions().at(2));
    QCOMPARE(s.screen->visiblePane(), paneC);
    // Moving index 0 to position 3 among three sessions puts a's session last: the order becomes
    // b, c, a, so index 2 must map to a's original pane.
    s.state->reorderSession(0, 3);
    QCOMPARE(s.screen->paneOf(s.state->sessions().at(2)), paneA);
    // Reordering alone leaves c active and its pane shown.
    QCOMPARE(s.screen->visiblePane(), paneC);
    s.state->selectTab(2);
    QCOMPARE(s.screen->visiblePane(), paneA);
    // QPointer clears itself when the widget is deleted; QTRY allows the deletion to happen later,
    // and a null pointer proves closing the session destroyed its pane.
    QPointer<QWidget> gone = paneA;
    QCoro::waitFor(s.state->closeSession(s.state->sessions().at(2), true));
    QTRY_VERIFY(!gone);
    // After the close, the shown pane belongs to whichever session the state made active.
    QCOMPARE(s.screen->visiblePane(), s.screen->paneOf(s.state->activeSession()));
}

void TstWorkspaceScreen::openingAnOpenFolderSelectsItsTab()
{
    Screen s;
    // A tab on a suffixed session of the folder is found by its folder.
    QCoro::waitFor(s.state->openProject(s.state->localView(), Project{"a", kRoot + "/a", "ot-a-suffixed"}));
    s.open(kRoot + "/b");
    // a's folder matches the suffixed session, so this selects tab 0 instead of adding a third
    // tab.
    s.open(kRoot + "/a");
    QCOMPARE(s.state->sessions().size(), 2);
    // Two sessions and index 0 confirm that the existing tab was reused and selected.
    QCOMPARE(s.state->activeIndex(), 0);
}

void TstWorkspaceScreen::banners()
{
    Screen s;
    QVERIFY(!s.screen->remoteTmuxBanner()->isVisible());
    QVERIFY(!s.screen->orphanBanner()->isVisible());
    // Setting orphan names on the local view shows the banner, with the names listed in the given
    // order.
    s.state->localView()->setOrphans({"ot-a-1", "ot-a-2"});
    QVERIFY(s.screen->orphanBanner()->isVisible());
    QCOMPARE(s.screen->orphanBannerText(),
             QStringLiteral("Sessions tmux en doublon sur un même dossier\u00A0: ot-a-1, ot-a-2. Ouvrez le projet concerné — "
                            "la liste des sessions s'affiche pour choisir laquelle reprendre et fermer les autres."));
    auto *close = s.screen->findChild<QToolButton *>(QStringLiteral("orphanBannerClose"));
    QCOMPARE(close->toolTip(), QStringLiteral("Masquer"));
    // Dismissing the banner both hides it and empties the state's orphan list.
    close->click();
    QVERIFY(!s.screen->orphanBanner()->isVisible());
    QVERIFY(s.state->orphanSessions().isEmpty());
}

void TstWorkspaceScreen::tabMenu_data()
{
    // Rows give whether the first tab has a custom label, the action data to trigger (empty means
    // the menu is closed untouched), and the expected item texts; the reset item appears only for
    // a custom label.
    QTest::addColumn<bool>("customLabel");
    QTest::addColumn<QString>("choice");
    QTest::addColumn<QStringList>("items");
    const QStringList withReset{"Renommer l'onglet", "Nom par défaut", "Fermer l'onglet"};
    const QStringList withoutReset{"Renommer l'onglet", "Fermer l'onglet"};
    QTest::newRow("reset offered for a custom label") << true << "reset" << withReset;
    QTest::newRow("close") << false << "close" << withoutReset;
    QTest::newRow("dismissed") << true << "" << withReset;
}

void TstWorkspaceScreen::tabMenu()
{
    QFETCH(bool, customLabel);
    QFETCH(QString, choice);
    QFETCH(QStringList, items);
    Screen s;
    s.open(kRoot + "/clients/web");
    s.open(kRoot + "/b");
    TmuxSession *session = s.state->sessions().at(0);
    if (customLabel)
        s.state->renameSession(session, QStringLiteral("Agent"));
    bool done = false;
    // showTabMenu is connected rather than awaited, so the test can reach the menu while the
    // coroutine waits on it; done marks its end.
    QCoro::connect(s.screen->showTabMenu(session, s.screen->mapToGlobal(QPoint(100, 20))), s.screen.get(),
                   [&done] { done = true; });
    // The menu is a descendant of the screen, so waitForDialog finds it once it is visible.
    auto *menu = waitForDialog<QMenu>(s.screen.get());
    QVERIFY(menu);
    QStringList shown;
    for (QAction *action : menu->actions())
        shown << action->text();
    QCOMPARE(shown, items);
    if (choice.isEmpty()) {
        menu->close();
    } else {
        // Actions are matched by their data string, not their text, so each row names its choice
        // independently of the shown labels.
        for (QAction *action : menu->actions())
            if (action->data().toString() == choice)
                action->trigger();
        menu->close();
    }
    // Waiting for done makes sure the coroutine has finished handling the choice before its
    // effects are checked.
    QTRY_VERIFY(done);
    if (choice == "reset") {
        QVERIFY(!s.state->hasCustomLabel(session));
        // Resetting brings back the label derived from the folder: /clients/web under kRoot gives
        // "clients / web".
        QCOMPARE(s.state->tabLabelOf(session), QStringLiteral("clients / web"));
    } else if (choice == "close") {
        QCOMPARE(s.state->sessions().size(), 1);
        // Closing both removes the tab and records it among the closed tabs.
        QCOMPARE(s.state->closedTabs().size(), 1);
    } else {
        QCOMPARE(s.state->sessions().size(), 2);
        QCOMPARE(s.state->tabLabelOf(session), QStringLiteral("Agent"));
    }
}

void TstWorkspaceScreen::renameDialog_data()
{
    // Rows give the typed text, whether it is confirmed with Return or cancelled, and the expected
    // label; text that trims to empty keeps the folder-derived label.
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("accept");
    QTest::addColumn<QString>("label");
    QTest::newRow("trimmed") << "  Mon agent  " << true << "Mon agent";
    QTest::newRow("spaces keep the label") << "   " << true << "clients / web";
    QTest::newRow("cancelled") << "Autre" << false << "clients / web";
}

void TstWorkspaceScreen::renameDialog()
{
    QFETCH(QString, typed);
    QFETCH(bool, accept);
    QFETCH(QString, label);
    Screen s;
    s.open(kRoot + "/clients/web");
    TmuxSession *session = s.state->sessions().at(0);
    bool done = false;
    // Connected rather than awaited, so the test can fill in the dialog while renameTab waits on
    // it.
    QCoro::connect(s.screen->renameTab(session), s.screen.get(), [&done] { done = true; });
    auto *dialog = waitForDialog<RenameTabDialog>(s.screen.get());
    QVERIFY(dialog);
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Renommer l'onglet"));
    QCOMPARE(dialog->field()->text(), QStringLiteral("clients / web"));
    QCOMPARE(dialog->field()->placeholderText(), QStringLiteral("Nom de l'onglet"));
    // The field starts with the current label and must hold focus before typing, which may happen
    // after the dialog shows, hence QTRY.
    QTRY_COMPARE(QApplication::focusWidget(), dialog->field());
    dialog->field()->setText(typed);
    // Return in the field confirms; the Annuler button cancels, so the label stays as it was.
    if (accept)
        QTest::keyClick(dialog->field(), Qt::Key_Return);
    else
        button(dialog, QStringLiteral("Annuler"))->click();
    QTRY_VERIFY(done);
    QCOMPARE(s.state->tabLabelOf(session), label);
}

void TstWorkspaceScreen::quickCommand()
{
    Screen s;
    // With no tab open, a command only raises a toast.
    s.screen->runCommand(QStringLiteral("claude"));
    QVERIFY(s.screen->toast()->isVisible());
    QCOMPARE(s.screen->toast()->text(), QStringLiteral("Ouvrez un projet avant de lancer une commande."));
    s.open(kRoot + "/a");
    // A multi-line command is sent as one block with a single carriage return appended, as the
    // compared bytes show.
    s.screen->runCommand(QStringLiteral("echo a\necho b"));
    QCOMPARE(s.tab(0)->sent, QByteArray("echo a\necho b\r"));
    // The toast from the first call hides itself within four seconds.
    QTRY_VERIFY_WITH_TIMEOUT(!s.screen->toast()->isVisible(), 4000);
}

void TstWorkspaceScreen::rebuildBringsTheActiveTabBack()
{
    Screen s;
    // Ten tabs, enough at a width of 1000 px for the strip to scroll, as the positive offset below
    // shows.
    for (int i = 0; i < 10; ++i)
        s.open(kRoot + QStringLiteral("/p%1").arg(i));
    // Selecting the first tab brings the strip back to offset 0.
    s.state->selectTab(0);
    QTRY_COMPARE(s.screen->tabStrip()->offset(), 0.0);
    // Scrolling by hand moves the view away from the active tab.
    s.screen->scrollTabs(+1);
    QTRY_VERIFY(s.screen->tabStrip()->offset() > 0);
    s.settings->toggleRightSidebar(); // any change redraws the screen
    // After the redraw the strip returns to the active tab at offset 0 instead of keeping the
    // manual offset.
    QTRY_COMPARE(s.screen->tabStrip()->offset(), 0.0);
}

// A real tmux session that another client shows: the question comes first, a refusal opens
// nothing, an acceptance opens the tab and detaches the other client.
void TstWorkspaceScreen::takeoverWithARealSecondClient()
{
    // A real tmux through TmuxFixture; the case fails at once if it cannot start.
    TmuxFixture tmux;
    QVERIFY(tmux.isValid());
    const QString folder = tmux.makeFolder(QStringLiteral("demo"));
    const Project project = projectForPath(folder);
    QVERIFY(tmux.newSession(project.tmux, folder));
    // An outside client attached through its own pty; exactly one client must be counted before
    // the screen tries to open the session.
    std::unique_ptr<PtyProcess> outside = tmux.attachOutsideClient(project.tmux);
    QVERIFY(outside);
    QVERIFY(waitUntil([&] { return tmux.clients(project.tmux).size() == 1; }));

    // Real tabs, so the screen itself attaches to tmux and can meet the other client.
    Screen s(false);
    // The same project is opened twice, refused and then accepted; the second pass expects the
    // dialog again, so the refusal must leave the other client attached.
    for (const bool accept : {false, true}) {
        bool done = false;
        QCoro::connect(s.screen->openProject(s.state->localView(), project), s.screen.get(), [&done] { done = true; });
        auto *dialog = waitForDialog<TakeoverDialog>(s.screen.get());
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Session ouverte ailleurs"));
        button(dialog, accept ? QStringLiteral("Récupérer") : QStringLiteral("Annuler"))->click();
        QVERIFY(waitUntil([&] { return done; }));
        QCOMPARE(s.state->sessions().size(), accept ? 1 : 0);
    }
    // Only Kestrune's client is left on the session.
    QVERIFY(waitUntil([&] { return tmux.clients(project.tmux).size() == 1 && !outside->isRunning(); }));
    QVERIFY(tmux.hasSession(project.tmux));
    // Even after the tab closes, the tmux session still exists.
    QCoro::waitFor(s.state->closeSession(s.state->sessions().first(), true));
    QVERIFY(tmux.hasSession(project.tmux));
}

void TstWorkspaceScreen::activeTabInViewAtTheWindowsWidth_data()
{
    // Rows cross the first, middle and last of five tabs with either a 1200 px window and an open
    // sidebar or a 380 px window and a closed one.
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("sidebar");
    QTest::addColumn<int>("active");
    for (int active : {0, 2, 4}) {
        QTest::addRow("1200 px with the sidebar, tab %d of 5", active) << 1200 << true << active;
        QTest::addRow("380 px without the sidebar, tab %d of 5", active) << 380 << false << active;
    }
}

void TstWorkspaceScreen::activeTabInViewAtTheWindowsWidth()
{
    QFETCH(int, width);
    QFETCH(bool, sidebar);
    QFETCH(int, active);
    Screen s;
    // The sidebar is a plain widget fixed at 235 px, so the width it takes from the strip is
    // known.
    auto *sidebarWidget = new QWidget;
    sidebarWidget->setFixedWidth(235);
    s.screen->setSidebar(sidebarWidget);
    s.settings->setSidebarOpen(sidebar);
    for (const char *name : {"/a", "/b", "/c", "/d", "/e"})
        s.open(kRoot + name);
    s.state->selectTab(active);
    s.screen->resize(width, 600);
    // The window manager may apply a top-level size later, so the width is polled.
    QTRY_COMPARE(s.screen->width(), width);
    TabStrip *strip = s.screen->tabStrip();
    TabList *list = strip->list();
    // The active tab's rectangle, clipped to the list's visible area, must keep the whole
    // kTabWidth, meaning the tab is fully in view and not cut by an edge.
    QTRY_COMPARE(list->tabRect(active).intersected(list->rect()).width(), tab_scroll::kTabWidth);
    // Five tabs overflow in both layouts, so the left scroll arrow is shown.
    QVERIFY(strip->leftArrow()->isVisible());
    // The strip lies between the sidebar button and the right-hand buttons, whole.
    const QRect stripArea(strip->mapTo(s.screen.get(), QPoint(0, 0)), strip->size());
    // The strip's right edge, in screen coordinates, must lie left of the commands button's left
    // edge.
    QVERIFY(stripArea.right() < s.screen->findChild<QToolButton *>(QStringLiteral("commandsButton"))
                                    ->mapTo(s.screen.get(), QPoint(0, 0)).x());
}

void TstWorkspaceScreen::selectingATabFocusesItsTerminal_data()
{
    // Rows give the tab to select and whether it is chosen by a click on the strip or through the
    // state; index 2 is the tab already active after three opens.
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("click");
    QTest::newRow("another tab from the menu or its keys") << 0 << false;
    QTest::newRow("the active tab again from the menu") << 2 << false;
    QTest::newRow("a click on another tab") << 1 << true;
    QTest::newRow("a click on the active tab") << 2 << true;
}

void TstWorkspaceScreen::selectingATabFocusesItsTerminal()
{
    QFETCH(int, index);
    QFETCH(bool, click);
    Screen s;
    // StrongFocus lets a pane take keyboard focus, so focusWidget can equal it.
    s.screen->paneFactory = [](TmuxSession *) {
        auto *pane = new QWidget;
        pane->setFocusPolicy(Qt::StrongFocus);
        return pane;
    };
    // A line edit as sidebar holds the focus before the tab is selected.
    auto *sidebarField = new QLineEdit;
    s.screen->setSidebar(sidebarField);
    for (const char *name : {"/a", "/b", "/c"})
        s.open(kRoot + name);
    // Focus is tracked only in an active window, so the test waits for activation.
    s.screen->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(s.screen.get()));
    // The user clicked in the sidebar: it has the keyboard focus.
    QTest::mouseClick(sidebarField, Qt::LeftButton);
    QTRY_COMPARE(QApplication::focusWidget(), sidebarField);

    if (click) {
        TabList *list = s.screen->tabStrip()->list();
        QTest::mouseClick(list, Qt::LeftButton, {}, list->tabRect(index).center() - QPoint(20, 0));
    } else {
        s.state->selectTab(index);
    }
    // Both paths must leave the state's active index at the row's index.
    QCOMPARE(s.state->activeIndex(), index);
    QWidget *pane = s.screen->paneOf(s.state->activeSession());
    // Focus leaves the sidebar field for the active pane, even when the selected tab was already
    // active.
    QTRY_COMPARE(QApplication::focusWidget(), pane);
}


void TstWorkspaceScreen::remoteTmuxBannerFollowsTheActiveTab()
{
    Screen s;
    // A second connection, server srv; with tmux marked unavailable its tabs are the ones that
    // bring up the banner.
    const ConnectionViewPtr server = s.fixture.addServer(QStringLiteral("srv"), QStringLiteral("/srv/projets"));
    server->setTmuxAvailable(false);
    s.open(kRoot + QStringLiteral("/local"));
    QCoro::waitFor(s.screen->openProject(server, projectForPath(QStringLiteral("/srv/projets/api"))));
    // Tab indexes are looked up by connection and path rather than assumed from the order of
    // opening.
    const int remote = s.state->tabIndexForPath(server, QStringLiteral("/srv/projets/api"));
    const int local = s.state->tabIndexForPath(s.state->localView(), kRoot + QStringLiteral("/local"));
    QVERIFY(remote >= 0 && local >= 0);
    QWidget *banner = s.screen->remoteTmuxBanner();
    s.state->selectTab(remote);
    // remoteTmuxMissing follows the active tab only: true on the server tab, false on the local
    // one.
    QVERIFY(s.state->remoteTmuxMissing());
    QVERIFY(banner->isVisible());
    QCOMPARE(banner->findChildren<QLabel *>().last()->text(), QStringLiteral("Ce serveur n'a pas tmux — sessions en shell simple, "
                                                                   "non persistantes. Installez tmux pour des sessions "
                                                                   "qui survivent."));
    s.state->selectTab(local);
    QVERIFY(!s.state->remoteTmuxMissing());
    QVERIFY(!banner->isVisible());
    // A server with tmux shows no banner.
    server->setTmuxAvailable(true);
    // Reselecting the server tab after tmux becomes available leaves the banner hidden.
    s.state->selectTab(remote);
    QVERIFY(!banner->isVisible());
}

void TstWorkspaceScreen::withoutTmuxTheDialogComesFirstAndTabsArePlainShells()
{
    TmuxFixture tmux;
    // SearchPathProfile is built from the fixture and lives for the whole case; with it, the local
    // view reports no tmux, as checked below.
    SearchPathProfile profile(tmux);
    WorkspaceFixture fixture(WorkspaceFixture::Tabs::Real);
    fixture.settings().setProjectsRoot(tmux.home() + QStringLiteral("/projets"));
    // Options{true}, unlike the Screen harness, gives a startup that shows TmuxMissingDialog and
    // holds startupFinished until it is answered.
    WorkspaceScreen screen(fixture.state(), fixture.settings(), WorkspaceScreen::Options{true});
    bool started = false;
    // Connected before show so the signal cannot be missed.
    connect(&screen, &WorkspaceScreen::startupFinished, this, [&started] { started = true; });
    screen.resize(1000, 600);
    screen.show();
    auto *dialog = waitForDialog<TmuxMissingDialog>(&screen);
    QVERIFY(dialog);
    QVERIFY(!fixture.state().localView()->tmuxAvailable());
    // The start waits for the dialog.
    QTest::qWait(200);
    QVERIFY(!started);
    // Choosing later releases the startup, and startupFinished then fires.
    dialog->laterButton()->click();
    QVERIFY(waitUntil([&] { return started; }));

    const QString folder = tmux.makeFolder(QStringLiteral("plain"));
    QCoro::waitFor(screen.openProject(fixture.state().localView(), projectForPath(folder)));
    QCOMPARE(fixture.state().sessions().size(), 1);
    // Real tabs are PtyTmuxSession objects; qobject_cast yields null otherwise, which the next
    // check catches.
    auto *session = qobject_cast<PtyTmuxSession *>(fixture.state().sessions().first());
    QVERIFY(session);
    // useTmux false: the tab runs a plain shell rather than a tmux client.
    QVERIFY(!session->useTmux());
    // The prompt of the profile, "$ ", once the interactive login shell is up.
    QVERIFY(waitUntil([&] { return terminalText(*session->terminal()).split(u'\n').contains(QStringLiteral("$")); }));
    // pwd's output containing the folder shows the shell started in the project folder.
    session->sendBytes("pwd\r");
    QVERIFY(waitUntil([&] { return terminalText(*session->terminal()).contains(folder); }));
    // No tmux session was created along the way.
    QVERIFY(tmux.sessions().isEmpty());
}

// After a key of the key bar, a quick command, the compose switch, a tab's close icon, or a dialog
// closed, typed keys go to the active terminal, or to the compose field when the user was there.
void TstWorkspaceScreen::theKeyboardGoesBackWhereTheUserTyped_data()
{
    QTest::addColumn<QString>("typingIn"); // "terminal" or "compose"
    // action picks a branch of the test; keyboardIn is terminal, compose or settings, the last
    // only for openBehindSettings, which checks focus itself and returns early.
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("keyboardIn");
    QTest::newRow("a key of the key bar") << "terminal" << "key" << "terminal";
    QTest::newRow("a key of the key bar, typing a message") << "compose" << "key" << "compose";
    QTest::newRow("a quick command") << "terminal" << "command" << "terminal";
    QTest::newRow("a quick command, typing a message") << "compose" << "command" << "compose";
    QTest::newRow("the compose switch shows the field") << "terminal" << "composeSwitch" << "compose";
    QTest::newRow("the compose switch hides the field") << "compose" << "composeSwitch" << "terminal";
    QTest::newRow("another tab's close icon") << "terminal" << "closeOther" << "terminal";
    QTest::newRow("the guide closed with Escape") << "terminal" << "guide" << "terminal";
    QTest::newRow("the guide closed, typing a message") << "compose" << "guide" << "compose";
    QTest::newRow("the settings closed with their close button") << "terminal" << "settings" << "terminal";
    QTest::newRow("a tab opening while the settings are open leaves them the keyboard")
        << "terminal" << "openBehindSettings" << "settings";
}

void TstWorkspaceScreen::theKeyboardGoesBackWhereTheUserTyped()
{
    QFETCH(QString, typingIn);
    QFETCH(QString, action);
    QFETCH(QString, keyboardIn);
    Screen s;
    // Showing the compose bar or not decides where the user is typing.
    s.settings->setComposeBarVisible(typingIn == QLatin1String("compose"));
    s.settings->setRightSidebarOpen(true);
    // One saved command, ls, gives the command panel a tile to click.
    s.settings->addCommand(SavedCommand{QStringLiteral("Lister"), QStringLiteral("ls")});
    s.screen->paneFactory = [](TmuxSession *) {
        auto *pane = new QWidget;
        pane->setFocusPolicy(Qt::StrongFocus);
        return pane;
    };
    // The command panel runs a tile's command through the screen, so it reaches the active tab.
    auto *commands = new CommandSidebar(*s.settings, [&s](const QString &command) { s.screen->runCommand(command); });
    s.screen->setCommandPanel(commands);
    WorkspaceScreen *screen = s.screen.get();
    // Guide and settings dialogs start detached, so the test keeps running while they are open.
    s.screen->onShowGuide = [screen] { startDetached(showGuideDialog(screen)); };
    s.screen->onShowSettings = [&s] { startDetached(showSettingsDialog(s.screen.get(), *s.state, *s.settings)); };
    // With two tabs, b is active at index 1 and a at index 0 is the tab whose close icon is
    // clicked.
    s.open(kRoot + "/a");
    s.open(kRoot + "/b");
    s.screen->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(s.screen.get()));
    QWidget *pane = s.screen->paneOf(s.state->activeSession());
    if (typingIn == QLatin1String("compose"))
        QTest::mouseClick(s.screen->composeBar()->field()->viewport(), Qt::LeftButton);
    else
        QTest::mouseClick(pane, Qt::LeftButton);
    // The focus must reach the starting place before the action, or the final check would prove
    // nothing.
    QTRY_COMPARE(QApplication::focusWidget(),
                 typingIn == QLatin1String("compose") ? static_cast<QWidget *>(s.screen->composeBar()->field()) : pane);

    if (action == QLatin1String("key")) {
        QTest::mouseClick(s.screen->keyBar()->keyButton(QStringLiteral("esc")), Qt::LeftButton);
    } else if (action == QLatin1String("command")) {
        CommandTile *tile = nullptr;
        for (CommandTile *candidate : commands->tiles())
            if (candidate->command().command == QLatin1String("ls"))
                tile = candidate;
        QVERIFY(tile);
        QTest::mouseClick(tile, Qt::LeftButton);
        // ls plus a carriage return goes to tab 1, the active one.
        QCOMPARE(s.tab(1)->sent, QByteArray("ls\r"));
    } else if (action == QLatin1String("composeSwitch")) {
        QTest::mouseClick(s.screen->keyBar()->findChild<QToolButton *>(QStringLiteral("composeToggle")), Qt::LeftButton);
    } else if (action == QLatin1String("closeOther")) {
        TabList *list = s.screen->tabStrip()->list();
        // Clicks tab 0's close icon, not the active tab's, leaving one session.
        QTest::mouseClick(list, Qt::LeftButton, {}, list->closeIconRect(0).center());
        QTRY_COMPARE(s.state->sessions().size(), qsizetype(1));
    } else if (action == QLatin1String("openBehindSettings")) {
        QTest::mouseClick(s.screen->findChild<QToolButton *>(QStringLiteral("settingsButton")), Qt::LeftButton);
        auto *settings = waitForDialog<SettingsDialog>(s.screen.get());
        QVERIFY(settings);
        // The settings dialog owns the focus before a tab opens behind it.
        QTRY_VERIFY(settings->isAncestorOf(QApplication::focusWidget()));
        QWidget *typing = QApplication::focusWidget();
        s.open(kRoot + "/c");
        QCOMPARE(s.state->activeSession()->project().path, kRoot + "/c");
        // Opening c makes it active, yet focus stays on the widget the user had in the settings
        // dialog.
        QTRY_COMPARE(QApplication::focusWidget(), typing);
        // Returns early; the final check of terminal or compose does not apply to this row.
        return;
    } else {
        const bool guide = action == QLatin1String("guide");
        QTest::mouseClick(s.screen->findChild<QToolButton *>(guide ? QStringLiteral("guideButton") : QStringLiteral("settingsButton")),
                          Qt::LeftButton);
        QDialog *dialog = guide ? static_cast<QDialog *>(waitForDialog<GuideDialog>(s.screen.get()))
                                : static_cast<QDialog *>(waitForDialog<SettingsDialog>(s.screen.get()));
        QVERIFY(dialog);
        // Focus may sit on the dialog itself or on one of its children.
        QTRY_VERIFY(dialog->isAncestorOf(QApplication::focusWidget()) || QApplication::focusWidget() == dialog);
        if (guide)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        else
            QTest::mouseClick(dialog->findChild<QToolButton *>(QStringLiteral("dialogClose")), Qt::LeftButton);
    }
    // The pane is looked up again after the action, since the session list may have changed.
    pane = s.screen->paneOf(s.state->activeSession());
    QWidget *expected = keyboardIn == QLatin1String("compose") ? static_cast<QWidget *>(s.screen->composeBar()->field()) : pane;
    QVERIFY(expected);
    // Focus may return after the event loop runs, hence QTRY.
    QTRY_COMPARE(QApplication::focusWidget(), expected);
}

// A strip too long to read shows a menu of every tab at its end; choosing one selects it.
void TstWorkspaceScreen::everyTabInAMenuOnceTheyOverflow()
{
    Screen s;
    // Two tabs fit, so the menu button stays hidden.
    for (const char *name : {"/a", "/b"})
        s.open(kRoot + name);
    TabMenuButton *button = s.screen->tabStrip()->menuButton();
    QVERIFY(!button->isVisible());
    // Eight more, ten in all, make the strip overflow.
    for (int i = 0; i < 8; ++i)
        s.open(kRoot + QStringLiteral("/p%1").arg(i));
    QTRY_VERIFY(button->isVisible());
    QVERIFY(s.screen->tabStrip()->overflows());
    // The button sits at the strip's end, beside the tabs and the arrows, never over them.
    QVERIFY(!button->geometry().intersects(s.screen->tabStrip()->list()->geometry()));
    QVERIFY(button->geometry().left() > s.screen->tabStrip()->rightArrow()->geometry().right());

    button->click();
    QMenu *menu = nullptr;
    // The menu is found by its object name, tabListMenu.
    QTRY_VERIFY((menu = s.screen->findChild<QMenu *>(QStringLiteral("tabListMenu"))) && menu->isVisible());
    // The menu has one action per open session.
    QCOMPARE(menu->actions().size(), s.state->sessions().size());
    // Picks the entry for folder a; choosing it activates that tab.
    choose(menu, QStringLiteral("a"));
    QTRY_COMPARE(s.state->activeSession()->project().path, kRoot + "/a");
    // It scrolled into view.
    TabList *list = s.screen->tabStrip()->list();
    // The chosen tab must be fully in view, one whole kTabWidth inside the list.
    QTRY_COMPARE(list->tabRect(s.state->activeIndex()).intersected(list->rect()).width(), tab_scroll::kTabWidth);

    // Closing from the end down to two tabs hides the button again.
    while (s.state->sessions().size() > 2)
        QCoro::waitFor(s.state->closeSession(s.state->sessions().last()));
    QTRY_VERIFY(!button->isVisible());
}

// A server tab shows at once, connecting (the server's login shell may take seconds): its label
// says so and a veil over its terminal names the server, until tmux has attached.
void TstWorkspaceScreen::aServerTabShowsConnectingUntilTmuxShows()
{
    Screen s;
    s.open(kRoot + QStringLiteral("/local"));
    // A server named atelier; its tab is opened through the screen, like a local one.
    const ConnectionViewPtr server = s.fixture.addServer(QStringLiteral("atelier"), QStringLiteral("/srv/projets"));
    QCoro::waitFor(s.screen->openProject(server, projectForPath(QStringLiteral("/srv/projets/api"))));
    const int remote = s.state->tabIndexForPath(server, QStringLiteral("/srv/projets/api"));
    QVERIFY(remote >= 0);
    TmuxSession *tab = s.state->sessions().at(remote);
    // A reference to the strip's tab items, read for their connecting flags.
    const QList<TabItem> &items = s.screen->tabStrip()->list()->tabs();
    QVERIFY(items.at(remote).connecting);
    // With two tabs, 1 - remote is the local tab's index.
    QVERIFY(!items.at(1 - remote).connecting); // this computer's tab never shows it
    ConnectingOverlay *veil = s.screen->connectingOverlayOf(tab);
    QVERIFY(veil && veil->isVisible());
    QCOMPARE(veil->message(), QStringLiteral("Connexion à «\u00A0atelier\u00A0»…"));

    // A login banner is not yet the tab's program; tmux attaching is.
    auto *fake = static_cast<FakeTmuxSession *>(tab);
    // Plain text from the login shell leaves the tab connecting.
    fake->print("Bienvenue sur l'atelier\r\n");
    QVERIFY(s.state->isTabConnecting(tab));
    // This output, control sequences before a prompt, ends the connecting state at once, without
    // polling.
    fake->print("\x1b[?1049h\x1b[H\x1b[2J$ ");
    QVERIFY(!s.state->isTabConnecting(tab));
    QVERIFY(!s.screen->tabStrip()->list()->tabs().at(remote).connecting);
    // The overlay is removed, so connectingOverlayOf returns null, possibly after the event loop
    // runs, hence QTRY.
    QTRY_VERIFY(!s.screen->connectingOverlayOf(tab));
}

// Creates the QApplication that widget tests need and runs every slot.
QTEST_MAIN(TstWorkspaceScreen)
#include "tst_workspace_screen.moc"
