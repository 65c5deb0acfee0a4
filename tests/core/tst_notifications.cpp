// "Agent terminé" over the freedesktop notification protocol, against a notification server of the
// tests' own on the private session bus: what Kestrune sends, what it replaces and withdraws, and
// what a click does.
#include "services/app_notifications.h"
#include "services/freedesktop_notifications.h"

#include "fake_tmux_session.h"
#include "notification_server.h"
#include "tmux_fixture.h"
#include "workspace_fixture.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QSignalSpy>
#include <QtTest>
#include <qcoro/qcorotask.h>

namespace {
const QString kKeyA = QStringLiteral("local::ot-demo-d44245d5185eb0f1");
const QString kKeyB = QStringLiteral("local::ot-autre-0123456789abcdef");
const QString kBody = QStringLiteral(" — l'agent a fini ou attend votre réponse.");

// Kestrune's side: the program's notifications over the freedesktop service, prepared.
struct Client {
    AppNotifications notifications{std::make_unique<FreedesktopNotifications>()};
    Client() { QCoro::waitFor(notifications.init()); }
};

// Everything `peer` sent before this call has reached Kestrune's side of the bus and been handled:
// a peer's messages arrive in the order it sent them, so its answer to a ping comes after them.
bool settle(const QString &peer)
{
    QDBusMessage ping = QDBusMessage::createMethodCall(peer, QStringLiteral("/"),
                                                       QStringLiteral("org.freedesktop.DBus.Peer"),
                                                       QStringLiteral("Ping"));
    // Awaited the way Kestrune awaits its own calls (a watcher on the event loop), so every answer
    // the peer sent before has been handled too, not merely received.
    QDBusPendingCallWatcher answer(QDBusConnection::sessionBus().asyncCall(ping));
    QSignalSpy answered(&answer, &QDBusPendingCallWatcher::finished);
    return answered.wait(10000) && !answer.isError();
}
} // namespace

class TstNotifications : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void idsAreStableAndPositive();
    void agentFinishedSpeaksTheProtocol();
    void aLaterFinishReplacesTheTabsNotification();
    void bodyIsEscapedOnlyForMarkupServers();
    void dismissClosesOnlyWhatWasShown();
    void aWithdrawalBeforeTheServerAnswersStillCloses();
    void clicksOnOtherNotificationsOrFromOthersAreIgnored();
    void aClickHeardBeforeTheIdStillCounts();
    void noServerIsNotReadyAndALateServerIsTakenUp();
    void clickingSelectsTheTabAndWithdrawsTheNotification();
    void clickAfterTheTabClosedOnlyWithdraws();

private:
    std::unique_ptr<NotificationServer> _server;
};

void TstNotifications::init()
{
    if (!QDBusConnection::sessionBus().isConnected())
        QSKIP("no session bus (run through scripts/test)");
    _server = std::make_unique<NotificationServer>();
    QVERIFY2(_server->start(), "org.freedesktop.Notifications is taken on this bus");
}

void TstNotifications::cleanup()
{
    _server.reset();
}

void TstNotifications::idsAreStableAndPositive()
{
    // 32-bit FNV-1a of the UTF-8 key, top bit cleared: the same value in every run.
    QCOMPARE(AppNotifications::idFor(QString()), 0x811c9dc5u & 0x7FFFFFFFu);
    QCOMPARE(AppNotifications::idFor(QStringLiteral("a")), 0xe40c292cu & 0x7FFFFFFFu);
    QVERIFY(AppNotifications::idFor(kKeyA) != AppNotifications::idFor(kKeyB));
    QVERIFY(AppNotifications::idFor(kKeyA) <= 0x7FFFFFFFu);
}

void TstNotifications::agentFinishedSpeaksTheProtocol()
{
    Client c;
    QVERIFY(c.notifications.isReady());
    c.notifications.agentFinished(kKeyA, QStringLiteral("demo"));
    QTRY_COMPARE(_server->notifyCalls.size(), 1);
    const NotifyCall call = _server->notifyCalls.first();
    QCOMPARE(call.appName, QStringLiteral("Kestrune"));
    QCOMPARE(call.replacesId, 0u);
    QCOMPARE(call.summary, QStringLiteral("Agent terminé"));
    QCOMPARE(call.body, QStringLiteral("demo") + kBody);
    QVERIFY(call.actions.size() == 2 && call.actions.first() == QStringLiteral("default"));
    QCOMPARE(call.hints.value(QStringLiteral("sound-name")).toString(), QStringLiteral("message-new-instant"));
    QCOMPARE(call.hints.value(QStringLiteral("desktop-entry")).toString(), QStringLiteral("kestrune"));
    QCOMPARE(call.expireTimeout, -1);
}

void TstNotifications::aLaterFinishReplacesTheTabsNotification()
{
    Client c;
    c.notifications.agentFinished(kKeyA, QStringLiteral("demo"));
    QTRY_COMPARE(_server->notifyCalls.size(), 1);
    const uint first = _server->notifyCalls.at(0).id;
    c.notifications.agentFinished(kKeyB, QStringLiteral("autre"));
    QTRY_COMPARE(_server->notifyCalls.size(), 2);
    QCOMPARE(_server->notifyCalls.at(1).replacesId, 0u); // another tab: a notification of its own
    // The next finish comes long after the server's answers (six seconds at least, in use).
    QVERIFY(settle(_server->uniqueName()));
    c.notifications.agentFinished(kKeyA, QStringLiteral("demo"));
    QTRY_COMPARE(_server->notifyCalls.size(), 3);
    QCOMPARE(_server->notifyCalls.at(2).replacesId, first);

    // Once the server has closed it (expired, dismissed by the user), nothing is replaced.
    _server->expire(first);
    QVERIFY(settle(_server->uniqueName()));
    c.notifications.agentFinished(kKeyA, QStringLiteral("demo"));
    QTRY_COMPARE(_server->notifyCalls.size(), 4);
    QCOMPARE(_server->notifyCalls.at(3).replacesId, 0u);
    QVERIFY(_server->closeCalls.isEmpty());
}

void TstNotifications::bodyIsEscapedOnlyForMarkupServers()
{
    const QString name = QStringLiteral("a<b>&c");
    {
        Client c;
        c.notifications.agentFinished(kKeyA, name);
        QTRY_COMPARE(_server->notifyCalls.size(), 1);
        QCOMPARE(_server->notifyCalls.at(0).body, QStringLiteral("a&lt;b&gt;&amp;c") + kBody);
    }
    _server = std::make_unique<NotificationServer>(QStringList{"actions", "body"});
    QVERIFY(_server->start());
    Client c;
    c.notifications.agentFinished(kKeyA, name);
    QTRY_COMPARE(_server->notifyCalls.size(), 1);
    QCOMPARE(_server->notifyCalls.at(0).body, name + kBody);
}

void TstNotifications::dismissClosesOnlyWhatWasShown()
{
    Client c;
    c.notifications.dismiss(kKeyA); // nothing shown: nothing to close
    c.notifications.agentFinished(kKeyA, QStringLiteral("demo"));
    QTRY_COMPARE(_server->notifyCalls.size(), 1);
    c.notifications.dismiss(kKeyB);
    c.notifications.dismiss(kKeyA);
    QTRY_COMPARE(_server->closeCalls, QList<uint>{_server->notifyCalls.at(0).id});
    c.notifications.dismiss(kKeyA); // already withdrawn
    // A later Notify reaches the server after any close sent before it.
    c.notifications.agentFinished(kKeyB, QStringLiteral("autre"));
    QTRY_COMPARE(_server->notifyCalls.size(), 2);
    QCOMPARE(_server->closeCalls.size(), 1);
}

void TstNotifications::aWithdrawalBeforeTheServerAnswersStillCloses()
{
    Client c;
    // The tab is looked at before the server has even answered the Notify call.
    c.notifications.agentFinished(kKeyA, QStringLiteral("demo"));
    c.notifications.dismiss(kKeyA);
    QTRY_COMPARE(_server->notifyCalls.size(), 1);
    QTRY_COMPARE(_server->closeCalls, QList<uint>{_server->notifyCalls.at(0).id});
}

void TstNotifications::clicksOnOtherNotificationsOrFromOthersAreIgnored()
{
    Client c;
    QSignalSpy tapped(&c.notifications, &AppNotifications::tapped);
    c.notifications.agentFinished(kKeyA, QStringLiteral("demo"));
    QTRY_COMPARE(_server->notifyCalls.size(), 1);
    const uint ours = _server->notifyCalls.at(0).id;

    _server->click(ours + 100);                       // another program's notification
    _server->click(ours, QString(), QStringLiteral("reply")); // not the click on the notification
    // Anyone on the bus can send the signal; only the server's own count.
    QDBusConnection impostor = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("impostor"));
    QDBusMessage forged = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
                                                     QStringLiteral("org.freedesktop.Notifications"),
                                                     QStringLiteral("ActionInvoked"));
    forged << ours << QStringLiteral("default");
    QVERIFY(impostor.send(forged));
    QVERIFY(settle(_server->uniqueName()));
    QVERIFY(settle(impostor.baseService()));
    QCOMPARE(tapped.size(), 0);
    QDBusConnection::disconnectFromBus(QStringLiteral("impostor"));

    _server->click(ours);
    QTRY_COMPARE(tapped.size(), 1);
    QCOMPARE(tapped.at(0).at(0).toString(), kKeyA);
}

void TstNotifications::aClickHeardBeforeTheIdStillCounts()
{
    Client c;
    QSignalSpy tapped(&c.notifications, &AppNotifications::tapped);
    QSignalSpy activated(&c.notifications, &AppNotifications::activated);
    _server->clickBeforeAnswering();
    c.notifications.agentFinished(kKeyA, QStringLiteral("demo"));
    QTRY_COMPARE(tapped.size(), 1);
    QCOMPARE(tapped.at(0).at(0).toString(), kKeyA);
    QCOMPARE(activated.size(), 1);
    QCOMPARE(activated.at(0).at(0).toString(), QStringLiteral("token-1"));
}

void TstNotifications::noServerIsNotReadyAndALateServerIsTakenUp()
{
    _server.reset();
    Client c;
    QVERIFY(!c.notifications.isReady());
    c.notifications.agentFinished(kKeyA, QStringLiteral("demo")); // nothing happens, nothing fails
    c.notifications.dismiss(kKeyA);

    // The notification daemon starts after Kestrune.
    _server = std::make_unique<NotificationServer>();
    QVERIFY(_server->start());
    QTRY_VERIFY(c.notifications.isReady());
    c.notifications.agentFinished(kKeyA, QStringLiteral("demo"));
    QTRY_COMPARE(_server->notifyCalls.size(), 1);
}

void TstNotifications::clickingSelectsTheTabAndWithdrawsTheNotification()
{
    Client c;
    WorkspaceFixture w(WorkspaceFixture::Tabs::Fake, nullptr, nullptr, &c.notifications);
    AppState &state = w.state();
    QSignalSpy activated(&c.notifications, &AppNotifications::activated);
    for (const QString name : {"un", "deux", "trois"})
        QCoro::waitFor(state.openProject(state.localView(), projectForPath("/srv/projets/" + name)));
    TmuxSession *finished = state.sessions().at(1);
    w.agentFinishes(finished);
    QTRY_COMPARE(_server->notifyCalls.size(), 1);
    QCOMPARE(_server->notifyCalls.at(0).body, QStringLiteral("deux") + kBody);
    QVERIFY(state.hasAttention(state.localView(), finished->project()));

    _server->click(_server->notifyCalls.at(0).id, QStringLiteral("jeton"));
    QTRY_COMPARE(state.activeSession(), finished);
    QVERIFY(!state.hasAttention(state.localView(), finished->project()));
    QTRY_COMPARE(_server->closeCalls, QList<uint>{_server->notifyCalls.at(0).id});
    QCOMPARE(activated.size(), 1);
    QCOMPARE(activated.at(0).at(0).toString(), QStringLiteral("jeton"));
}

void TstNotifications::clickAfterTheTabClosedOnlyWithdraws()
{
    Client c;
    WorkspaceFixture w(WorkspaceFixture::Tabs::Fake, nullptr, nullptr, &c.notifications);
    AppState &state = w.state();
    for (const QString name : {"un", "deux"})
        QCoro::waitFor(state.openProject(state.localView(), projectForPath("/srv/projets/" + name)));
    w.agentFinishes(state.sessions().at(0));
    QTRY_COMPARE(_server->notifyCalls.size(), 1);
    const uint id = _server->notifyCalls.at(0).id;
    // Closing the tab withdraws its notification; one clicked in that instant only goes away.
    QCoro::waitFor(state.closeSession(state.sessions().at(0)));
    QTRY_COMPARE(_server->closeCalls, QList<uint>{id});
    c.notifications.agentFinished(kKeyA, QStringLiteral("demo"));
    QTRY_COMPARE(_server->notifyCalls.size(), 2);
    QSignalSpy tapped(&c.notifications, &AppNotifications::tapped);
    _server->click(_server->notifyCalls.at(1).id);
    QTRY_COMPARE(tapped.size(), 1);
    QCOMPARE(state.sessions().size(), 1);
    QCOMPARE(state.activeIndex(), 0);
    QTRY_COMPARE(_server->closeCalls.size(), 2);
}

QTEST_GUILESS_MAIN(TstNotifications)
#include "tst_notifications.moc"
