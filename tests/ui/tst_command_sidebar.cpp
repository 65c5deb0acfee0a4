// The quick commands panel and its dialog on the offscreen platform, over a real Settings.
#include "widgets/command_dialog.h"
#include "widgets/command_sidebar.h"

#include "services/settings.h"

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

// Registers std::optional<SavedCommand> with the meta-type system so trimming_data can declare it
// as a column and trimming can QFETCH it; QCOMPARE on two optionals then compares the SavedCommand
// values with their equality operator.
Q_DECLARE_METATYPE(std::optional<SavedCommand>)

namespace {

// Per-test fixture: a real Settings over an INI file in a fresh temporary directory, and a sidebar
// whose run callback appends each command to ran, so a test can see what a click would run without
// any terminal behind it.
struct Panel {
    // Declared before settings and panel so it is built first and destroyed last: the INI path
    // comes from it, and members are destroyed in reverse order, so the panel goes before the
    // Settings it reads and the directory goes after both.
    QTemporaryDir dir;
    Settings settings{std::make_unique<QSettings>(dir.filePath("prefs.ini"), QSettings::IniFormat)};
    QStringList ran;
    std::unique_ptr<CommandSidebar> panel;

    Panel()
    {
        // Loaded before the panel exists so its first tiles come from the loaded list; on a fresh
        // file that list is SavedCommand::defaults(), as defaultsAndEmptyList checks.
        settings.load();
        panel = std::make_unique<CommandSidebar>(settings, [this](const QString &command) { ran << command; });
        // Sized to the sidebar's own kWidth so the tiles lay out at their real width;
        // defaultsAndEmptyList pins that constant to 230.
        panel->resize(CommandSidebar::kWidth, 500);
        panel->show();
        QVERIFY(QTest::qWaitForWindowExposed(panel.get()));
    }
    // The tiles' labels in display order, so edits and deletions can be checked by position as
    // well as by content.
    QStringList labels() const
    {
        QStringList labels;
        for (CommandTile *tile : panel->tiles())
            labels << tile->command().label;
        return labels;
    }
    CommandDialog *dialog() const
    {
        CommandDialog *found = nullptr;
        // Polls up to 5000 ms for a CommandDialog child of the panel that is also visible; found
        // keeps whatever the last findChild returned, and callers use it directly.
        QTest::qWaitFor([&] { return (found = panel->findChild<CommandDialog *>()) && found->isVisible(); }, 5000);
        return found;
    }
    // Opens a tile's options menu and picks the entry with that text.
    void choose(int row, const QString &entry)
    {
        // The options button on a tile opens its menu; the menu is looked up by its object name
        // and must be visible before its actions are read.
        panel->tiles().at(row)->optionsButton()->click();
        QMenu *menu = nullptr;
        QTRY_VERIFY((menu = panel->findChild<QMenu *>("commandMenu")) && menu->isVisible());
        // Triggers every action whose text equals entry exactly; an entry that matches no action
        // triggers nothing, so a call only opens and closes the menu.
        for (QAction *action : menu->actions())
            if (action->text() == entry)
                action->trigger();
        // Closed afterwards so the menu does not stay over the panel and catch the clicks of later
        // steps.
        menu->close();
    }
};

} // namespace

class TestCommandSidebar : public QObject {
    Q_OBJECT
private slots:
    void defaultsAndEmptyList();
    void clickRunsTheCommand();
    void trimming_data();
    void trimming();
    void addThroughTheDialog();
    void blankCommandKeepsTheDialogOpen();
    void editKeepsThePlaceDeleteRemovesTheRow();
};

// Covers both ends of the list: the default tiles with no empty-state text, then every row removed
// through Settings until the placeholder appears.
void TestCommandSidebar::defaultsAndEmptyList()
{
    Panel p;
    QCOMPARE(p.panel->width(), 230);
    QCOMPARE(p.panel->tiles().size(), SavedCommand::defaults().size());
    QCOMPARE(p.panel->tiles().size(), 3);
    QVERIFY(!p.panel->emptyText()->isVisible());
    QCOMPARE(p.panel->addButton()->toolTip(), QString("Ajouter une commande"));
    // Removed from the last index down so each index is still valid when its turn comes; going
    // upward with three rows would remove 0, then 1, then try 2 on a list of one.
    for (int i = p.panel->tiles().size() - 1; i >= 0; --i)
        p.settings.removeCommandAt(i);
    // QTRY because the panel rebuilds its tiles after Settings changes, not within the removal
    // call itself.
    QTRY_COMPARE(p.panel->tiles().size(), 0);
    QVERIFY(p.panel->emptyText()->isVisible());
    QCOMPARE(p.panel->emptyText()->text(), QString("Aucune commande.\nAjoutez-en une avec +"));
}

// A click on the tile body runs its command once through the callback; the options menu must not
// run anything.
void TestCommandSidebar::clickRunsTheCommand()
{
    Panel p;
    CommandTile *second = p.panel->tiles().at(1);
    QTest::mouseClick(second, Qt::LeftButton, {}, QPoint(20, second->height() / 2));
    QCOMPARE(p.ran, QStringList{SavedCommand::defaults().at(1).command});
    // The options button opens its menu; it runs nothing.
    p.choose(0, QString());
    QCOMPARE(p.ran.size(), 1);
}

void TestCommandSidebar::trimming_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("command");
    QTest::addColumn<std::optional<SavedCommand>>("saved");
    // Both fields are trimmed at their ends: "  Tests  " becomes "Tests" and "\tnpm test \n"
    // becomes "npm test".
    QTest::newRow("both trimmed") << "  Tests  " << "\tnpm test \n" << std::optional(SavedCommand{"Tests", "npm test"});
    // When the label is empty or blank, it takes the trimmed command, so "  claude  " gives label
    // and command both "claude".
    QTest::newRow("an empty label takes the trimmed command")
        << "" << "  claude  " << std::optional(SavedCommand{"claude", "claude"});
    QTest::newRow("a blank label takes the trimmed command")
        << "   " << "codex" << std::optional(SavedCommand{"codex", "codex"});
    QTest::newRow("inner spaces are kept") << "Log" << " git  log -1 " << std::optional(SavedCommand{"Log", "git  log -1"});
    // A command that is blank after trimming gives no SavedCommand at all, whatever the label
    // says.
    QTest::newRow("a blank command saves nothing") << "Nom" << "   " << std::optional<SavedCommand>();
    QTest::newRow("an empty command saves nothing") << "" << "" << std::optional<SavedCommand>();
}

void TestCommandSidebar::trimming()
{
    QFETCH(QString, label);
    QFETCH(QString, command);
    QFETCH(std::optional<SavedCommand>, saved);
    // commandFromFields is static, so the trimming rules are checked here without opening a
    // dialog.
    QCOMPARE(CommandDialog::commandFromFields(label, command), saved);
}

void TestCommandSidebar::addThroughTheDialog()
{
    Panel p;
    p.panel->addButton()->click();
    CommandDialog *dialog = p.dialog();
    QCOMPARE(dialog->windowTitle(), QString("Nouvelle commande"));
    QVERIFY(dialog->labelField()->text().isEmpty() && dialog->commandField()->text().isEmpty());
    QCOMPARE(dialog->labelField()->placeholderText(), QString("Claude Code"));
    QCOMPARE(dialog->commandField()->placeholderText(), QString("claude"));
    dialog->commandField()->setText("  make check ");
    // Return in the command field must not submit; the dialog only saves through its save button.
    QTest::keyClick(dialog->commandField(), Qt::Key_Return); // Return does not save
    QVERIFY(dialog->isVisible());
    dialog->saveButton()->click();
    // Three defaults plus the new one makes four rows; the label was left empty, so it took the
    // trimmed command "make check".
    QTRY_COMPARE(p.labels().size(), 4);
    QCOMPARE(p.settings.commands().last(), (SavedCommand{"make check", "make check"}));

    p.panel->addButton()->click();
    dialog = p.dialog();
    dialog->commandField()->setText("ignored");
    dialog->cancelButton()->click();
    // After Cancel the dialog is gone from the panel's children, and Settings still holds four
    // commands.
    QTRY_VERIFY(!p.panel->findChild<CommandDialog *>());
    QCOMPARE(p.settings.commands().size(), 4);
}

void TestCommandSidebar::blankCommandKeepsTheDialogOpen()
{
    Panel p;
    p.panel->addButton()->click();
    CommandDialog *dialog = p.dialog();
    dialog->labelField()->setText("Nom");
    dialog->commandField()->setText("   ");
    dialog->saveButton()->click();
    // A command of spaces only is refused: the dialog stays up and Settings keeps its three
    // defaults.
    QVERIFY(dialog->isVisible());
    QCOMPARE(p.settings.commands().size(), 3);
    // Rejected so that no dialog is left open when the fixture is torn down.
    dialog->reject();
}

void TestCommandSidebar::editKeepsThePlaceDeleteRemovesTheRow()
{
    Panel p;
    const QList<SavedCommand> defaults = SavedCommand::defaults();
    // Editing row 1 opens the dialog titled like the menu entry and filled with that row's label
    // and command.
    p.choose(1, "Modifier");
    CommandDialog *dialog = p.dialog();
    QCOMPARE(dialog->windowTitle(), QString("Modifier"));
    QCOMPARE(dialog->labelField()->text(), defaults.at(1).label);
    QCOMPARE(dialog->commandField()->text(), defaults.at(1).command);
    dialog->labelField()->setText("Deuxième");
    dialog->saveButton()->click();
    // The edited command keeps its place between rows 0 and 2 instead of moving to the end of the
    // list.
    QTRY_COMPARE(p.labels(), QStringList({defaults.at(0).label, "Deuxième", defaults.at(2).label}));

    // Deleting removes row 0 at once, so the edited row moves to the front and Settings holds two
    // commands.
    p.choose(0, "Supprimer"); // no confirmation
    QTRY_COMPARE(p.labels(), QStringList({"Deuxième", defaults.at(2).label}));
    QCOMPARE(p.settings.commands().size(), 2);
}

QTEST_MAIN(TestCommandSidebar)
#include "tst_command_sidebar.moc"
