// What the workspace shows of a server tab whose connection was lost: the tab kept and dimmed,
// the overlay over its terminal, the server's section saying where it is, and what the overlay's
// buttons do. The server answers through a recording runner: its master is gone and every try
// fails the way ssh reports it.

#include "screens/workspace_screen.h"

#include "await_task.h"
#include "fake_tmux_session.h"
#include "recording_runner.h"
#include "services/settings.h"
#include "tmux_fixture.h"
#include "widgets/lost_connection_overlay.h"
#include "widgets/sidebar_rows.h"
#include "widgets/ssh_connect_dialog.h"
#include "widgets/tab_strip.h"
#include "workspace_fixture.h"

#include <QPushButton>
#include <QtTest>

namespace {

// ssh's words when the server cannot be reached at all, and when it refuses the login.
const QByteArray kUnreachable = "ssh: connect to host example.org port 22: Connection refused\n";
const QByteArray kRefused = "kestrune@example.org: Permission denied (publickey,password).\n";

struct LostServerScreen {
    RecordingRunner shell;
    RecordingRunner server; // the master is gone: every ssh of the server fails
    WorkspaceFixture fixture{WorkspaceFixture::Tabs::Fake, &shell};
    AppState &state = fixture.state();
    ConnectionViewPtr view;
    std::unique_ptr<WorkspaceScreen> screen;

    explicit LostServerScreen(const QByteArray &sshError)
    {
        server.answer = ProcessResult{true, false, 255, {}, sshError, {}};
        view = fixture.addServer(QStringLiteral("srv"), QStringLiteral("/srv"), &server);
        screen = std::make_unique<WorkspaceScreen>(state, fixture.settings(), WorkspaceScreen::Options{false});
        screen->paneFactory = [](TmuxSession *) { return new QWidget; };
        screen->resize(1000, 600);
        screen->show();
    }
    FakeTmuxSession *openAndLose(const QString &name)
    {
        awaitTask(state.openProject(view, Project{name, "/srv/" + name, "ot-" + name + "-1"}));
        FakeTmuxSession *tab = fixture.fakeTab(int(state.sessions().size()) - 1);
        tab->end();
        waitUntil([&] { return state.isTabLost(tab); }, 5000);
        return tab;
    }
    LostConnectionOverlay *overlayOf(TmuxSession *tab) const { return screen->lostOverlayOf(tab); }
    // The server's wait is over: its next try starts.
    void tryAgain() { fixture.clock().advance(*state.reconnectWaitOf(view->id())); }
    QString sectionStatus() const
    {
        for (const SidebarRow &row : buildSidebarRows(state))
            if (row.kind == SidebarRowKind::SectionHeader && row.view == view)
                return row.linkStatus;
        return QStringLiteral("(no section)");
    }
};

} // namespace

class TestLostTabs : public QObject {
    Q_OBJECT
private slots:
    void lostTabShowsWhereItsServerIs_data();
    void lostTabShowsWhereItsServerIs();
    void closeButtonClosesTheTab();
    void oneLoginDialogForTheWholeServer();
};

void TestLostTabs::lostTabShowsWhereItsServerIs_data()
{
    QTest::addColumn<QByteArray>("sshError");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("offersLogin");
    QTest::addColumn<QString>("sectionStatus");
    QTest::newRow("a server out of reach is tried again")
        << kUnreachable << LostConnectionOverlay::kReconnectingText << false << QStringLiteral("reconnexion…");
    QTest::newRow("a refused login offers to log in again")
        << kRefused << LostConnectionOverlay::kLoginNeededText << true << QStringLiteral("connexion requise");
}

void TestLostTabs::lostTabShowsWhereItsServerIs()
{
    QFETCH(QByteArray, sshError);
    QFETCH(QString, message);
    QFETCH(bool, offersLogin);
    QFETCH(QString, sectionStatus);
    LostServerScreen s(sshError);
    FakeTmuxSession *tab = s.openAndLose(QStringLiteral("demo"));
    QVERIFY(s.state.isTabLost(tab));

    // Before any try: kept, dimmed, the overlay over its pane, the section reconnecting.
    QCOMPARE(s.state.sessions().size(), 1);
    QCOMPARE(tab->disposals, 0);
    QVERIFY(s.screen->tabStrip()->findChild<TabList *>()->tabs().first().dimmed);
    LostConnectionOverlay *overlay = s.overlayOf(tab);
    QVERIFY(overlay && overlay->isVisible());
    QCOMPARE(overlay->parentWidget(), s.screen->paneOf(tab));
    QCOMPARE(overlay->geometry(), s.screen->paneOf(tab)->rect());
    QCOMPARE(overlay->message(), LostConnectionOverlay::kReconnectingText);
    QCOMPARE(s.sectionStatus(), QStringLiteral("reconnexion…"));

    s.tryAgain();
    // The try ends in a new wait, or in waiting for the user.
    QVERIFY(waitUntil(
        [&] { return s.state.reconnectWaitOf("srv") || s.state.serverLinkOf("srv") == ServerLink::LoginNeeded; }, 5000));
    QCOMPARE(overlay->message(), message);
    QCOMPARE(overlay->loginButton()->isVisible(), offersLogin);
    QVERIFY(overlay->closeButton()->isVisible());
    QCOMPARE(s.sectionStatus(), sectionStatus);
    QCOMPARE(s.state.sessions().size(), 1);
}

void TestLostTabs::closeButtonClosesTheTab()
{
    LostServerScreen s(kUnreachable);
    FakeTmuxSession *tab = s.openAndLose(QStringLiteral("demo"));
    QPointer<LostConnectionOverlay> overlay = s.overlayOf(tab);
    QVERIFY(overlay);
    overlay->closeButton()->click();

    QVERIFY(waitUntil([&] { return s.state.sessions().isEmpty(); }, 5000));
    QVERIFY(!s.overlayOf(tab));
    QVERIFY(!s.state.serverLinkOf("srv"));
    QVERIFY(!s.state.reconnectWaitOf("srv"));
    QCOMPARE(s.state.closedTabs().size(), 1); // closed by the user: reopenable like any tab
    QCOMPARE(s.sectionStatus(), QString());
}

void TestLostTabs::oneLoginDialogForTheWholeServer()
{
    LostServerScreen s(kRefused);
    FakeTmuxSession *first = s.openAndLose(QStringLiteral("demo"));
    FakeTmuxSession *second = s.openAndLose(QStringLiteral("autre"));
    s.tryAgain();
    QVERIFY(waitUntil([&] { return s.state.serverLinkOf("srv") == ServerLink::LoginNeeded; }, 5000));
    QVERIFY(s.overlayOf(first)->loginButton()->isVisibleTo(s.overlayOf(first)));

    s.overlayOf(first)->loginButton()->click();
    s.overlayOf(second)->loginButton()->click();
    s.overlayOf(first)->loginButton()->click();
    QVERIFY(waitUntil([&] { return !s.screen->findChildren<SshConnectDialog *>().isEmpty(); }, 5000));
    QCOMPARE(s.screen->findChildren<SshConnectDialog *>().size(), 1);

    // Closing the dialog leaves the tabs waiting; the button opens it again.
    s.screen->findChild<SshConnectDialog *>()->reject();
    QVERIFY(waitUntil([&] { return s.screen->findChildren<SshConnectDialog *>().isEmpty(); }, 5000));
    QCOMPARE(s.state.sessions().size(), 2);
    QVERIFY(s.state.isTabLost(first) && s.state.isTabLost(second));
    s.overlayOf(second)->loginButton()->click();
    QVERIFY(waitUntil([&] { return s.screen->findChildren<SshConnectDialog *>().size() == 1; }, 5000));
    s.screen->findChild<SshConnectDialog *>()->reject();
}

QTEST_MAIN(TestLostTabs)
#include "tst_lost_tabs.moc"
