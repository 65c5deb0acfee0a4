// The main window comes back as it was left: size and place, maximised, full screen. Run once on
// the offscreen platform and once on a private X server under a window manager, where maximising
// and full screen are the window manager's work.
#include "widgets/window_placement.h"

#include "services/settings.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

Q_DECLARE_METATYPE(Qt::WindowState)

class TstWindowPlacement : public QObject {
    Q_OBJECT
private slots:
    void nothingSavedLeavesTheWindowAsItIs();
    void theWindowComesBackAsItWasLeft_data();
    void theWindowComesBackAsItWasLeft();
};

namespace {
constexpr Qt::WindowStates kShapes = Qt::WindowMaximized | Qt::WindowFullScreen;
const QRect kNormal(140, 110, 720, 520);

struct Store {
    QTemporaryDir dir;
    Settings settings{std::make_unique<QSettings>(dir.filePath(QStringLiteral("prefs.ini")), QSettings::IniFormat)};
    Store() { settings.load(); }
};
} // namespace

void TstWindowPlacement::nothingSavedLeavesTheWindowAsItIs()
{
    Store store;
    QWidget window;
    window.resize(500, 400);
    QVERIFY(!restoreWindowPlacement(&window, store.settings));
    QCOMPARE(window.size(), QSize(500, 400));
    QCOMPARE(window.windowState(), Qt::WindowNoState);
}

void TstWindowPlacement::theWindowComesBackAsItWasLeft_data()
{
    QTest::addColumn<Qt::WindowState>("state");
    QTest::newRow("its own size and place") << Qt::WindowNoState;
    QTest::newRow("maximised") << Qt::WindowMaximized;
    QTest::newRow("full screen") << Qt::WindowFullScreen;
}

void TstWindowPlacement::theWindowComesBackAsItWasLeft()
{
    QFETCH(Qt::WindowState, state);
    Store store;
    QRect left;
    {
        QWidget first;
        first.setGeometry(kNormal);
        first.show();
        QVERIFY(QTest::qWaitForWindowExposed(&first));
        if (state != Qt::WindowNoState) {
            first.setWindowState(state);
            QTRY_COMPARE(first.windowState() & kShapes, Qt::WindowStates(state));
            QTRY_VERIFY(first.width() > kNormal.width());
        }
        left = first.geometry();
        rememberWindowPlacement(&first, store.settings);
    }
    store.settings.flush();

    // The next start: a new window on the same preferences.
    Settings next{std::make_unique<QSettings>(store.dir.filePath(QStringLiteral("prefs.ini")), QSettings::IniFormat)};
    next.load();
    QWidget second;
    second.resize(300, 200);
    QVERIFY(restoreWindowPlacement(&second, next));
    second.show();
    QVERIFY(QTest::qWaitForWindowExposed(&second));
    QTRY_COMPARE(second.windowState() & kShapes, Qt::WindowStates(state));
    QTRY_COMPARE(second.geometry(), left);
    if (state != Qt::WindowNoState) {
        // Restored, it takes the size it had before it was maximised.
        second.setWindowState(Qt::WindowNoState);
        QTRY_COMPARE(second.size(), kNormal.size());
    }
}

QTEST_MAIN(TstWindowPlacement)
#include "tst_window_placement.moc"
