/*
 * Covers Settings, which reads preferences from a QSettings store on load() and writes them back,
 * with flush() pushing pending writes to the file. init gives each case a new INI path, and the
 * helpers open a fresh QSettings on it: store() to plant or inspect raw values, preset() to write
 * one key before loading, loaded() to build and load a Settings. Reloading after a change checks
 * what was actually persisted, not just the in-memory state.
 */
#include "services/settings.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// Every case runs on a fresh preferences file in Kestrune's own storage format.
class TestSettings : public QObject {
    Q_OBJECT
private:
    QTemporaryDir _dir;
    int _counter = 0;
    QString _path;

    // Returns a new QSettings each call; the unique_ptr passed into Settings hands it ownership.
    std::unique_ptr<QSettings> store() const
    {
        return std::make_unique<QSettings>(_path, QSettings::IniFormat);
    }
    std::unique_ptr<Settings> loaded() const
    {
        auto s = std::make_unique<Settings>(store());
        s->load();
        return s;
    }
    void preset(const QString &key, const QVariant &value) const { store()->setValue(key, value); }

private slots:
    // The counter gives each case a fresh file inside the one temporary directory.
    void init() { _path = _dir.filePath(QStringLiteral("prefs-%1.ini").arg(++_counter)); }

    void defaultsWithoutPreferences();
    void legacyProjectsRoot();
    void emptyCommandListIsKept();
    void malformedEntriesAreSkipped();
    void fontSizeClamps_data();
    void fontSizeClamps();
    void bumpAtMaximumDoesNothing();
    void storedFontSizeLoads_data();
    void storedFontSizeLoads();
    void onboardingDoneNotifiesEveryTime();
    void tabLabels();
    void projectsRoots();
    void commandsRoundTripInOrder();
    void openTabsRoundTrip();
    void favoritesAndHiddenKeepOrder();
};

void TestSettings::defaultsWithoutPreferences()
{
    // The default root is built from HOME plus "projets", so HOME is pinned first.
    qputenv("HOME", "/home/someone");
    auto s = loaded();
    QCOMPARE(s->projectsRoots(), QStringList{QStringLiteral("/home/someone/projets")});
    QCOMPARE(s->fontSize(), 13.0);
    QVERIFY(!s->onboardingDone());
    QVERIFY(s->sidebarOpen());
    QVERIFY(!s->composeBarVisible());
    QVERIFY(s->rightSidebarOpen());
    QCOMPARE(s->commands(), SavedCommand::defaults());
    QCOMPARE(s->commands().size(), 3);
    QVERIFY(s->tabLabels().isEmpty());
    QCOMPARE(s->activeTabFor(), 0);
    QVERIFY(s->openTabsFor(QStringLiteral("local")).isEmpty());
}

void TestSettings::legacyProjectsRoot()
{
    // The old single-value key is read as the only root; a plain flush does not rewrite it as
    // projectsRoots, and only a later change stores the list with both entries.
    preset(QStringLiteral("projectsRoot"), QStringLiteral("/srv/work"));
    auto s = loaded();
    QCOMPARE(s->projectsRoots(), QStringList{QStringLiteral("/srv/work")});
    s->flush();
    QVERIFY(!store()->contains(QStringLiteral("projectsRoots")));
    s->addProjectsRoot(QStringLiteral("/srv/other"));
    s->flush();
    auto again = loaded();
    QCOMPARE(again->projectsRoots(), (QStringList{QStringLiteral("/srv/work"), QStringLiteral("/srv/other")}));
}

void TestSettings::emptyCommandListIsKept()
{
    {
        auto s = loaded();
        // Removing from the end keeps the remaining indexes valid. The reload must give an empty
        // list rather than the three defaults, so an emptied list is stored, not treated as unset.
        for (int i = s->commands().size() - 1; i >= 0; --i)
            s->removeCommandAt(i);
    }
    auto s = loaded();
    QVERIFY(s->commands().isEmpty());
}

void TestSettings::malformedEntriesAreSkipped()
{
    // Only "{oops" and the array "[1,2]" are dropped; the object missing command keeps its label
    // with an empty command.
    preset(QStringLiteral("commands"),
           QStringList{QStringLiteral("{\"label\":\"A\",\"command\":\"a\"}"), QStringLiteral("{oops"),
                       QStringLiteral("[1,2]"), QStringLiteral("{\"label\":\"B\"}")});
    // Unparsable tab labels load as an empty map; in tabs_local only the bad entry is skipped.
    preset(QStringLiteral("tabLabels"), QStringLiteral("not json"));
    preset(QStringLiteral("tabs_local"),
           QStringList{QStringLiteral("garbage"), QStringLiteral("{\"name\":\"d\",\"path\":\"/p/d\",\"tmux\":\"ot-d\"}")});
    auto s = loaded();
    QCOMPARE(s->commands(), (QList<SavedCommand>{{"A", "a"}, {"B", ""}}));
    QVERIFY(s->tabLabels().isEmpty());
    const auto tabs = s->openTabsFor(QStringLiteral("local"));
    QCOMPARE(tabs.size(), 1);
    QCOMPARE(tabs[0].value(QStringLiteral("tmux")), QStringLiteral("ot-d"));
}

void TestSettings::fontSizeClamps_data()
{
    QTest::addColumn<double>("requested");
    QTest::addColumn<double>("stored");
    // Requests are clamped to 9..28, both in memory and in what a reload sees.
    QTest::newRow("too big") << 40.0 << 28.0;
    QTest::newRow("too small") << 3.0 << 9.0;
    QTest::newRow("inside") << 15.0 << 15.0;
    QTest::newRow("upper bound") << 28.0 << 28.0;
}

void TestSettings::fontSizeClamps()
{
    QFETCH(double, requested);
    QFETCH(double, stored);
    {
        auto s = loaded();
        s->setFontSize(requested);
        QCOMPARE(s->fontSize(), stored);
    }
    QCOMPARE(loaded()->fontSize(), stored);
}

void TestSettings::bumpAtMaximumDoesNothing()
{
    auto s = loaded();
    s->setFontSize(28);
    s->flush();
    // Removing the stored key after reaching 28 lets the check below show that a bump past the
    // maximum writes nothing.
    store()->remove(QStringLiteral("fontSize"));
    QSignalSpy spy(s.get(), &Settings::changed);
    // At 28, +1 emits no changed signal; the -1 bump afterwards still starts from the in-memory 28
    // and gives 27.
    s->bumpFontSize(+1);
    QCOMPARE(spy.count(), 0);
    s->flush();
    QVERIFY(!store()->contains(QStringLiteral("fontSize")));
    s->bumpFontSize(-1);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(s->fontSize(), 27.0);
}

void TestSettings::storedFontSizeLoads_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<double>("loaded");
    QTest::newRow("a size in range is kept") << QVariant(15.5) << 15.5;
    // Text that parses as a number is accepted; non-numbers, empty text and nan fall back to 13,
    // while 1e308 and inf are numbers and get clamped to 28.
    QTest::newRow("a size written as text is read") << QVariant(QStringLiteral("16")) << 16.0;
    QTest::newRow("text that is no number gives the default") << QVariant(QStringLiteral("grand")) << 13.0;
    QTest::newRow("an empty value gives the default") << QVariant(QString()) << 13.0;
    QTest::newRow("nan gives the default") << QVariant(QStringLiteral("nan")) << 13.0;
    QTest::newRow("too big is clamped to 28") << QVariant(40.0) << 28.0;
    QTest::newRow("1e308 is clamped to 28") << QVariant(QStringLiteral("1e308")) << 28.0;
    QTest::newRow("inf is clamped to 28") << QVariant(QStringLiteral("inf")) << 28.0;
    QTest::newRow("zero is clamped to 9") << QVariant(0.0) << 9.0;
    QTest::newRow("negative is clamped to 9") << QVariant(-40.0) << 9.0;
}

void TestSettings::storedFontSizeLoads()
{
    QFETCH(QVariant, stored);
    QFETCH(double, loaded);
    preset(QStringLiteral("fontSize"), stored);
    auto s = this->loaded();
    QCOMPARE(s->fontSize(), loaded);
    s->bumpFontSize(-1); // the next bump starts from what was loaded
    // Bumping down from 9 stays at 9, hence the max.
    QCOMPARE(s->fontSize(), std::max(loaded - 1, 9.0));
}

void TestSettings::onboardingDoneNotifiesEveryTime()
{
    auto s = loaded();
    QSignalSpy spy(s.get(), &Settings::changed);
    // changed is emitted even when the value is already true, unlike the repeated tab label below.
    s->setOnboardingDone(true);
    s->setOnboardingDone(true);
    QCOMPARE(spy.count(), 2);
    QVERIFY(loaded()->onboardingDone());
}

void TestSettings::tabLabels()
{
    auto s = loaded();
    QSignalSpy spy(s.get(), &Settings::changed);
    const QString key = QStringLiteral("local::ot-demo-d44245d5185eb0f1");
    // Labels are stored as given, surrounding spaces included; setting the same label again emits
    // nothing.
    s->setTabLabel(key, QStringLiteral(" agent "));
    QCOMPARE(s->tabLabels().value(key), QStringLiteral(" agent "));
    s->setTabLabel(key, QStringLiteral(" agent "));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(loaded()->tabLabels().value(key), QStringLiteral(" agent "));

    // A blank-only label removes the entry as nullopt does; repeating the removal in either form
    // emits nothing.
    s->setTabLabel(key, QStringLiteral("   "));
    QVERIFY(!s->tabLabels().contains(key));
    QCOMPARE(spy.count(), 2);
    s->setTabLabel(key, QStringLiteral("   "));
    s->setTabLabel(key, std::nullopt);
    QCOMPARE(spy.count(), 2);
    QVERIFY(loaded()->tabLabels().isEmpty());
}

void TestSettings::projectsRoots()
{
    qputenv("HOME", "/h");
    auto s = loaded();
    QSignalSpy spy(s.get(), &Settings::changed);
    // With HOME at /h the default root is already /h/projets, so re-adding it and adding an empty
    // string change nothing and emit nothing.
    s->addProjectsRoot(QStringLiteral("/h/projets"));
    s->addProjectsRoot(QString());
    QCOMPARE(spy.count(), 0);
    s->removeProjectsRoot(QStringLiteral("/h/projets"));
    // The emptied list survives a reload instead of falling back to the default root.
    QVERIFY(s->projectsRoots().isEmpty());
    QVERIFY(loaded()->projectsRoots().isEmpty());
    // setProjectsRoot replaces the whole list with a single entry.
    s->setProjectsRoot(QStringLiteral("/x"));
    QCOMPARE(loaded()->projectsRoots(), QStringList{QStringLiteral("/x")});
}

void TestSettings::commandsRoundTripInOrder()
{
    auto s = loaded();
    s->addCommand({QStringLiteral("Tests \"unit\""), QStringLiteral("make test && echo ok")});
    s->updateCommandAt(0, {QStringLiteral("Claude"), QStringLiteral("claude")});
    // Indexes 99 and -1 are out of range and ignored, so the list ends as Claude, the two
    // remaining defaults and the added command: four entries, each a compact JSON object with
    // label before command.
    s->updateCommandAt(99, {QStringLiteral("x"), QStringLiteral("x")});
    s->removeCommandAt(-1);
    s->flush();
    const QStringList stored = store()->value(QStringLiteral("commands")).toStringList();
    QCOMPARE(stored.size(), 4);
    QCOMPARE(stored.first(), QStringLiteral("{\"label\":\"Claude\",\"command\":\"claude\"}"));
    QCOMPARE(loaded()->commands(), s->commands());
}

void TestSettings::openTabsRoundTrip()
{
    auto s = loaded();
    const TabRecord a{{"name", "a"}, {"path", "/p/a"}, {"tmux", "ot-a-1"}};
    s->saveOpenTabs(QStringLiteral("local"), {a});
    // The active tab index is stored on its own and read back by activeTabFor without an argument.
    s->saveActiveTab(2);
    s->flush();
    QCOMPARE(store()->value(QStringLiteral("tabs_local")).toStringList(),
             QStringList{QStringLiteral("{\"name\":\"a\",\"path\":\"/p/a\",\"tmux\":\"ot-a-1\"}")});
    auto again = loaded();
    QCOMPARE(again->openTabsFor(QStringLiteral("local")), QList<TabRecord>{a});
    QCOMPARE(again->activeTabFor(), 2);
    // Saving an empty list clears the stored tabs for that key.
    s->saveOpenTabs(QStringLiteral("local"), {});
    QVERIFY(loaded()->openTabsFor(QStringLiteral("local")).isEmpty());
}

void TestSettings::favoritesAndHiddenKeepOrder()
{
    auto s = loaded();
    // Lists keep the given order rather than being sorted, and entries for one profile id do not
    // leak to another.
    s->saveFavorites(QStringLiteral("p1"), {QStringLiteral("zeta"), QStringLiteral("alpha")});
    s->saveHidden(QStringLiteral("p1"), {QStringLiteral("only")});
    auto again = loaded();
    QCOMPARE(again->favoritesFor(QStringLiteral("p1")), (QStringList{QStringLiteral("zeta"), QStringLiteral("alpha")}));
    QCOMPARE(again->hiddenFor(QStringLiteral("p1")), QStringList{QStringLiteral("only")});
    QVERIFY(again->favoritesFor(QStringLiteral("local")).isEmpty());
}

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
