/*
 * Tests the application menu bar against a real window. The window holds a focused terminal pane
 * and a text field, on a workspace of fake tabs. Whatever the terminal would send to a tab's child
 * is collected in `typed`, so each test can check both what the model did and whether a key
 * reached the terminal. One group of tests covers the pure tab-cycling rule and the Linux shortcut
 * lists. Another checks menu titles and roles. The rest trigger commands, or press keys on the
 * focused widget, and look at the tabs, the window state, font size or clipboard.
 */
#include "widgets/app_menu_bar.h"

#include "workspace/app_state.h"
#include "workspace_fixture.h"
#include "terminal/core/terminal_emulator.h"
#include "terminal/view/terminal_view.h"
#include "services/settings.h"
#include "widgets/terminal_pane.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include "util/app_info.h"

#include <QMessageBox>
#include <QRegularExpression>
#include <QtTest>

namespace {
// A window with the menu bar, a terminal pane and a text field, on a model of fake tabs.
struct Window {
    // Declared first, so the settings and state pointers below are taken from an already-built
    // fixture.
    WorkspaceFixture fixture;
    Settings *settings = &fixture.settings();
    AppState *state = &fixture.state();
    QMainWindow window;
    AppMenuBar *menu = nullptr;
    // The constructor argument is passed through as given.
    TerminalEmulator terminal{1000};
    TerminalPane *pane = nullptr;
    QLineEdit *field = nullptr;
    QByteArray typed;

    explicit Window(int tabs)
    {
        // waitFor finishes each openProject before the next one starts, so tabs t0…t(n-1) exist in
        // order and the last one opened is active.
        for (int i = 0; i < tabs; ++i)
            QCoro::waitFor(state->openProject(state->localView(), projectForPath(QStringLiteral("/p/t%1").arg(i))));
        menu = new AppMenuBar(&window, *state, *settings);
        auto *central = new QWidget(&window);
        auto *layout = new QVBoxLayout(central);
        terminal.resize(80, 24);
        // What the emulator sends toward the child (keys, pastes), as a tab's session would take it.
        QObject::connect(&terminal, &TerminalEmulator::output, [this](const QByteArray &bytes) { typed += bytes; });
        pane = new TerminalPane(&terminal, [this](const QByteArray &bytes) { typed += bytes; }, *settings, central);
        field = new QLineEdit(central);
        layout->addWidget(pane, 1);
        layout->addWidget(field);
        window.setCentralWidget(central);
        window.resize(800, 600);
        window.show();
        // Shortcuts only fire in the active window, so the constructor waits until the window
        // really is active.
        QApplication::setActiveWindow(&window);
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // Keys in the tests start from the terminal view unless a test moves the focus.
        pane->view()->setFocus();
        QCoreApplication::processEvents();
    }
    QString activeName() const
    {
        return state->activeSession() ? state->activeSession()->project().name : QString();
    }
};
} // namespace

class TstAppMenuBar : public QObject {
    Q_OBJECT
private slots:
    void cycleTarget_data();
    void cycleTarget();
    void menusInOrder();
    void windowMenuInFrenchFollowsTheWindow();
    void aboutShowsTheVersion();
    void linuxKeysFollowTheTerminalConvention_data();
    void linuxKeysFollowTheTerminalConvention();
    void withoutTabsTheTabCommandsChangeNothing();
    void tabNumberPastTheTabsChangesNothing();
    void shortcutsReachCommandsFromTheTerminal_data();
    void shortcutsReachCommandsFromTheTerminal();
    void plainCtrlCReachesTheTerminal();
    void closeTabRemembersIt();
    void fontCommandsStayInRange();
    void editRequestsGoToTheFocusedField();
};

void TstAppMenuBar::cycleTarget_data()
{
    QTest::addColumn<int>("active");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("step");
    // The rows trace the wrapping. Active 2 of 3 with step +1 gives 0, active 0 with step -1 gives
    // 2, and an active index of 5 past a count of 3 still lands on 0.
    QTest::addColumn<int>("target"); // -1: nothing
    QTest::newRow("next from the last wraps") << 2 << 3 << 1 << 0;
    QTest::newRow("previous from the first wraps") << 0 << 3 << -1 << 2;
    QTest::newRow("next in the middle") << 1 << 3 << 1 << 2;
    QTest::newRow("single tab selects itself") << 0 << 1 << 1 << 0;
    QTest::newRow("no tab") << 0 << 0 << 1 << -1;
    QTest::newRow("active past the end") << 5 << 3 << 1 << 0;
}

void TstAppMenuBar::cycleTarget()
{
    QFETCH(int, active);
    QFETCH(int, count);
    QFETCH(int, step);
    QFETCH(int, target);
    // value_or(-1) turns "no target", the answer when there are no tabs, into the -1 used in the
    // data.
    QCOMPARE(AppMenuBar::cycleTarget(active, count, step).value_or(-1), target);
}

void TstAppMenuBar::menusInOrder()
{
    Window w(0);
    QStringList titles;
    for (QMenu *menu : w.menu->menus())
        titles << menu->title();
    QCOMPARE(titles, (QStringList{"Kestrune", "Édition", "Affichage", "Onglet", "Fenêtre", "Aide"}));
    QStringList tabItems;
    // Index 3 is the "Onglet" menu, and separators are written as "-" so their positions are
    // checked too.
    for (QAction *action : w.menu->menus().at(3)->actions())
        tabItems << (action->isSeparator() ? QStringLiteral("-") : action->text());
    QCOMPARE(tabItems, (QStringList{"Onglet suivant", "Onglet précédent", "-", "Onglet 1", "Onglet 2", "Onglet 3",
                                    "Onglet 4", "Onglet 5", "Onglet 6", "Onglet 7", "Onglet 8", "Dernier onglet", "-",
                                    "Rouvrir l'onglet fermé", "Fermer l'onglet"}));
    // These roles let Qt move Preferences and Quit into the platform's application menu.
    QCOMPARE(w.menu->action(Command::Preferences)->menuRole(), QAction::PreferencesRole);
    QCOMPARE(w.menu->action(Command::Quit)->menuRole(), QAction::QuitRole);
}

void TstAppMenuBar::windowMenuInFrenchFollowsTheWindow()
{
    Window w(0);
    // Index 4 is the "Fenêtre" menu.
    QMenu *windowMenu = w.menu->menus().at(4);
    QStringList items;
    for (QAction *action : windowMenu->actions())
        items << action->text();
    QCOMPARE(items, (QStringList{"Réduire", "Agrandir", "Plein écran"}));

    w.menu->action(Command::FullScreen)->trigger();
    QVERIFY(w.window.isFullScreen());
    w.menu->action(Command::FullScreen)->trigger();
    QVERIFY(!w.window.isFullScreen());
    // Made full screen by other means, the menu marks it when it opens.
    w.window.showFullScreen();
    // Emits the menu's aboutToShow without opening it, which runs the refresh that sets the check
    // marks from the window's current state.
    QMetaObject::invokeMethod(windowMenu, "aboutToShow");
    QVERIFY(w.menu->action(Command::FullScreen)->isChecked());
    QVERIFY(!w.menu->action(Command::Zoom)->isChecked());
    w.menu->action(Command::Zoom)->trigger();
    QVERIFY(w.window.windowState() & Qt::WindowMaximized);
    w.menu->action(Command::Minimize)->trigger();
    QVERIFY(w.window.isMinimized());
}

void TstAppMenuBar::aboutShowsTheVersion()
{
    Window w(0);
    QMenu *app = w.menu->menus().at(0);
    // The application menu's first action opens the About box, which the test finds by its object
    // name.
    app->actions().first()->trigger();
    auto *box = w.window.findChild<QMessageBox *>(QStringLiteral("aboutBox"));
    QVERIFY(box);
    QCOMPARE(box->windowTitle(), QStringLiteral("À propos de Kestrune"));
    QCOMPARE(box->text(), QStringLiteral("Kestrune ") + appVersion());
    // The version must be three dot-separated numbers, such as 1.4.0.
    QVERIFY(QRegularExpression(QStringLiteral("^\\d+\\.\\d+\\.\\d+$")).match(appVersion()).hasMatch());
}

void TstAppMenuBar::linuxKeysFollowTheTerminalConvention_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<QString>("keys");
    QTest::newRow("copy") << int(Command::Copy) << "Ctrl+Shift+C";
    QTest::newRow("paste") << int(Command::Paste) << "Ctrl+Shift+V";
    QTest::newRow("select all") << int(Command::SelectAll) << "Ctrl+Shift+A";
    QTest::newRow("close tab") << int(Command::CloseTab) << "Ctrl+Shift+W";
    QTest::newRow("reopen tab") << int(Command::ReopenTab) << "Ctrl+Shift+T";
    QTest::newRow("tab 1") << int(Command::Tab1) << "Alt+1";
    QTest::newRow("tab 8") << int(Command::Tab8) << "Alt+8";
    QTest::newRow("last tab") << int(Command::LastTab) << "Alt+9";
    QTest::newRow("next tab") << int(Command::NextTab) << "Ctrl+PgDown";
    QTest::newRow("previous tab") << int(Command::PreviousTab) << "Ctrl+PgUp";
    // A command with several shortcuts lists them joined by ';' in the order shortcutsFor returns
    // them.
    QTest::newRow("grow") << int(Command::GrowFont) << "Ctrl+=;Ctrl++";
    QTest::newRow("shrink") << int(Command::ShrinkFont) << "Ctrl+-";
    QTest::newRow("reset") << int(Command::ResetFont) << "Ctrl+0";
    QTest::newRow("preferences") << int(Command::Preferences) << "Ctrl+,";
    QTest::newRow("sidebar") << int(Command::ToggleSidebar) << "Ctrl+Shift+S";
    QTest::newRow("commands panel") << int(Command::ToggleRightSidebar) << "Ctrl+Shift+D";
}

void TstAppMenuBar::linuxKeysFollowTheTerminalConvention()
{
#ifdef Q_OS_MACOS
    QSKIP("the macOS keys are the menu's key equivalents");
#endif
    QFETCH(int, command);
    QFETCH(QString, keys);
    QStringList shown;
    for (const QKeySequence &sequence : shortcutsFor(Command(command)))
        shown << sequence.toString(QKeySequence::PortableText);
    QCOMPARE(shown.join(';'), keys);
}

void TstAppMenuBar::withoutTabsTheTabCommandsChangeNothing()
{
    Window w(0);
    QSignalSpy changed(w.state, &AppState::changed);
    for (Command command : {Command::CloseTab, Command::LastTab, Command::Tab1, Command::NextTab, Command::PreviousTab})
        w.menu->action(command)->trigger();
    // Lets queued signals arrive before the count is checked, so a late `changed` would still be
    // caught.
    QCoreApplication::processEvents();
    QCOMPARE(changed.size(), 0);
    QVERIFY(w.state->closedTabs().isEmpty());
}

void TstAppMenuBar::tabNumberPastTheTabsChangesNothing()
{
    Window w(3);
    w.state->selectTab(1);
    // With three tabs, Tab5 has no tab to select, and the active index stays 1.
    w.menu->action(Command::Tab5)->trigger();
    QCOMPARE(w.state->activeIndex(), 1);
}

void TstAppMenuBar::shortcutsReachCommandsFromTheTerminal_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("active");
    const int ctrl = int(Qt::ControlModifier);
    // The Window starts with t2 active, so "next" wraps to t0, "previous" gives t1, and Alt+9
    // selects the last tab, t2.
    QTest::newRow("next tab wraps") << int(Qt::Key_PageDown) << ctrl << "t0";
    QTest::newRow("previous tab") << int(Qt::Key_PageUp) << ctrl << "t1";
    QTest::newRow("tab 1") << int(Qt::Key_1) << int(Qt::AltModifier) << "t0";
    QTest::newRow("tab 2") << int(Qt::Key_2) << int(Qt::AltModifier) << "t1";
    QTest::newRow("last tab") << int(Qt::Key_9) << int(Qt::AltModifier) << "t2";
}

void TstAppMenuBar::shortcutsReachCommandsFromTheTerminal()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, active);
    Window w(3); // t2 active
    QCOMPARE(QApplication::focusWidget(), w.pane->view());
    QTest::keyClick(w.pane->view(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(w.activeName(), active);
    // A shortcut that a command handles must not also be sent to the terminal's child.
    QVERIFY(w.typed.isEmpty());
}

void TstAppMenuBar::plainCtrlCReachesTheTerminal()
{
    Window w(2);
    QTest::keyClick(w.pane->view(), Qt::Key_C, Qt::ControlModifier);
    // Without Shift, Ctrl+C reaches the child as byte 0x03 and no command runs.
    QCOMPARE(w.typed, QByteArray("\x03"));
    QCOMPARE(w.state->sessions().size(), 2);
    w.typed.clear();
    QTest::keyClick(w.pane->view(), Qt::Key_W, Qt::ControlModifier);
    // The close-tab shortcut needs Shift, so plain Ctrl+W must not close anything.
    QCOMPARE(w.typed, QByteArray("\x17")); // erases a word; the tab stays
    QCOMPARE(w.state->sessions().size(), 2);
}

void TstAppMenuBar::closeTabRemembersIt()
{
    Window w(2);
    // With two tabs, t1 is active, so it is the one closed and remembered.
    QTest::keyClick(w.pane->view(), Qt::Key_W, Qt::ControlModifier | Qt::ShiftModifier);
    // QTRY_COMPARE keeps polling, so the close does not have to finish inside the key press.
    QTRY_COMPARE(w.state->sessions().size(), 1);
    QCOMPARE(w.state->closedTabs().size(), 1);
    QCOMPARE(w.state->closedTabs().first().name, QStringLiteral("t1"));
    QTest::keyClick(w.pane->view(), Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier);
    QTRY_COMPARE(w.state->sessions().size(), 2);
    // Reopening makes the restored tab active again.
    QCOMPARE(w.activeName(), QStringLiteral("t1"));
    QVERIFY(w.typed.isEmpty());
}

void TstAppMenuBar::fontCommandsStayInRange()
{
    Window w(0);
    w.settings->setFontSize(20);
    // Eleven grows starting from 20 end at 28, which shows that growth stops there. Reset gives
    // 13, and one shrink from 13 gives 12.
    for (int i = 0; i < 11; ++i)
        w.menu->action(Command::GrowFont)->trigger();
    QCOMPARE(w.settings->fontSize(), 28.0);
    w.menu->action(Command::ResetFont)->trigger();
    QCOMPARE(w.settings->fontSize(), 13.0);
    w.menu->action(Command::ShrinkFont)->trigger();
    QCOMPARE(w.settings->fontSize(), 12.0);
}

void TstAppMenuBar::editRequestsGoToTheFocusedField()
{
    Window w(1);
    w.field->setText(QStringLiteral("bonjour"));
    w.field->setFocus();
    QCOMPARE(QApplication::focusWidget(), w.field);
    // With the field focused, the Ctrl+Shift edit shortcuts act on the field instead of the
    // terminal.
    QTest::keyClick(w.field, Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(w.field->selectedText(), QStringLiteral("bonjour"));
    QTest::keyClick(w.field, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("bonjour"));
    // Moving to the end (7 characters) and clearing the selection makes the paste append instead
    // of replacing the selected text.
    w.field->setCursorPosition(7);
    w.field->deselect();
    QTest::keyClick(w.field, Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(w.field->text(), QStringLiteral("bonjourbonjour"));

    // In the terminal: paste goes through the terminal's paste, select all then copy the screen.
    w.terminal.write("ligne un\r\nligne deux");
    w.pane->view()->setFocus();
    QGuiApplication::clipboard()->setText(QStringLiteral("collé"));
    QTest::keyClick(w.pane->view(), Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
    // The terminal's paste delivers the clipboard text to the child through `typed`.
    QCOMPARE(QString::fromUtf8(w.typed), QStringLiteral("collé"));
    QTest::keyClick(w.pane->view(), Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::keyClick(w.pane->view(), Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    // The "\r\n" written above reads back as a plain '\n' between screen lines. The remaining rows
    // may follow, so only the start is compared.
    QVERIFY(QGuiApplication::clipboard()->text().startsWith(QStringLiteral("ligne un\nligne deux")));
}

QTEST_MAIN(TstAppMenuBar)
#include "tst_app_menu_bar.moc"
