// The session picker: its texts, and the flows of the workspace screen that show it, on a real
// tmux server.
#include "screens/workspace_screen.h"
#include "widgets/session_picker_dialog.h"
#include "widgets/session_tiles.h"

#include "platform/pty_process.h"
#include "services/settings.h"
#include "tmux_fixture.h"
#include "util/tmux_text.h"
#include "widgets/tab_dialogs.h"
#include "workspace_fixture.h"

#include <QPushButton>
#include <QToolButton>
#include <QtTest>

namespace {

// A shown workspace screen whose tabs are real tmux clients.
struct Screen {
    // Members are initialised in declaration order: state refers into fixture and local is taken
    // from state, so fixture must stay declared first.
    WorkspaceFixture fixture{WorkspaceFixture::Tabs::Real};
    AppState &state = fixture.state();
    ConnectionViewPtr local = state.localView();
    std::unique_ptr<WorkspaceScreen> screen;

    Screen()
    {
        // paneFactory hands each tab a blank QWidget, so no terminal is drawn while tabs still
        // attach real tmux clients.
        screen = std::make_unique<WorkspaceScreen>(state, fixture.settings(), WorkspaceScreen::Options{false});
        screen->paneFactory = [](TmuxSession *) { return new QWidget; };
        screen->resize(1000, 600);
        screen->show();
        QVERIFY(QTest::qWaitForWindowExposed(screen.get()));
    }

    // One name per open tab, in the order state.sessions() holds them; an empty list means no tab
    // was opened.
    QStringList tabNames() const
    {
        QStringList names;
        for (TmuxSession *session : state.sessions())
            names << session->project().tmux;
        return names;
    }
};

// Polls up to 10 s for a visible child of type T under parent; gives nullptr when none is found,
// which callers check with QVERIFY.
template<typename T>
T *waitForDialog(QWidget *parent)
{
    T *found = nullptr;
    waitUntil([&] { return (found = parent->findChild<T *>()) && found->isVisible(); }, 10000);
    return found;
}

// First push button whose text matches exactly, or nullptr; callers click the result directly.
QPushButton *button(QWidget *dialog, const QString &text)
{
    for (QPushButton *candidate : dialog->findChildren<QPushButton *>())
        if (candidate->text() == text)
            return candidate;
    return nullptr;
}

// The tile whose session has that name, or nullptr when the picker lists no such session.
SessionTile *tileOf(SessionPickerDialog *picker, const QString &name)
{
    for (SessionTile *tile : picker->tiles())
        if (tile->session().name == name)
            return tile;
    return nullptr;
}

// Session names in the picker's tile order; the fresh tile is not among tiles().
QStringList namesIn(const SessionPickerDialog *picker)
{
    QStringList names;
    for (const SessionTile *tile : picker->tiles())
        names << tile->session().name;
    return names;
}

// Sorts a copy, so tile and tmux lists can be compared whatever order each side produces.
QStringList sorted(QStringList names)
{
    names.sort();
    return names;
}

// All sessions share the path /p/demo; note the arguments take attached before activity, while
// FolderSession is built with attached first too.
FolderSession sessionAt(const QString &name, const QDateTime &created, const QDateTime &activity, int attached,
                        const QString &command)
{
    return FolderSession{name, QStringLiteral("/p/demo"), created, attached, activity, command};
}

} // namespace

class TstSessionPicker : public QObject {
    Q_OBJECT
private slots:
    void ago_data();
    void ago();
    void frenchDate_data();
    void frenchDate();
    void rowsShowEachSession();
    void openingDecidesOnThePicker_data();
    void openingDecidesOnThePicker();
    void pickerChoice_data();
    void pickerChoice();
    void killFromThePicker_data();
    void killFromThePicker();
    void killingTheLastSessionLeavesTheFreshRow();
    void aSessionOpenInThisWindowSaysSo_data();
    void aSessionOpenInThisWindowSaysSo();
};

void TstSessionPicker::ago_data()
{
    // Offsets are subtracted from a fixed now, so a positive value lies in the past and a negative
    // one in the future.
    QTest::addColumn<qint64>("secondsAgo");
    QTest::addColumn<QString>("text");
    // Under 60 s reads "à l'instant"; minutes and hours are truncated, not rounded, so 3599 s
    // gives "il y a 59 min" and 3600 s gives "il y a 1 h".
    QTest::newRow("30 s: just now") << qint64(30) << "à l'instant";
    QTest::newRow("59 s: still just now") << qint64(59) << "à l'instant";
    QTest::newRow("1 min") << qint64(60) << "il y a 1 min";
    QTest::newRow("59 min 59 s: minutes truncated") << qint64(59 * 60 + 59) << "il y a 59 min";
    QTest::newRow("60 min: hours") << qint64(3600) << "il y a 1 h";
    QTest::newRow("23 h 59 min") << qint64(23 * 3600 + 59 * 60) << "il y a 23 h";
    QTest::newRow("24 h: days") << qint64(24 * 3600) << "il y a 1 j";
    QTest::newRow("ten days") << qint64(10 * 86400 + 5) << "il y a 10 j";
    // A time ahead of now, as from another machine's clock, also reads "à l'instant" rather than a
    // negative age.
    QTest::newRow("in the future (another machine's clock): just now") << qint64(-7200) << "à l'instant";
}

void TstSessionPicker::ago()
{
    QFETCH(qint64, secondsAgo);
    QFETCH(QString, text);
    // A fixed now keeps each row independent of the real clock.
    const QDateTime now(QDate(2026, 12, 17), QTime(10, 0));
    QCOMPARE(_ago(now.addSecs(-secondsAgo), now), text);
}

void TstSessionPicker::frenchDate_data()
{
    QTest::addColumn<QDateTime>("time");
    QTest::addColumn<QString>("text");
    // Seconds are dropped and hours and minutes are zero-padded; "mars" and "août" stay whole
    // while "janv.", "févr." and "déc." are abbreviated.
    QTest::newRow("the example") << QDateTime(QDate(2025, 3, 5), QTime(9, 7)) << "5 mars 2025 à 09:07";
    QTest::newRow("midnight, the first of the month")
        << QDateTime(QDate(2026, 1, 1), QTime(0, 0)) << "1 janv. 2026 à 00:00";
    QTest::newRow("february") << QDateTime(QDate(2024, 2, 29), QTime(12, 30)) << "29 févr. 2024 à 12:30";
    QTest::newRow("august") << QDateTime(QDate(2025, 8, 15), QTime(8, 5)) << "15 août 2025 à 08:05";
    QTest::newRow("the last minute of the year")
        << QDateTime(QDate(2024, 12, 31), QTime(23, 59, 59)) << "31 déc. 2024 à 23:59";
}

void TstSessionPicker::frenchDate()
{
    QFETCH(QDateTime, time);
    QFETCH(QString, text);
    QCOMPARE(_frenchDate(time), text);
}

void TstSessionPicker::rowsShowEachSession()
{
    // The injected clock function makes the picker read this now, so the activity 180 s before it
    // shows as "il y a 3 min".
    const QDateTime now(QDate(2026, 12, 17), QTime(10, 0));
    const QDateTime created(QDate(2025, 3, 5), QTime(9, 7));
    // Tiles keep the order of this list: "ot-demo-2" stays first though its activity is older.
    const QList<FolderSession> sessions{sessionAt("ot-demo-2", created, now.addSecs(-180), 2, "claude"),
                                        sessionAt("ot-demo", created, now.addSecs(-30), 0, "-zsh")};
    auto *picker = new SessionPickerDialog(QStringLiteral("demo"), sessions, {}, {}, nullptr, [now] { return now; });
    std::unique_ptr<SessionPickerDialog> owner(picker);
    // The title puts no-break spaces inside the guillemets around the folder name.
    QCOMPARE(picker->windowTitle(), QStringLiteral("Sessions de «\u00A0demo\u00A0»"));
    QCOMPARE(picker->introText(), SessionPickerDialog::introFor(2));
    QCOMPARE(namesIn(picker), (QStringList{"ot-demo-2", "ot-demo"}));
    // Three detail lines: creation date, last activity with the running command, and attachment;
    // two attached clients still read "Attachée à un appareil".
    QCOMPARE(picker->tiles().at(0)->details(),
             QStringLiteral("Créée le 5 mars 2025 à 09:07\nDernière activité il y a 3 min · claude\nAttachée à un appareil"));
    QCOMPARE(picker->tiles().at(1)->details(),
             QStringLiteral("Créée le 5 mars 2025 à 09:07\nDernière activité à l'instant · -zsh\nDétachée"));
    // The fresh tile is offered alongside existing sessions, not only when there are none.
    QVERIFY(picker->freshTile());
    QCOMPARE(picker->tiles().at(0)->deleteButton()->toolTip(), QStringLiteral("Fermer cette session"));

    // introFor has three texts: none, exactly one, and several, so 3 gives the same text as 2.
    QCOMPARE(SessionPickerDialog::introFor(0),
             QStringLiteral("Aucune session tmux en cours pour ce dossier. Démarrez-en une neuve."));
    QCOMPARE(SessionPickerDialog::introFor(1),
             QStringLiteral("Une session tmux existe pour ce dossier. Reprenez-la — son travail continue exactement "
                            "où il en était — ou démarrez-en une neuve."));
    QCOMPARE(SessionPickerDialog::introFor(3),
             QStringLiteral("Plusieurs sessions tmux existent pour ce dossier. Reprenez celle de votre choix — son "
                            "travail continue exactement où il en était."));
}

// The sessions made in the folder before it is opened ("{c}": its canonical name), and whether
// the picker shows; without it the tab opens on the canonical session.
void TstSessionPicker::openingDecidesOnThePicker_data()
{
    // Names in which "{c}" stands for the project's canonical tmux name.
    QTest::addColumn<QStringList>("made");
    QTest::addColumn<bool>("picker");
    QTest::newRow("no session: the tab opens and makes the canonical one") << QStringList{} << false;
    QTest::newRow("only the canonical session: the tab opens on it") << QStringList{"{c}"} << false;
    QTest::newRow("one session under another name: the picker") << QStringList{"ot-demo"} << true;
    QTest::newRow("the canonical session and another: the picker") << QStringList{"{c}", "{c}-2"} << true;
}

void TstSessionPicker::openingDecidesOnThePicker()
{
    QFETCH(QStringList, made);
    QFETCH(bool, picker);
    // Each row gets its own tmux server and folder, so sessions of one row never reach the next.
    TmuxFixture tmux;
    QVERIFY(tmux.isValid());
    const Project project = projectForPath(tmux.makeFolder(QStringLiteral("demo")));
    // The loop takes each name by value, so replace rewrites the copy and leaves made unchanged
    // for the size check below.
    for (QString name : made)
        QVERIFY(tmux.newSession(name.replace(QStringLiteral("{c}"), project.tmux), project.path));

    Screen s;
    bool done = false;
    // done is set when the openProject task finishes, whether it opened a tab or the picker was
    // rejected.
    QCoro::connect(s.screen->openProject(s.local, project), s.screen.get(), [&done] { done = true; });
    if (picker) {
        auto *dialog = waitForDialog<SessionPickerDialog>(s.screen.get());
        QVERIFY(dialog);
        // One tile per session made in the folder; the fresh tile is not counted in tiles().
        QCOMPARE(dialog->tiles().size(), made.size());
        dialog->reject();
    }
    QVERIFY(waitUntil([&] { return done; }));
    QCOMPARE(s.tabNames(), picker ? QStringList{} : QStringList{project.tmux});
    // Without a picker the single tab must also attach exactly one tmux client to the canonical
    // session.
    if (!picker)
        QVERIFY(waitUntil([&] { return tmux.clients(project.tmux).size() == 1; }));
}

void TstSessionPicker::pickerChoice_data()
{
    QTest::addColumn<QString>("action"); // a session's name, "fresh", "cancel" or "escape"
    QTest::addColumn<QStringList>("tabs");
    QTest::newRow("a session's row resumes it") << "ot-demo" << QStringList{"ot-demo"};
    QTest::newRow("the fresh row opens the first free name") << "fresh" << QStringList{"{c}-2"};
    QTest::newRow("Annuler opens nothing") << "cancel" << QStringList{};
    QTest::newRow("Escape opens nothing") << "escape" << QStringList{};
}

void TstSessionPicker::pickerChoice()
{
    QFETCH(QString, action);
    QFETCH(QStringList, tabs);
    TmuxFixture tmux;
    QVERIFY(tmux.isValid());
    const Project project = projectForPath(tmux.makeFolder(QStringLiteral("demo")));
    // The canonical session plus another, which the previous test shows is a case where the picker
    // opens.
    QVERIFY(tmux.newSession(project.tmux, project.path));
    QVERIFY(tmux.newSession(QStringLiteral("ot-demo"), project.path));

    Screen s;
    // What the start-up and the periodic refresh know: the sessions alive on the host.
    QCoro::waitFor(s.state.refreshLiveSessions());
    bool done = false;
    QCoro::connect(s.screen->openProject(s.local, project), s.screen.get(), [&done] { done = true; });
    auto *picker = waitForDialog<SessionPickerDialog>(s.screen.get());
    QVERIFY(picker);
    if (action == QLatin1String("fresh"))
        QTest::mouseClick(picker->freshTile(), Qt::LeftButton);
    else if (action == QLatin1String("cancel"))
        button(picker, QStringLiteral("Annuler"))->click();
    else if (action == QLatin1String("escape"))
        QTest::keyClick(picker, Qt::Key_Escape);
    else
        QTest::mouseClick(tileOf(picker, action), Qt::LeftButton);
    QVERIFY(waitUntil([&] { return done; }));

    QStringList expected;
    // Copies by value to replace "{c}"; "fresh" expects "{c}-2" because the canonical name is
    // already taken by a live session.
    for (QString name : tabs)
        expected << name.replace(QStringLiteral("{c}"), project.tmux);
    QCOMPARE(s.tabNames(), expected);
    if (!expected.isEmpty()) {
        // The tab on a fresh "-2" session is labelled "demo (2)"; resuming an existing session
        // keeps the plain folder label.
        QCOMPARE(s.state.tabLabelOf(s.state.sessions().first()),
                 action == QLatin1String("fresh") ? QStringLiteral("demo (2)") : QStringLiteral("demo"));
        // The opened tab must attach one client to the chosen session.
        QVERIFY(waitUntil([&] { return tmux.clients(expected.first()).size() == 1; }));
    }
}

void TstSessionPicker::killFromThePicker_data()
{
    QTest::addColumn<bool>("attached");
    QTest::addColumn<bool>("confirm");
    QTest::addColumn<QString>("question");
    QTest::newRow("a detached session: its work is lost")
        << false << true << "La session «\u00A0ot-demo\u00A0» et tout son travail en cours seront définitivement perdus.";
    QTest::newRow("a session a device shows: the device is named")
        << true << true
        << "La session «\u00A0ot-demo\u00A0» est attachée à un appareil. La fermer interrompt son travail en cours, définitivement.";
    QTest::newRow("refused: nothing is killed")
        << false << false << "La session «\u00A0ot-demo\u00A0» et tout son travail en cours seront définitivement perdus.";
}

void TstSessionPicker::killFromThePicker()
{
    QFETCH(bool, attached);
    QFETCH(bool, confirm);
    QFETCH(QString, question);
    TmuxFixture tmux;
    QVERIFY(tmux.isValid());
    const Project project = projectForPath(tmux.makeFolder(QStringLiteral("demo")));
    QVERIFY(tmux.newSession(project.tmux, project.path));
    QVERIFY(tmux.newSession(QStringLiteral("ot-demo"), project.path));
    // An outside client standing for another device; it must be attached before the screen opens
    // so the picker sees the session as attached.
    std::unique_ptr<PtyProcess> device;
    if (attached) {
        device = tmux.attachOutsideClient(QStringLiteral("ot-demo"));
        QVERIFY(waitUntil([&] { return tmux.clients(QStringLiteral("ot-demo")).size() == 1; }));
    }

    Screen s;
    bool done = false;
    QCoro::connect(s.screen->showSessions(s.local, project), s.screen.get(), [&done] { done = true; });
    auto *picker = waitForDialog<SessionPickerDialog>(s.screen.get());
    QVERIFY(picker);
    QCOMPARE(picker->tiles().size(), 2);
    // The delete button asks first through a KillSessionDialog parented to the picker.
    tileOf(picker, QStringLiteral("ot-demo"))->deleteButton()->click();
    auto *ask = waitForDialog<KillSessionDialog>(picker);
    QVERIFY(ask);
    // A narrow no-break space separates the title from its question mark.
    QCOMPARE(ask->windowTitle(), QStringLiteral("Fermer cette session\u202F?"));
    QCOMPARE(ask->text(), question);
    button(ask, confirm ? QStringLiteral("Fermer la session") : QStringLiteral("Annuler"))->click();

    // Sessions expected to remain; the list must already be in sorted order, since it is compared
    // with sorted names from both the picker and tmux.
    const QStringList left = confirm ? QStringList{project.tmux} : QStringList{QStringLiteral("ot-demo"), project.tmux};
    // The picker is busy while a kill runs, so the names are only trusted once it is idle.
    QVERIFY(waitUntil([&] { return !picker->busy() && sorted(namesIn(picker)) == left; }));
    QCOMPARE(sorted(tmux.sessions()), left);
    // The intro text follows the new session count after a kill.
    QCOMPARE(picker->introText(), SessionPickerDialog::introFor(left.size()));
    if (attached)
        QVERIFY(waitUntil([&] { return !device->isRunning(); }));
    // The picker stays open after a kill; closing it opens nothing.
    QVERIFY(picker->isVisible());
    // Rejecting the picker after a kill finishes the showSessions task without opening any tab.
    picker->reject();
    QVERIFY(waitUntil([&] { return done; }));
    QVERIFY(s.state.sessions().isEmpty());
}

// With the only session killed the picker shows no tiles and the empty-folder intro, yet its fresh
// tile still opens a tab on the canonical session.
void TstSessionPicker::killingTheLastSessionLeavesTheFreshRow()
{
    TmuxFixture tmux;
    QVERIFY(tmux.isValid());
    const Project project = projectForPath(tmux.makeFolder(QStringLiteral("demo")));
    QVERIFY(tmux.newSession(QStringLiteral("ot-demo"), project.path));

    Screen s;
    bool done = false;
    QCoro::connect(s.screen->showSessions(s.local, project), s.screen.get(), [&done] { done = true; });
    auto *picker = waitForDialog<SessionPickerDialog>(s.screen.get());
    QVERIFY(picker);
    QCOMPARE(picker->introText(), SessionPickerDialog::introFor(1));
    picker->tiles().first()->deleteButton()->click();
    auto *ask = waitForDialog<KillSessionDialog>(picker);
    QVERIFY(ask);
    button(ask, QStringLiteral("Fermer la session"))->click();
    QVERIFY(waitUntil([&] { return !picker->busy() && picker->tiles().isEmpty(); }));
    QCOMPARE(picker->introText(),
             QStringLiteral("Aucune session tmux en cours pour ce dossier. Démarrez-en une neuve."));
    QVERIFY(tmux.sessions().isEmpty());

    QTest::mouseClick(picker->freshTile(), Qt::LeftButton);
    QVERIFY(waitUntil([&] { return done; }));
    QCOMPARE(s.tabNames(), QStringList{project.tmux});
    // The fresh tile creates the canonical session on the tmux server, not only a tab.
    QVERIFY(waitUntil([&] { return tmux.hasSession(project.tmux); }));
}


// A session that a tab of this very window shows is not "attached to a device": the picker says it
// is open here, and closing it warns that the tab goes too.
void TstSessionPicker::aSessionOpenInThisWindowSaysSo_data()
{
    QTest::addColumn<bool>("alsoOnADevice");
    QTest::addColumn<QString>("badge");
    QTest::addColumn<QString>("question");
    QTest::newRow("open in a tab here only")
        << false << "Ouverte dans cette fenêtre"
        << "La session «\u00A0{c}\u00A0» est ouverte dans un onglet de cette fenêtre. La fermer ferme aussi l'onglet "
           "et interrompt son travail en cours, définitivement.";
    QTest::newRow("open here and on another device")
        << true << "Ouverte ici et sur un autre appareil"
        << "La session «\u00A0{c}\u00A0» est ouverte dans un onglet de cette fenêtre et sur un autre appareil. La fermer "
           "ferme aussi l'onglet et interrompt son travail en cours, définitivement.";
}

void TstSessionPicker::aSessionOpenInThisWindowSaysSo()
{
    QFETCH(bool, alsoOnADevice);
    QFETCH(QString, badge);
    QFETCH(QString, question);
    TmuxFixture tmux;
    QVERIFY(tmux.isValid());
    const Project project = projectForPath(tmux.makeFolder(QStringLiteral("demo")));
    QVERIFY(tmux.newSession(project.tmux, project.path));
    QVERIFY(tmux.newSession(QStringLiteral("ot-demo"), project.path));

    Screen s;
    // The canonical session is first opened in a tab of this window through the state; that tab's
    // client is the one counted here.
    QCoro::waitFor(s.state.openProject(s.local, project));
    QVERIFY(waitUntil([&] { return tmux.clients(project.tmux).size() == 1; }));
    std::unique_ptr<PtyProcess> device;
    if (alsoOnADevice) {
        // A second, outside client on the same session makes it shown here and on another device.
        device = tmux.attachOutsideClient(project.tmux);
        QVERIFY(waitUntil([&] { return tmux.clients(project.tmux).size() == 2; }));
    }

    bool done = false;
    QCoro::connect(s.screen->showSessions(s.local, project), s.screen.get(), [&done] { done = true; });
    auto *picker = waitForDialog<SessionPickerDialog>(s.screen.get());
    QVERIFY(picker);
    // The picker names the session by tmuxStoredName of the canonical name, which is also what the
    // question below quotes.
    const QString stored = tmuxStoredName(project.tmux);
    QVERIFY(tileOf(picker, stored));
    // The last detail line is the attachment badge, which tells this window's tab apart from
    // another device.
    QCOMPARE(tileOf(picker, stored)->details().split(u'\n').last(), badge);
    QCOMPARE(tileOf(picker, QStringLiteral("ot-demo"))->details().split(u'\n').last(), QStringLiteral("Détachée"));

    tileOf(picker, stored)->deleteButton()->click();
    auto *ask = waitForDialog<KillSessionDialog>(picker);
    QVERIFY(ask);
    QCOMPARE(ask->text(), QString(question).replace(QStringLiteral("{c}"), stored));
    button(ask, QStringLiteral("Fermer la session"))->click();
    // Killing the session the tab shows also removes that tab, so the state holds no session
    // afterwards.
    QVERIFY(waitUntil([&] { return !picker->busy() && namesIn(picker) == QStringList{"ot-demo"}; }));
    QVERIFY(s.state.sessions().isEmpty());
    picker->reject();
    QVERIFY(waitUntil([&] { return done; }));
}

QTEST_MAIN(TstSessionPicker)
#include "tst_session_picker.moc"
