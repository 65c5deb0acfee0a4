// The key bar's and the compose bar's bytes, the compose field's height, and attaching a picked
// file, on the offscreen platform.
#include "widgets/compose_bar.h"
#include "widgets/key_bar.h"

#include "services/settings.h"
#include "terminal/core/terminal_emulator.h"
#include "terminal/view/terminal_view.h"
#include "util/user_facing_error.h"
#include "widgets/progress_ring.h"
#include "widgets/terminal_pane.h"

#include <QFileDialog>
#include <QScrollBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>
#include <qcoro/qcorosignal.h>

namespace {

// Holds an upload until the test lets it finish.
class Gate : public QObject {
    Q_OBJECT
signals:
    // Emitted by the test to let a held upload resume; uploadingShowsTheRing awaits it so the bar
    // stays in its uploading state until then.
    void opened();
};

// Per-test fixture: a shown ComposeBar whose bytes and notices are collected into lists instead of
// reaching a terminal or a toast.
struct Bar {
    ComposeBar bar;
    QList<QByteArray> sent;
    QStringList notices;

    Bar()
    {
        bar.onSend = [this](const QByteArray &bytes) { sent << bytes; };
        bar.onNotify = [this](const QString &message) { notices << message; };
        bar.resize(700, 200);
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
    }
    // Clicks the attach button and answers the file picker with a path, or cancels it.
    void attach(const std::optional<QString> &path)
    {
        bar.attachButton()->click();
        QFileDialog *picker = nullptr;
        // The picker is a child of the bar named "filePicker"; the test waits until it is visible
        // before answering it.
        QTRY_VERIFY((picker = bar.findChild<QFileDialog *>(QStringLiteral("filePicker"))) && picker->isVisible());
        if (path) {
            picker->selectFile(*path);
            static_cast<QDialog *>(picker)->accept();
        } else {
            // Rejecting the picker is the cancel case: no path reaches onAttach.
            picker->reject();
        }
    }
};

} // namespace

class TestComposeBar : public QObject {
    Q_OBJECT
private slots:
    void keyBarBytes_data();
    void keyBarBytes();
    void arrowIgnoresApplicationCursorMode();
    void composeToggle();
    void sendBytes_data();
    void sendBytes();
    void typedLinesAndButtonState();
    void fieldGrowsToSixLines();
    void attach_data();
    void attach();
    void uploadingShowsTheRing();
};

// Each key bar label sends a fixed byte sequence; arrows use the ESC [ form.
void TestComposeBar::keyBarBytes_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("esc is escape") << "esc" << QByteArray("\x1b");
    QTest::newRow("tab is horizontal tab") << "tab" << QByteArray("\t");
    QTest::newRow("return is carriage return") << "⏎" << QByteArray("\r");
    // A control key is its letter's code minus 0x40: C is 0x43, so ^C is 0x03; Z gives 0x1A and L
    // gives 0x0C.
    QTest::newRow("^C interrupts") << "^C" << QByteArray("\x03");
    QTest::newRow("^D is end of file") << "^D" << QByteArray("\x04");
    QTest::newRow("^Z suspends") << "^Z" << QByteArray("\x1a");
    QTest::newRow("^L is form feed") << "^L" << QByteArray("\x0c");
    QTest::newRow("up is ESC [ A") << "↑" << QByteArray("\x1b[A");
    QTest::newRow("down is ESC [ B") << "↓" << QByteArray("\x1b[B");
    QTest::newRow("left is ESC [ D") << "←" << QByteArray("\x1b[D");
    QTest::newRow("right is ESC [ C") << "→" << QByteArray("\x1b[C");
}

void TestComposeBar::keyBarBytes()
{
    QFETCH(QString, label);
    QFETCH(QByteArray, bytes);
    KeyBar keys;
    QList<QByteArray> sent;
    keys.onSend = [&sent](const QByteArray &b) { sent << b; };
    // keyButton returns null for a label it does not know, so this fails first on a misspelt
    // label; each key is also at least 40 pixels wide.
    QVERIFY(keys.keyButton(label));
    QVERIFY(keys.keyButton(label)->minimumWidth() >= 40);
    keys.keyButton(label)->click();
    QCOMPARE(sent, QList<QByteArray>{bytes});
}

// A real Settings, emulator and pane share one buffer, toChild, so keyboard input and key bar
// output can be compared byte for byte.
void TestComposeBar::arrowIgnoresApplicationCursorMode()
{
    QTemporaryDir dir;
    Settings settings(std::make_unique<QSettings>(dir.filePath("prefs.ini"), QSettings::IniFormat));
    settings.load();
    TerminalEmulator emulator(100);
    QByteArray toChild;
    // The pane's send callback and the emulator's output signal both append to toChild, so
    // whichever path the pane uses to turn ↑ into bytes is captured.
    QObject::connect(&emulator, &TerminalEmulator::output, [&toChild](const QByteArray &b) { toChild += b; });
    TerminalPane pane(&emulator, [&toChild](const QByteArray &b) { toChild += b; }, settings);
    KeyBar keys;
    keys.onSend = [&toChild](const QByteArray &b) { toChild += b; };
    pane.show();

    // ESC [ ? 1 h turns application cursor keys on; from then on the keyboard's ↑ in the pane is
    // sent as ESC O A.
    emulator.write("\x1b[?1h"); // a full-screen program turns application cursor keys on
    QTest::keyClick(pane.view(), Qt::Key_Up);
    QCOMPARE(toChild, QByteArray("\x1bOA")); // the keyboard's ↑ follows the mode
    toChild.clear();
    keys.keyButton("↑")->click();
    // The key bar's ↑ does not follow that mode and still sends ESC [ A.
    QCOMPARE(toChild, QByteArray("\x1b[A"));
}

void TestComposeBar::composeToggle()
{
    KeyBar keys;
    int toggles = 0;
    keys.onToggleCompose = [&toggles] { ++toggles; };
    // The toggle button only reports the click; whether the compose field is shown is set
    // separately through setComposeVisible.
    keys.composeToggle()->click();
    QCOMPARE(toggles, 1);
    keys.setComposeVisible(true);
    // The on state shows in the button's style sheet, which carries that colour string only while
    // compose is visible.
    QVERIFY(keys.composeToggle()->styleSheet().contains("255,255,255,255"));
    keys.setComposeVisible(false);
    QVERIFY(!keys.composeToggle()->styleSheet().contains("255,255,255,255"));
}

// Sending turns each line break into a carriage return and adds one more at the end: "ls\npwd"
// gives "ls\rpwd\r", and "ls\n" gives "ls", "\r", then the final "\r".
void TestComposeBar::sendBytes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<QByteArray>>("sent");
    QTest::newRow("each line ends with a carriage return")
        << "ls\npwd" << QList<QByteArray>{"ls\rpwd\r"};
    QTest::newRow("leading spaces are kept") << "  ls -la" << QList<QByteArray>{"  ls -la\r"};
    QTest::newRow("a final line break gives two returns") << "ls\n" << QList<QByteArray>{"ls\r\r"};
    // Non-ASCII text is sent as its UTF-8 bytes, followed by the final carriage return.
    QTest::newRow("UTF-8") << "résumé ✓" << QList<QByteArray>{"r\xc3\xa9sum\xc3\xa9 \xe2\x9c\x93\r"};
    // Text that is only spaces and line breaks sends nothing and leaves the send button disabled.
    QTest::newRow("spaces only send nothing") << "   \n  " << QList<QByteArray>{};
}

void TestComposeBar::sendBytes()
{
    QFETCH(QString, text);
    QFETCH(QList<QByteArray>, sent);
    // Each row is run twice, with Return and with the send button, on a fresh Bar each time, and
    // both must give the same bytes.
    for (const bool withButton : {false, true}) {
        Bar b;
        b.bar.field()->setPlainText(text);
        // The send button is enabled exactly when the text would send something.
        QCOMPARE(b.bar.sendButton()->isEnabled(), !sent.isEmpty());
        if (withButton)
            b.bar.sendButton()->click();
        else
            QTest::keyClick(b.bar.field(), Qt::Key_Return);
        QCOMPARE(b.sent, sent);
        // Sent: the field empties and keeps the focus; not sent: it keeps its text.
        QCOMPARE(b.bar.field()->toPlainText(), sent.isEmpty() ? text : QString());
    }
}

void TestComposeBar::typedLinesAndButtonState()
{
    Bar b;
    QVERIFY(!b.bar.sendButton()->isEnabled());
    b.bar.field()->setFocus();
    QTest::keyClicks(b.bar.field(), "ls");
    QVERIFY(b.bar.sendButton()->isEnabled());
    // Shift+Return inserts a line break in the field instead of sending.
    QTest::keyClick(b.bar.field(), Qt::Key_Return, Qt::ShiftModifier); // a new line, not a send
    QVERIFY(b.sent.isEmpty());
    QTest::keyClicks(b.bar.field(), "pwd");
    QTest::keyClick(b.bar.field(), Qt::Key_Return);
    QCOMPARE(b.sent, QList<QByteArray>{"ls\rpwd\r"});
    // After a send the field is empty, so the button is disabled again, and the field keeps the
    // focus for the next line.
    QVERIFY(!b.bar.sendButton()->isEnabled());
    QVERIFY(b.bar.field()->hasFocus());
}

void TestComposeBar::fieldGrowsToSixLines()
{
    Bar b;
    ComposeField *field = b.bar.field();
    // The field's height follows its line count through heightForLines and returns to one line
    // once it is cleared.
    QCOMPARE(field->height(), field->heightForLines(1));
    field->setPlainText("un\ndeux\ntrois");
    QCOMPARE(field->height(), field->heightForLines(3));
    field->setPlainText("1\n2\n3\n4\n5\n6\n7\n8\n9\n10");
    // Ten lines pass the kMaxLines cap, so the height stops at the cap and the rest of the text
    // scrolls, as the scroll bar's positive maximum shows.
    QCOMPARE(field->height(), field->heightForLines(ComposeField::kMaxLines));
    QVERIFY(field->verticalScrollBar()->maximum() > 0); // the rest scrolls
    field->clear();
    QCOMPARE(field->height(), field->heightForLines(1));
    QVERIFY(field->heightForLines(1) < field->heightForLines(3));
}

// The outcome column drives the fake onAttach: "path" returns a remote path, "none" returns no
// path, and any other text is thrown as a UserFacingError with that message.
void TestComposeBar::attach_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<bool>("pick");
    QTest::addColumn<QString>("outcome"); // "path", "none" or an error message
    QTest::addColumn<QString>("after");
    QTest::addColumn<QString>("notice");
    // The returned path is inserted as it is, even with a space in it, and is followed by one
    // space.
    QTest::newRow("a path with a space, unquoted, then a space")
        << "" << true << "path" << "Upload/mon fichier.pdf " << "";
    // Existing text gets one space before the inserted path.
    QTest::newRow("after some text: text, space, path, space")
        << "lis ceci" << true << "path" << "lis ceci Upload/mon fichier.pdf " << "";
    // A cancelled picker never calls onAttach, so the outcome column has no effect and
    // expectedCalls stays empty.
    QTest::newRow("cancelling the picker changes nothing") << "texte" << false << "path" << "texte" << "";
    // No path from onAttach leaves the text unchanged and shows "Aucun projet actif." as a notice.
    QTest::newRow("nowhere to upload") << "texte" << true << "none" << "texte" << "Aucun projet actif.";
    // A thrown UserFacingError leaves the text unchanged; its message follows the failure prefix
    // in the notice.
    QTest::newRow("a failure keeps the text") << "texte" << true << "Permission denied" << "texte"
                                              << "Échec de la pièce jointe\u00A0: Permission denied";
}

void TestComposeBar::attach()
{
    QFETCH(QString, before);
    QFETCH(bool, pick);
    QFETCH(QString, outcome);
    QFETCH(QString, after);
    QFETCH(QString, notice);
    QTemporaryDir dir;
    const QString file = dir.filePath("mon fichier.pdf");
    // An empty file is created on disk so the picker has an existing file to select.
    QFile(file).open(QIODevice::WriteOnly);
    Bar b;
    QStringList calls;
    // Records the local path and the file name it is given; the name is the last part of the path,
    // without its directory.
    b.bar.onAttach = [&calls, outcome](QString path, QString name, UploadProgress) -> QCoro::Task<std::optional<QString>> {
        calls << path << name;
        if (outcome == "none")
            co_return std::nullopt;
        if (outcome != "path")
            throw UserFacingError(outcome);
        co_return "Upload/" + name;
    };
    b.bar.field()->setPlainText(before);
    b.attach(pick ? std::optional<QString>(file) : std::nullopt);
    // Waits until the upload is over and the picker has been removed from the bar, whichever way
    // the picker was answered.
    QTRY_VERIFY(!b.bar.uploading() && !b.bar.findChild<QFileDialog *>("filePicker"));
    const QStringList expectedCalls = pick ? QStringList({file, "mon fichier.pdf"}) : QStringList();
    QCOMPARE(calls, expectedCalls);
    QCOMPARE(b.bar.field()->toPlainText(), after);
    const QStringList notices = notice.isEmpty() ? QStringList() : QStringList(notice);
    QCOMPARE(b.notices, notices);
    // The attach button is visible again after every outcome, including failures.
    QVERIFY(b.bar.attachButton()->isVisible());
}

void TestComposeBar::uploadingShowsTheRing()
{
    QTemporaryDir dir;
    const QString file = dir.filePath("big.iso");
    QFile(file).open(QIODevice::WriteOnly);
    Bar b;
    Gate gate;
    // Receives the progress callback the bar passes to onAttach, so the test can report a figure
    // itself.
    UploadProgress reported;
    b.bar.onAttach = [&](QString, QString name, UploadProgress progress) -> QCoro::Task<std::optional<QString>> {
        reported = progress;
        // Suspends the coroutine on the gate, holding the bar in its uploading state until the
        // test emits opened.
        co_await qCoro(&gate, &Gate::opened);
        co_return "Upload/" + name;
    };
    b.attach(file);
    // While the upload runs the progress ring replaces the attach button.
    QTRY_VERIFY(b.bar.uploading());
    QVERIFY(b.bar.progressRing()->isVisible());
    QVERIFY(!b.bar.attachButton()->isVisible());
    QCOMPARE(b.bar.progressRing()->percent(), -1); // turning until a figure comes
    // Calling the callback the bar handed out updates the ring at once, from -1 to 42.
    reported(42);
    QCOMPARE(b.bar.progressRing()->percent(), 42);
    // Resumes the coroutine; the returned path is inserted with its trailing space and the ring is
    // hidden again.
    emit gate.opened();
    QTRY_VERIFY(!b.bar.uploading());
    QVERIFY(!b.bar.progressRing()->isVisible());
    QCOMPARE(b.bar.field()->toPlainText(), QString("Upload/big.iso "));
}

QTEST_MAIN(TestComposeBar)
#include "tst_compose_bar.moc"
