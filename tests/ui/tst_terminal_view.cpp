// The terminal view on the offscreen platform: keys and input-method text become the bytes a
// program reads, the widget's size becomes the terminal's, the mouse selects text, the wheel
// reads the history, and the cells are painted in their colours.

#include "terminal/core/terminal_emulator.h"
#include "terminal/view/terminal_view.h"
#include "terminal/view/terminal_view_controller.h"
#include "terminal/view/terminal_palette.h"
#include "widgets/terminal_pane.h"

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QFontMetricsF>
#include <QInputMethodEvent>
#include <QPainter>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

// Drives a TerminalView, bound to a TerminalEmulator and a TerminalViewController, through QtTest
// slots. Each slot builds its own Fixture, so no state passes between tests. Bytes written into
// the emulator stand for program output, events sent to the view stand for the user, and every
// byte the emulator emits on output is collected to check what the program would read. Timing
// tests use ClockedFixture, whose frame clock the test advances by hand while PaintLog records
// each repaint region. Painting tests grab images and check pixels against palette colours or
// against a fresh view given the same output; the metatype declaration lets the key table carry
// modifiers as a data column.
Q_DECLARE_METATYPE(Qt::KeyboardModifiers)

namespace {
// Padding in logical pixels between the widget edge and the cell grid. Every coordinate helper and
// expected position adds it, so it must match what the constructor passes to setPadding.
constexpr qreal kPad = 6;

// Each test builds its own, so no emulator state, selection or collected output carries over from
// another test.
struct Fixture {
    TerminalEmulator emulator{1000};
    TerminalViewController controller;
    // Takes pointers to the two members above. Members are built in declaration order, so both
    // exist first, and destroyed in reverse, so the view goes before them.
    TerminalView view{&emulator, &controller};
    // Every chunk the emulator emits on output, appended in order. Tests clear it to check only
    // later bytes.
    QByteArray sent;

    Fixture()
    {
        QObject::connect(&emulator, &TerminalEmulator::output, [this](const QByteArray &b) { sent += b; });
        const QFont font = TerminalPane::textStyle(13);
        view.setPadding(kPad);
        view.setTextStyle(font, TerminalPane::measureCell(font));
        // The extra pixel keeps the truncation to int from losing a column or row. With a cell 7.8
        // wide, 12 + 40 × 7.8 is 324, but a sum computed as 323.999 would truncate to 323, short
        // of 40 whole cells. The later check that the emulator reports 40 by 10 depends on this.
        view.resize(int(2 * kPad + 40 * view.cellSize().width()) + 1, int(2 * kPad + 10 * view.cellSize().height()) + 1);
        view.show();
        // Applies the damage from setup so the view starts with nothing pending.
        view.flushDamage();
    }
    // Centre of a cell in widget coordinates. For a cell 8 by 17 at column 2, row 1, this gives 6
    // + 2.5 × 8 = 26 and 6 + 1.5 × 17 = 31.5.
    QPointF centreOf(int column, int row) const
    {
        const QSizeF c = view.cellSize();
        return {kPad + (column + 0.5) * c.width(), kPad + (row + 0.5) * c.height()};
    }
    // The same point rounded to whole pixels, because the QTest mouse functions take a QPoint.
    QPoint at(int column, int row) const { return centreOf(column, row).toPoint(); }
    // Reads a grabbed image at a logical point by scaling with the image's device pixel ratio, so
    // the same coordinates work at any ratio. At a ratio of 2, (26, 31.5) reads pixel (52, 63).
    QColor pixelAt(const QImage &image, QPointF logical) const
    {
        const qreal dpr = image.devicePixelRatio();
        return image.pixelColor(int(logical.x() * dpr), int(logical.y() * dpr));
    }
    // Flushes pending damage first, so the image shows all output written so far.
    QImage grab()
    {
        view.flushDamage();
        return view.grab().toImage();
    }
};

// Composites a translucent colour over an opaque one, channel by channel, and drops alpha. Pure
// red at alpha 0.5 over black gives red 0.5.
QColor over(const QColor &top, const QColor &bottom)
{
    const qreal a = top.alphaF();
    return QColor::fromRgbF(float(top.redF() * a + bottom.redF() * (1 - a)), float(top.greenF() * a + bottom.greenF() * (1 - a)),
                            float(top.blueF() * a + bottom.blueF() * (1 - a)));
}

// True when red, green and blue each differ by at most the tolerance. Alpha is ignored.
bool near(const QColor &a, const QColor &b, int tolerance = 3)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance;
}
} // namespace

// QtTest runs each private slot as a test. A slot with a _data partner runs once per row that
// partner adds, and reads each row with QFETCH.
class TestTerminalView : public QObject {
    Q_OBJECT
private slots:
    void keysBecomeBytes_data();
    void keysBecomeBytes();
    void inputMethodCommitIsTyped();
    void onlyDamagedRowsAreRepainted();
    void outputIsPaintedAtOnceOnlyAfterAFrameOfQuiet_data();
    void outputIsPaintedAtOnceOnlyAfterAFrameOfQuiet();
    void aStreamIsPaintedAtMostOncePerFrame();
    void aFloodRedrawingTheWholeScreenIsPaintedAtThirtyFramesASecond();
    void widgetSizeResizesTerminal();
    void dragSelectsCells();
    void doubleClickSelectsWordAndTripleClickTheLine();
    void selectionFollowsTextIntoHistory();
    void doubleClickSelectsAWordAsTerminalsCountThem_data();
    void doubleClickSelectsAWordAsTerminalsCountThem();
    void tripleClickSelectsTheWholeWrappedLine();
    void multiClicksSelectEvenWhenTheProgramTakesTheMouse();
    void selectionGoesWhenItsTextChanges_data();
    void selectionGoesWhenItsTextChanges();
    void aClickClearsTheSelection_data();
    void aClickClearsTheSelection();
    void copyAndSelectAll();
    void pasteUsesBracketedPaste();
    void wheelScrollsHistoryOnlyWithoutMouseReporting();
    void typingReturnsToTheLiveScreen();
    void focusIsReportedWhenAsked();
    void cellsArePaintedInTheirColours_data();
    void cellsArePaintedInTheirColours();
    void attributesChangeTheInk_data();
    void attributesChangeTheInk();
    void boxDrawingJoinsWithoutGaps();
    void cursorIsABlockWhenFocusedAndHollowOtherwise();
    void emojiSequenceIsOneGlyphOverTwoCells_data();
    void emojiSequenceIsOneGlyphOverTwoCells();
    void aRepaintAfterAChangeMatchesAFreshPaint_data();
    void aRepaintAfterAChangeMatchesAFreshPaint();
    void anEchoRepaintsItsCellsAndLeavesTheScreenAsAFreshPaint_data();
    void anEchoRepaintsItsCellsAndLeavesTheScreenAsAFreshPaint();
    void lettersTypedOneByOneLeaveTheScreenAsAFreshPaint();
    void charactersFromAFallbackFaceSitWhereTextWouldPutThem_data();
    void charactersFromAFallbackFaceSitWhereTextWouldPutThem();
};

// Each row pairs a key, its modifiers and the event text with the exact bytes the view must hand
// to the emulator. Several rows show that the view does not just forward the text. Backspace
// carries 0x08 but must produce 0x7f. Shift-tab carries no text but must produce CSI Z. Ctrl-space
// carries a space but must produce one NUL byte.
void TestTerminalView::keysBecomeBytes_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("expected");
    const Qt::KeyboardModifiers none = Qt::NoModifier;
    QTest::newRow("letter") << int(Qt::Key_A) << none << "a" << QByteArray("a");
    QTest::newRow("accented") << int(Qt::Key_Eacute) << none << QString::fromUtf8("é") << QByteArray("\xc3\xa9");
    QTest::newRow("return") << int(Qt::Key_Return) << none << "\r" << QByteArray("\r");
    QTest::newRow("backspace") << int(Qt::Key_Backspace) << none << "\x08" << QByteArray("\x7f");
    QTest::newRow("tab") << int(Qt::Key_Tab) << none << "\t" << QByteArray("\t");
    QTest::newRow("shift tab") << int(Qt::Key_Backtab) << Qt::KeyboardModifiers(Qt::ShiftModifier) << "" << QByteArray("\x1b[Z");
    QTest::newRow("escape") << int(Qt::Key_Escape) << none << "\x1b" << QByteArray("\x1b");
    QTest::newRow("up") << int(Qt::Key_Up) << none << "" << QByteArray("\x1b[A");
    QTest::newRow("down") << int(Qt::Key_Down) << none << "" << QByteArray("\x1b[B");
    QTest::newRow("right") << int(Qt::Key_Right) << none << "" << QByteArray("\x1b[C");
    QTest::newRow("left") << int(Qt::Key_Left) << none << "" << QByteArray("\x1b[D");
    QTest::newRow("ctrl left") << int(Qt::Key_Left) << Qt::KeyboardModifiers(Qt::ControlModifier) << "" << QByteArray("\x1b[1;5D");
    QTest::newRow("home") << int(Qt::Key_Home) << none << "" << QByteArray("\x1b[H");
    QTest::newRow("end") << int(Qt::Key_End) << none << "" << QByteArray("\x1b[F");
    QTest::newRow("page up") << int(Qt::Key_PageUp) << none << "" << QByteArray("\x1b[5~");
    QTest::newRow("page down") << int(Qt::Key_PageDown) << none << "" << QByteArray("\x1b[6~");
    QTest::newRow("delete") << int(Qt::Key_Delete) << none << "" << QByteArray("\x1b[3~");
    QTest::newRow("F1") << int(Qt::Key_F1) << none << "" << QByteArray("\x1bOP");
    QTest::newRow("F5") << int(Qt::Key_F5) << none << "" << QByteArray("\x1b[15~");
    QTest::newRow("F12") << int(Qt::Key_F12) << none << "" << QByteArray("\x1b[24~");
#ifdef Q_OS_MACOS
    // On macOS, Qt reports the physical Control key as MetaModifier and Command as
    // ControlModifier, so the control-key rows use Meta there.
    const Qt::KeyboardModifiers ctrl = Qt::MetaModifier;
#else
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
#endif
    QTest::newRow("ctrl c") << int(Qt::Key_C) << ctrl << "\x03" << QByteArray("\x03");
    QTest::newRow("ctrl a") << int(Qt::Key_A) << ctrl << "\x01" << QByteArray("\x01");
    QTest::newRow("ctrl shift c") << int(Qt::Key_C) << (ctrl | Qt::ShiftModifier) << "\x03" << QByteArray("\x03");
    QTest::newRow("ctrl i") << int(Qt::Key_I) << ctrl << "\t" << QByteArray("\t");
    QTest::newRow("ctrl m") << int(Qt::Key_M) << ctrl << "\r" << QByteArray("\r");
    QTest::newRow("ctrl [") << int(Qt::Key_BracketLeft) << ctrl << "\x1b" << QByteArray("\x1b");
    QTest::newRow("ctrl space") << int(Qt::Key_Space) << ctrl << " " << QByteArray(1, '\0');
#ifndef Q_OS_MACOS
    // Alt puts ESC before whatever the key would otherwise send, even a control byte, as the ctrl
    // alt c row shows.
    QTest::newRow("alt x") << int(Qt::Key_X) << Qt::KeyboardModifiers(Qt::AltModifier) << "x" << QByteArray("\x1bx");
    QTest::newRow("alt shift x") << int(Qt::Key_X) << Qt::KeyboardModifiers(Qt::AltModifier | Qt::ShiftModifier) << "X"
                                 << QByteArray("\x1bX");
    QTest::newRow("ctrl alt c") << int(Qt::Key_C) << (ctrl | Qt::AltModifier) << "\x03" << QByteArray("\x1b\x03");
#endif
}

void TestTerminalView::keysBecomeBytes()
{
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(QString, text);
    QFETCH(QByteArray, expected);
    Fixture f;
    // The event goes straight to the view, without focus. The bytes must arrive during sendEvent,
    // because the comparison follows at once.
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(&f.view, &press);
    QCOMPARE(f.sent, expected);
}

void TestTerminalView::inputMethodCommitIsTyped()
{
    Fixture f;
    // A preedit string alone is composition in progress and must emit nothing. Only the commit
    // string reaches the program, as UTF-8.
    QInputMethodEvent composing(QStringLiteral("e"), {});
    QApplication::sendEvent(&f.view, &composing);
    QCOMPARE(f.sent, QByteArray());
    QInputMethodEvent commit;
    commit.setCommitString(QString::fromUtf8("ê"));
    QApplication::sendEvent(&f.view, &commit);
    QCOMPARE(f.sent, QByteArray("\xc3\xaa"));
}

namespace {
// Records the regions the view repaints.
class PaintLog : public QObject {
public:
    QList<QRegion> regions;
    // Returns false so the paint still reaches the view; the log only observes.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            regions << static_cast<QPaintEvent *>(event)->region();
        return false;
    }
};

// A shown view whose frames follow a clock the test moves, its paints logged from now on.
struct ClockedFixture : Fixture {
    // Milliseconds the view reads as the current time. Tests move it forward instead of waiting.
    qint64 now = 1000;
    PaintLog log;
    ClockedFixture()
    {
        view.setFrameClock([this] { return now; });
        // Lets the paints from showing the view happen before the log is installed, so the log
        // holds only paints the test causes.
        QCoreApplication::processEvents();
        view.installEventFilter(&log);
    }
};
} // namespace

void TestTerminalView::onlyDamagedRowsAreRepainted()
{
    Fixture f;
    f.emulator.write("\x1b[?25l\x1b[5;1H"); // no cursor, already on the row that will change
    f.view.flushDamage();
    // Delivers pending paints, so the log installed next sees only the repaint for the new text.
    QCoreApplication::processEvents();
    PaintLog log;
    f.view.installEventFilter(&log);
    // Writes on row index 4 from column 2, the same row as the hidden cursor, so no other row is
    // damaged.
    f.emulator.write("\x1b[5;3Hchanged");
    f.view.flushDamage();
    // The repaint may come from the event loop rather than from flushDamage itself, so the check
    // polls.
    QTRY_VERIFY(!log.regions.isEmpty());
    const QRect painted = log.regions.front().boundingRect();
    const QSizeF cell = f.view.cellSize();
    // Row 4 and nothing more than its neighbours' edges.
    QVERIFY(painted.top() >= int(kPad + 3 * cell.height()));
    QVERIFY(painted.bottom() <= int(kPad + 6 * cell.height()));
    // Column 5 lies inside the text written from column 2.
    QVERIFY(painted.contains(f.at(5, 4)));
}

void TestTerminalView::outputIsPaintedAtOnceOnlyAfterAFrameOfQuiet_data()
{
    // The threshold is one 16 ms frame. A write 16 ms after the last paint is painted during the
    // write; a write at 15 ms is not.
    QTest::addColumn<int>("quietMs");
    QTest::addColumn<bool>("paintedAtOnce");
    QTest::newRow("an echo after an idle spell is painted at once") << 500 << true;
    QTest::newRow("output a whole frame after the last is painted at once") << 16 << true;
    QTest::newRow("output within a frame of the last waits for the next frame") << 15 << false;
    QTest::newRow("output right after a frame waits for the next frame") << 0 << false;
}

void TestTerminalView::outputIsPaintedAtOnceOnlyAfterAFrameOfQuiet()
{
    QFETCH(int, quietMs);
    QFETCH(bool, paintedAtOnce);
    ClockedFixture f;
    f.emulator.write("$ ");
    QCOMPARE(f.log.regions.size(), 1); // nothing painted yet: the first output is never held back
    QVERIFY(f.log.regions.front().contains(f.at(0, 0)));

    // Time of the paint above; a held write must wait until 16 ms after it. With 15 ms of quiet
    // the clock reads 1015, one short of 1016, so nothing is painted until the test sets the clock
    // to 1016.
    const qint64 lastFrame = f.now;
    f.now += quietMs;
    f.log.regions.clear();
    f.emulator.write("x");
    // Counted right after the write, with no event processing, so any paint here happened inside
    // the write itself.
    QCOMPARE(f.log.regions.size(), paintedAtOnce ? 1 : 0);
    if (!paintedAtOnce) {
        // Processing events without moving the clock must not paint the held output early.
        QCoreApplication::processEvents();
        QVERIFY(f.log.regions.isEmpty());
        f.now = lastFrame + 16;
        // Polls while the frame timer fires, now that the clock has reached the next frame.
        QTRY_COMPARE(f.log.regions.size(), 1);
    }
    // Column 2 of row 0 is where x lands after the two characters of the prompt.
    QVERIFY(f.log.regions.front().contains(f.at(2, 0)));
}

void TestTerminalView::aStreamIsPaintedAtMostOncePerFrame()
{
    ClockedFixture f;
    constexpr int kLines = 400;
    constexpr int kMsBetweenLines = 2;
    for (int i = 0; i < kLines; ++i) {
        f.emulator.write("line " + QByteArray::number(i) + "\r\n");
        f.now += kMsBetweenLines;
        // Events run between writes, so a paint can happen whenever the timer allows one.
        QCoreApplication::processEvents();
    }
    QVERIFY(!f.log.regions.isEmpty());
    // 400 writes 2 ms apart span 800 ms of clock, or 50 frames of 16 ms, so at most 51 paints are
    // allowed. On failure the actual count is printed.
    QVERIFY2(f.log.regions.size() <= kLines * kMsBetweenLines / 16 + 1, qPrintable(QString::number(f.log.regions.size())));
}

// Output that keeps coming and changes the whole screen at every frame (a flood scrolling past)
// is painted at most every 33 ms, as st paints it: nobody reads it at that pace, and every frame
// costs the whole screen. Output a frame after the last is otherwise painted at once.
void TestTerminalView::aFloodRedrawingTheWholeScreenIsPaintedAtThirtyFramesASecond()
{
    ClockedFixture f;
    QByteArray screenful;
    // Twelve lines on a ten-row screen scroll every row, so each write changes the whole screen.
    for (int i = 0; i < 12; ++i)
        screenful += "flood line " + QByteArray::number(i) + "\r\n";
    f.emulator.write("first\r\n"); // after an idle spell: painted at once
    const qsizetype afterFirst = f.log.regions.size();
    QVERIFY(afterFirst > 0);
    f.now += 2;
    f.emulator.write(screenful); // within a frame: waits for the frame timer
    QCOMPARE(f.log.regions.size(), afterFirst);
    // The clock now reads 1016, a full 16 ms frame after the first paint at 1000, so the frame
    // timer paints the screenful.
    f.now += 14;
    QTRY_VERIFY(f.log.regions.size() > afterFirst);
    const qsizetype afterFlood = f.log.regions.size();

    f.now += 20; // a frame of 16 ms has passed, not one of 33
    // The second screenful comes 20 ms after the last paint, more than one 16 ms frame, yet it
    // must not be painted during the write.
    f.emulator.write(screenful);
    QCOMPARE(f.log.regions.size(), afterFlood);
    // The clock now reads 1049, 33 ms after the paint at 1016, which is the longer interval a
    // flood is held to.
    f.now += 13;
    QTRY_VERIFY(f.log.regions.size() > afterFlood);
}

void TestTerminalView::widgetSizeResizesTerminal()
{
    Fixture f;
    // The fixture's 40 by 10 cell grid has reached the emulator.
    QCOMPARE(f.emulator.columns(), 40);
    QCOMPARE(f.emulator.rows(), 10);
    QSignalSpy resized(&f.emulator, &TerminalEmulator::sizeChanged);
    const QSizeF cell = f.view.cellSize();
    // Same sizing rule as the fixture, this time for 120 by 40 cells.
    f.view.resize(int(2 * kPad + 120 * cell.width()) + 1, int(2 * kPad + 40 * cell.height()) + 1);
    QCOMPARE(f.emulator.columns(), 120);
    QCOMPARE(f.emulator.rows(), 40);
    // One resize changes both dimensions yet must emit sizeChanged only once.
    QCOMPARE(resized.count(), 1);
    f.view.resize(f.view.size()); // same size: the pty is not disturbed
    QCOMPARE(resized.count(), 1);
}

void TestTerminalView::dragSelectsCells()
{
    Fixture f;
    f.emulator.write("hello world\r\nsecond line");
    // Column 6 of row 0 is the w of world, after the five letters of hello and a space.
    QTest::mousePress(&f.view, Qt::LeftButton, {}, f.at(6, 0));
    QTest::mouseMove(&f.view, f.at(8, 0));
    QTest::mouseMove(&f.view, f.at(2, 1));
    QTest::mouseRelease(&f.view, Qt::LeftButton, {}, f.at(2, 1));
    // The selection includes the cell under the release: from column 6 to the end of row 0, then
    // columns 0 to 2 of row 1. The blank cells after world do not appear in the text.
    QCOMPARE(f.view.selectedText(), QStringLiteral("world\nsec"));
}

void TestTerminalView::doubleClickSelectsWordAndTripleClickTheLine()
{
    Fixture f;
    f.emulator.write("git push origin feature/x-1 --force");
    // Column 18 falls inside feature/x-1, which starts at column 16. Slashes and hyphens stay
    // within the word.
    QTest::mouseDClick(&f.view, Qt::LeftButton, {}, f.at(18, 0));
    QCOMPARE(f.view.selectedText(), QStringLiteral("feature/x-1"));
    // Coming right after the double click, this press counts as a third click and selects the
    // whole line.
    QTest::mousePress(&f.view, Qt::LeftButton, {}, f.at(18, 0));
    QTest::mouseRelease(&f.view, Qt::LeftButton, {}, f.at(18, 0));
    QCOMPARE(f.view.selectedText(), QStringLiteral("git push origin feature/x-1 --force"));
}

void TestTerminalView::selectionFollowsTextIntoHistory()
{
    Fixture f;
    f.emulator.write("first\r\nsecond\r\n");
    // Column 1 of row 1 is inside second.
    QTest::mouseDClick(&f.view, Qt::LeftButton, {}, f.at(1, 1));
    QCOMPARE(f.view.selectedText(), QStringLiteral("second"));
    // Twenty-five more lines push second off the ten-row screen into the history.
    for (int i = 0; i < 25; ++i)
        f.emulator.write(QByteArray::number(i) + "\r\n");
    f.view.flushDamage();
    QCOMPARE(f.view.selectedText(), QStringLiteral("second"));
    // Its line is now in the history, above the screen.
    QVERIFY(f.view.lineOfAnchor(f.controller.selection()->begin) < 0);
}

// Paths, URLs, addresses and options are one word; punctuation that ends a sentence is not part
// of it, nor are quotes and brackets around it.
void TestTerminalView::doubleClickSelectsAWordAsTerminalsCountThem_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("clicked"); // the text under the click (its first occurrence)
    QTest::addColumn<QString>("word");
    QTest::newRow("a path") << "cat ~/projets/demo/src/main.cpp | head" << "demo" << "~/projets/demo/src/main.cpp";
    QTest::newRow("a URL with its query and fragment")
        << "voir https://ex.org/a?x=1&y=2#haut ici" << "ex.org" << "https://ex.org/a?x=1&y=2#haut";
    QTest::newRow("a URL ending a sentence, without the full stop") << "Lire https://exemple.org/doc." << "doc"
                                                                   << "https://exemple.org/doc";
    QTest::newRow("a compiler location keeps its line number") << "src/main.cpp:42: erreur" << "main"
                                                              << "src/main.cpp:42";
    QTest::newRow("an e-mail address") << "écrire à marie@exemple.fr, merci" << "marie" << "marie@exemple.fr";
    QTest::newRow("an option with its value") << "ls --color=auto -la" << "color" << "--color=auto";
    QTest::newRow("quotes around a path stay out") << "cd 'chemin/vers/dossier'" << "vers" << "chemin/vers/dossier";
    QTest::newRow("brackets around a path stay out") << "(voir ~/notes/a.md)" << "notes" << "~/notes/a.md";
    QTest::newRow("dots alone stay whole") << "cd .. && ls" << ".." << "..";
    QTest::newRow("accented words") << "le fichier été-2025.txt" << "été" << "été-2025.txt";
    // Each Han character takes two columns, so clicking the second one means clicking column 2.
    QTest::newRow("a word of wide characters") << "日本語 texte" << "本" << "日本語";
}

void TestTerminalView::doubleClickSelectsAWordAsTerminalsCountThem()
{
    QFETCH(QString, line);
    QFETCH(QString, clicked);
    QFETCH(QString, word);
    Fixture f;
    f.emulator.write(line.toUtf8());
    f.view.flushDamage();
    // The column of the clicked text: wide characters take two.
    int column = 0;
    // Only Han script counts as two columns here, which covers the one wide-character row;
    // accented letters count as one. For the row that clicks 本, the prefix is one Han character,
    // giving column 2.
    for (QChar c : line.left(line.indexOf(clicked)))
        column += QChar::script(c.unicode()) == QChar::Script_Han ? 2 : 1;
    QTest::mouseDClick(&f.view, Qt::LeftButton, {}, f.at(column, 0));
    QCOMPARE(f.view.selectedText(), word);
}

void TestTerminalView::tripleClickSelectsTheWholeWrappedLine()
{
    Fixture f;
    // 60 characters on a 40-column screen: one line over two rows, then another line.
    const QString longLine = QStringLiteral("0123456789").repeated(6);
    // Row 0 holds the first 40 characters, row 1 the last 20, and suite follows on row 2.
    f.emulator.write(longLine.toUtf8() + "\r\nsuite");
    f.view.flushDamage();
    for (int row : {0, 1}) {
        // A double click followed at once by another click makes a triple click. Starting on
        // either row of the wrapped line must select all 60 characters.
        QTest::mouseDClick(&f.view, Qt::LeftButton, {}, f.at(3, row));
        QTest::mousePress(&f.view, Qt::LeftButton, {}, f.at(3, row));
        QTest::mouseRelease(&f.view, Qt::LeftButton, {}, f.at(3, row));
        QCOMPARE(f.view.selectedText(), longLine);
        // A click on the empty area at row 5 clears the selection before the next row is tried.
        QTest::mouseClick(&f.view, Qt::LeftButton, {}, f.at(30, 5));
    }
}

// With the program reporting the mouse (tmux), a plain click is the program's, but a double or
// triple click still selects here, as a drag does.
void TestTerminalView::multiClicksSelectEvenWhenTheProgramTakesTheMouse()
{
    Fixture f;
    // Enables button-event mouse tracking and SGR mouse encoding before writing the line, so the
    // program is taking the mouse.
    f.emulator.write("\x1b[?1002h\x1b[?1006hgit push origin feature/x-1 --force");
    f.view.flushDamage();
    QTest::mouseDClick(&f.view, Qt::LeftButton, {}, f.at(18, 0));
    QCOMPARE(f.view.selectedText(), QStringLiteral("feature/x-1"));
    QTest::mousePress(&f.view, Qt::LeftButton, {}, f.at(18, 0));
    QTest::mouseRelease(&f.view, Qt::LeftButton, {}, f.at(18, 0));
    QCOMPARE(f.view.selectedText(), QStringLiteral("git push origin feature/x-1 --force"));
    // The view itself reports nothing: the pane's reports are the program's only mouse input.
    QCOMPARE(f.sent, QByteArray());
}

// A selection is made on some text: while output only scrolls that text it stays on it; once the
// text under it changes it goes, so that neither the highlight nor a copy shows what now sits there.
void TestTerminalView::selectionGoesWhenItsTextChanges_data()
{
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<bool>("kept");
    QTest::newRow("output on another row keeps it") << QByteArray("\x1b[5;1Hailleurs") << true;
    // Line feeds at the bottom row scroll the whole screen up three lines. The selected text moves
    // but does not change.
    QTest::newRow("output scrolling it into the history keeps it") << QByteArray("\x1b[10;1H\n\n\n") << true;
    // Homes the cursor and erases the whole display.
    QTest::newRow("the screen cleared (Ctrl+L)") << QByteArray("\x1b[H\x1b[2J") << false;
    // Sixteen characters written from column 0 of the selection's row cover mot at columns 7 to 9.
    QTest::newRow("other text written over it") << QByteArray("\x1b[2;1Hbonjour le monde") << false;
    // Six characters from column 0 replace only second, leaving mot at columns 7 to 9 as it was.
    QTest::newRow("other text written over the row beside it keeps it") << QByteArray("\x1b[2;1Hsecret") << true;
    // Sets a scroll region of rows 2 to 9 and feeds two lines at its bottom, so other lines move
    // into the cells mot occupied.
    QTest::newRow("scrolling within a region (a status line below) moves other text under it")
        << QByteArray("\x1b[2;9r\x1b[9;1H\n\n") << false;
}

void TestTerminalView::selectionGoesWhenItsTextChanges()
{
    QFETCH(QByteArray, output);
    QFETCH(bool, kept);
    Fixture f;
    f.emulator.write("premier\r\nsecond mot\r\n");
    f.view.flushDamage();
    // Column 8 of row 1 is inside mot, the second word of second mot.
    QTest::mouseDClick(&f.view, Qt::LeftButton, {}, f.at(8, 1));
    QCOMPARE(f.view.selectedText(), QStringLiteral("mot"));
    f.emulator.write(output);
    f.view.flushDamage();
    // A dropped selection must leave the controller with no selection at all, not just empty text.
    QCOMPARE(f.controller.selection().has_value(), kept);
    QCOMPARE(f.view.selectedText(), kept ? QStringLiteral("mot") : QString());
}

void TestTerminalView::aClickClearsTheSelection_data()
{
    QTest::addColumn<bool>("mouseReporting");
    QTest::newRow("a plain shell") << false;
    QTest::newRow("a program that takes the mouse (tmux)") << true;
}

void TestTerminalView::aClickClearsTheSelection()
{
    QFETCH(bool, mouseReporting);
    Fixture f;
    // Mouse reporting is switched on only in the mouse-reporting row, in the same write as the
    // text.
    f.emulator.write(QByteArray(mouseReporting ? "\x1b[?1002h\x1b[?1006h" : "") + "un deux trois");
    f.view.flushDamage();
    // Column 4 of un deux trois is inside deux, which spans columns 3 to 6.
    QTest::mouseDClick(&f.view, Qt::LeftButton, {}, f.at(4, 0));
    QCOMPARE(f.view.selectedText(), QStringLiteral("deux"));
    // Column 20 of row 3 is blank, so the click cannot land on a word.
    QTest::mouseClick(&f.view, Qt::LeftButton, {}, f.at(20, 3));
    QVERIFY(!f.controller.selection());
}

void TestTerminalView::copyAndSelectAll()
{
    Fixture f;
    for (int i = 0; i < 15; ++i)
        f.emulator.write("line " + QByteArray::number(i) + (i < 14 ? "\r\n" : ""));
    f.view.selectAll();
    QStringList expected;
    for (int i = 5; i < 15; ++i)
        expected << QStringLiteral("line %1").arg(i);
    QCOMPARE(f.view.selectedText(), expected.join(QLatin1Char('\n')));
    f.view.copy();
    // Copy must place exactly the selected text on the system clipboard.
    QCOMPARE(QGuiApplication::clipboard()->text(), expected.join(QLatin1Char('\n')));
}

void TestTerminalView::pasteUsesBracketedPaste()
{
    Fixture f;
    // Paste reads the clipboard, so the text is set there first.
    QGuiApplication::clipboard()->setText(QStringLiteral("echo hi"));
    f.view.paste();
    QCOMPARE(f.sent, QByteArray("echo hi"));
    f.sent.clear();
    // Turns on bracketed paste mode; the same paste must then be wrapped in CSI 200~ and CSI 201~.
    f.emulator.write("\x1b[?2004h");
    f.view.paste();
    QCOMPARE(f.sent, QByteArray("\x1b[200~echo hi\x1b[201~"));
}

void TestTerminalView::wheelScrollsHistoryOnlyWithoutMouseReporting()
{
    Fixture f;
    for (int i = 0; i < 50; ++i)
        f.emulator.write("line " + QByteArray::number(i) + "\r\n");
    f.view.flushDamage();
    const QPointF pos = f.centreOf(5, 5);
    // An angle delta of 120 is one notch of a standard wheel. Positive y scrolls up, toward the
    // history.
    QWheelEvent up(pos, f.view.mapToGlobal(pos), {}, QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&f.view, &up);
    // One notch scrolls by the application's wheel-scroll-lines setting, not by a fixed count.
    QCOMPARE(f.view.scrollOffset(), QApplication::wheelScrollLines());
    QWheelEvent down(pos, f.view.mapToGlobal(pos), {}, QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&f.view, &down);
    QCOMPARE(f.view.scrollOffset(), 0);
    // Enables mouse reporting with SGR encoding; the same wheel event must then leave the history
    // offset alone.
    f.emulator.write("\x1b[?1000h\x1b[?1006h");
    QApplication::sendEvent(&f.view, &up);
    QCOMPARE(f.view.scrollOffset(), 0);
    QCOMPARE(f.sent, QByteArray()); // the pane reports the wheel, not the view
}

void TestTerminalView::typingReturnsToTheLiveScreen()
{
    Fixture f;
    for (int i = 0; i < 50; ++i)
        f.emulator.write("line " + QByteArray::number(i) + "\r\n");
    f.view.flushDamage();
    // Scrolls 20 lines up into the history. Fifty lines on a ten-row screen leave enough above.
    f.view.scrollLines(20);
    QCOMPARE(f.view.scrollOffset(), 20);
    // New output keeps the reader's place.
    f.emulator.write("more\r\n");
    f.view.flushDamage();
    // One new line moves the offset from 20 to 21, so the same history line stays in view.
    QCOMPARE(f.view.scrollOffset(), 21);
    QTest::keyClick(&f.view, Qt::Key_A);
    QCOMPARE(f.view.scrollOffset(), 0);
    QCOMPARE(f.sent, QByteArray("a"));
    // Shift with the page keys reads the history a page at a time without typing anything.
    QTest::keyClick(&f.view, Qt::Key_PageUp, Qt::ShiftModifier);
    // A page is one row less than the screen height, which is 9 on this ten-row screen.
    QCOMPARE(f.view.scrollOffset(), f.emulator.rows() - 1);
    QTest::keyClick(&f.view, Qt::Key_PageDown, Qt::ShiftModifier);
    QCOMPARE(f.view.scrollOffset(), 0);
    // Still only the a typed earlier: the shifted page keys send nothing.
    QCOMPARE(f.sent, QByteArray("a"));
}

void TestTerminalView::focusIsReportedWhenAsked()
{
    Fixture f;
    // Focus reporting starts off, so losing focus sends nothing.
    QFocusEvent out(QEvent::FocusOut);
    QApplication::sendEvent(&f.view, &out);
    QCOMPARE(f.sent, QByteArray());
    f.emulator.write("\x1b[?1004h");
    QFocusEvent in(QEvent::FocusIn);
    QApplication::sendEvent(&f.view, &in);
    QApplication::sendEvent(&f.view, &out);
    QCOMPARE(f.sent, QByteArray("\x1b[I\x1b[O"));
}

void TestTerminalView::cellsArePaintedInTheirColours_data()
{
    QTest::addColumn<QByteArray>("sequence");
    QTest::addColumn<QColor>("background");
    const TerminalPalette p = TerminalPalette::standard();
    QTest::newRow("default") << QByteArray("x") << p.background;
    QTest::newRow("ansi red") << QByteArray("\x1b[41m ") << p.ansi[1];
    QTest::newRow("bright blue") << QByteArray("\x1b[104m ") << p.ansi[12];
    // Index 196 of the 256-colour cube is 16 + 36 × 5: full red with no green or blue, so 255, 0,
    // 0.
    QTest::newRow("256 cube") << QByteArray("\x1b[48;5;196m ") << QColor(255, 0, 0);
    // Index 240 is on the grey ramp that starts at 232: 8 + 10 × (240 − 232) = 88 in each channel.
    QTest::newRow("256 grey") << QByteArray("\x1b[48;5;240m ") << QColor(88, 88, 88);
    QTest::newRow("truecolour") << QByteArray("\x1b[48;2;10;20;30m ") << QColor(10, 20, 30);
    // Inverse swaps the default colours, so the cell's background becomes the foreground.
    QTest::newRow("inverse") << QByteArray("\x1b[7m ") << p.foreground;
    // Green ink under inverse makes green the background.
    QTest::newRow("inverse green") << QByteArray("\x1b[32;7m ") << p.ansi[2];
}

void TestTerminalView::cellsArePaintedInTheirColours()
{
    QFETCH(QByteArray, sequence);
    QFETCH(QColor, background);
    Fixture f;
    // Row 2, column 1 in escape terms is row index 1, column 0. Attributes are reset after the
    // single cell.
    f.emulator.write("\x1b[2;1H" + sequence + "\x1b[0m");
    const QImage image = f.grab();
    // The corner of the cell: inside the cell, clear of any glyph.
    const QSizeF cell = f.view.cellSize();
    const QPointF corner(kPad + 1, kPad + cell.height() + 1);
    QCOMPARE(f.pixelAt(image, corner).name(), background.name());
    // Point (2, 2) lies in the padding, which must be painted in the palette's background whatever
    // the cells hold.
    QCOMPARE(f.pixelAt(image, QPointF(2, 2)).name(), TerminalPalette::standard().background.name());
}

void TestTerminalView::attributesChangeTheInk_data()
{
    // A full block (drawn as a rectangle filling the cell) shows the ink colour at its centre.
    QTest::addColumn<QByteArray>("sgr");
    QTest::addColumn<QColor>("centre");
    const TerminalPalette p = TerminalPalette::standard();
    QTest::newRow("plain") << QByteArray("") << p.foreground;
    QTest::newRow("red") << QByteArray("\x1b[31m") << p.ansi[1];
    QTest::newRow("bold keeps its colour") << QByteArray("\x1b[1;34m") << p.ansi[4];
    // Inverse turns the block's ink into the default background.
    QTest::newRow("inverse") << QByteArray("\x1b[7m") << p.background;
    // Hidden text takes its background colour, so the block disappears.
    QTest::newRow("hidden") << QByteArray("\x1b[8m") << p.background;
    // Dim ink must land between foreground and background, at exactly this grey.
    QTest::newRow("dim: half-way to the background") << QByteArray("\x1b[2m") << QColor(0x75, 0x75, 0x75);
    QTest::newRow("truecolour ink") << QByteArray("\x1b[38;2;200;100;50m") << QColor(200, 100, 50);
}

void TestTerminalView::attributesChangeTheInk()
{
    QFETCH(QByteArray, sgr);
    QFETCH(QColor, centre);
    Fixture f;
    // Row 2, column 3 in escape terms is cell (2, 1), whose centre is sampled.
    f.emulator.write("\x1b[2;3H" + sgr + "\xe2\x96\x88\x1b[0m");
    QCOMPARE(f.pixelAt(f.grab(), f.centreOf(2, 1)).name(), centre.name());
}

void TestTerminalView::boxDrawingJoinsWithoutGaps()
{
    Fixture f;
    // Three horizontal box-drawing characters on row 0, then one vertical character at the start
    // of each of rows 1 and 2.
    f.emulator.write("\x1b[H\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80\r\n\xe2\x94\x82\r\n\xe2\x94\x82");
    const QImage image = f.grab();
    const QSizeF cell = f.view.cellSize();
    const QColor fg = TerminalPalette::standard().foreground;
    // Find the horizontal stroke inside the first cell, then follow it across the cell borders.
    int strokeY = -1;
    // Scans every whole pixel row of the first cell at its centre column. Later matches overwrite
    // earlier ones, so strokeY ends as the lowest pixel row of the stroke.
    for (int y = int(kPad); y < int(kPad + cell.height()); ++y)
        if (f.pixelAt(image, QPointF(kPad + cell.width() / 2, y + 0.5)) == fg)
            strokeY = y;
    QVERIFY(strokeY >= 0);
    // Steps half a logical pixel at a time across all three cells, so a gap at any cell border,
    // even a fractional one, fails and prints its x.
    for (qreal x = kPad; x < kPad + 3 * cell.width() - 0.5; x += 0.5)
        QVERIFY2(f.pixelAt(image, QPointF(x, strokeY + 0.5)) == fg, qPrintable(QString::number(x)));
    // The vertical strokes of rows 1 and 2 meet across the row border.
    int strokeX = -1;
    // The same search across row 1 at its vertical centre, keeping the rightmost pixel column of
    // the vertical stroke.
    for (int x = int(kPad); x < int(kPad + cell.width()); ++x)
        if (f.pixelAt(image, QPointF(x + 0.5, kPad + 1.5 * cell.height())) == fg)
            strokeX = x;
    QVERIFY(strokeX >= 0);
    // Starts at the first whole pixel inside row 1 and walks down through row 2, crossing the
    // border between the two rows.
    for (qreal y = std::ceil(kPad + cell.height()) + 0.5; y < kPad + 3 * cell.height() - 0.5; y += 0.5)
        QVERIFY2(f.pixelAt(image, QPointF(strokeX + 0.5, y)) == fg, qPrintable(QString::number(y)));
}

void TestTerminalView::cursorIsABlockWhenFocusedAndHollowOtherwise()
{
    Fixture f;
    // The window must be active and the view focused before the cursor draws as focused. QTRY
    // waits for focus to settle.
    f.view.activateWindow();
    f.view.setFocus();
    QVERIFY(QTest::qWaitForWindowActive(&f.view));
    QTRY_VERIFY(f.view.hasFocus());
    f.emulator.write("ab");
    const TerminalPalette p = TerminalPalette::standard();
    // The focused cursor is expected as the palette's cursor colour, which may be translucent,
    // composited over the background.
    const QColor block = over(p.cursor, p.background);
    // Column 2 is the cell after ab, where the cursor stands.
    QVERIFY(near(f.pixelAt(f.grab(), f.centreOf(2, 0)), block));
    f.view.clearFocus();
    const QImage unfocused = f.grab();
    // Without focus, the cell's centre shows the background, not the cursor colour.
    QCOMPARE(f.pixelAt(unfocused, f.centreOf(2, 0)).name(), p.background.name());
    // The outline is still there.
    const QRectF cell(QPointF(kPad + 2 * f.view.cellSize().width(), kPad), f.view.cellSize());
    // The left edge, half a pixel inside the cell, is checked with a tolerance of 30 per channel
    // rather than the default 3.
    QVERIFY(near(f.pixelAt(unfocused, QPointF(cell.left() + 0.5, cell.center().y())), block, 30));
}


void TestTerminalView::emojiSequenceIsOneGlyphOverTwoCells_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("skin-tone modifier") << u"👍🏽"_qs;
    QTest::newRow("zero-width joiners") << u"👩‍💻"_qs;
    QTest::newRow("flag") << u"🇫🇷"_qs;
}

// The program counts each part of the sequence in its own cells; the view draws one glyph over
// the first two, within the row's height, and leaves the other cells empty.
void TestTerminalView::emojiSequenceIsOneGlyphOverTwoCells()
{
    QFETCH(QString, text);
    Fixture f;
    f.emulator.write("\x1b[H" + text.toUtf8() + "\r\n");
    const QImage image = f.grab();
    const QSizeF cell = f.view.cellSize();
    const QColor background = TerminalPalette::standard().background;
    QRectF ink;
    // Scans every whole pixel of row 0 across the full image width. The ink rectangle grows to
    // cover each pixel that differs from the background by more than 16 in some channel.
    for (qreal y = kPad + 0.5; y < kPad + cell.height(); y += 1) {
        for (qreal x = 0.5; x < image.width() / image.devicePixelRatio(); x += 1) {
            if (!near(f.pixelAt(image, QPointF(x, y)), background, 16))
                ink |= QRectF(x - 0.5, y - 0.5, 1, 1);
        }
    }
    QVERIFY(!ink.isEmpty());
    // The ink must stay within the first two cells, with one pixel of slack on each side, so
    // nothing is drawn over the later cells the program gave to the sequence.
    QVERIFY2(ink.left() >= kPad - 1 && ink.right() <= kPad + 2 * cell.width() + 1,
             qPrintable(QStringLiteral("ink from x %1 to %2").arg(ink.left()).arg(ink.right())));
    // Ink wider than one cell and taller than half a row rules out a blank or a tiny fragment.
    QVERIFY2(ink.width() > cell.width() && ink.height() > cell.height() / 2,
             qPrintable(QStringLiteral("ink %1 x %2").arg(ink.width()).arg(ink.height())));
}

namespace {
// A screen of ASCII, CJK and Hangul in several pens, the last line left empty for output.
const QByteArray kMixedScreen = "\x1b[Hhello \xe4\xb8\xad\xe6\x96\x87 world\r\n"
                                "\x1b[1mbold \xe4\xb8\xad\xe6\x96\x87\x1b[0m\r\n"
                                "\x1b[32mgreen \xed\x95\x9c\xea\xb5\xad\xec\x96\xb4\x1b[0m\r\n"
                                "plain ascii\r\n"
                                "\xe4\xb8\xad\xe6\x96\x87\xe4\xb8\xad\xe6\x96\x87\r\n"
                                "\x1b[44;33mon blue \xe6\x97\xa5\xe6\x9c\xac\x1b[0m\r\n"
                                "line 7\r\nline 8\r\nline 9";

// Where two images first differ; empty if nowhere.
QString firstDifference(const QImage &a, const QImage &b)
{
    // Different sizes are reported at once, since pixel positions would not correspond.
    if (a.size() != b.size())
        return QStringLiteral("sizes %1x%2 and %3x%4").arg(a.width()).arg(a.height()).arg(b.width()).arg(b.height());
    // Pixels are compared as raw values in row-major order, so the report names the first
    // differing pixel in reading order.
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                return QStringLiteral("first difference at %1,%2: %3 and %4").arg(x).arg(y).arg(a.pixelColor(x, y).name(), b.pixelColor(x, y).name());
    return {};
}

// Where the window, as the backing store holds it (not painted anew), differs from a new view
// given the same output, its cursor focused alike.
QString differenceFromAFreshPaint(Fixture &kept, const QByteArray &output)
{
    // grabWindow reads what the window holds, so this image shows the result of the partial
    // repaints rather than a new paint. Converting to RGB32 sets every alpha to opaque, so only
    // colour is compared.
    const QImage screen = kept.view.screen()->grabWindow(kept.view.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    // The cursor is drawn differently with focus, so the fresh view is given the same focus state
    // before the comparison.
    const bool focused = kept.view.hasFocus();
    Fixture fresh;
    fresh.emulator.write(output);
    if (focused) {
        fresh.view.activateWindow();
        if (!QTest::qWaitForWindowActive(&fresh.view))
            return QStringLiteral("the new view could not be focused");
        fresh.view.setFocus();
    }
    // When focus cannot be matched, a message is returned instead of comparing, and the test fails
    // with that reason.
    if (fresh.view.hasFocus() != focused)
        return QStringLiteral("the new view's focus differs");
    return firstDifference(screen, fresh.grab().convertToFormat(QImage::Format_RGB32));
}

void applyViewChange(Fixture &f, const QString &change)
{
    // Each change names one view-side action. An empty name matches nothing, so rows without a
    // change compare output alone.
    if (change == u"select") {
        f.view.flushDamage();
        // Damage is flushed first, so the anchors are taken from the rows as they now stand.
        f.controller.setSelection(f.view.anchorAtRow(3, 0), f.view.anchorAtRow(8, 1));
    } else if (change == u"font") {
        // Size 16 instead of the fixture's 13, with cells measured for it as the fixture does.
        const QFont font = TerminalPane::textStyle(16);
        f.view.setTextStyle(font, TerminalPane::measureCell(font));
    } else if (change == u"palette") {
        TerminalPalette palette = TerminalPalette::standard();
        palette.foreground = QColor(250, 240, 160);
        palette.ansi[2] = QColor(0, 120, 255);
        f.view.setTerminalPalette(palette);
    } else if (change == u"resize") {
        // Shrinks the view by the pixels of five columns and two rows.
        f.view.resize(f.view.width() - int(5 * f.view.cellSize().width()), f.view.height() - int(2 * f.view.cellSize().height()));
    } else if (change == u"history") {
        f.view.flushDamage(); // the lines have reached the history before the reader scrolls
        f.view.scrollLines(2);
    }
}
} // namespace

void TestTerminalView::aRepaintAfterAChangeMatchesAFreshPaint_data()
{
    // After the mixed screen was painted once, output and then a change to the view; the view
    // that kept its rows must paint what a new view given the same output and change paints.
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<QString>("change");
    QTest::newRow("same text in another colour") << QByteArray("\x1b[1;1H\x1b[31mhello \xe4\xb8\xad\xe6\x96\x87 world\x1b[0m") << QString();
    QTest::newRow("same text made bold") << QByteArray("\x1b[5;1H\x1b[1m\xe4\xb8\xad\xe6\x96\x87\xe4\xb8\xad\xe6\x96\x87\x1b[0m") << QString();
    QTest::newRow("same text made inverse") << QByteArray("\x1b[3;1H\x1b[7;32mgreen\x1b[0m") << QString();
    QTest::newRow("same text on another background") << QByteArray("\x1b[6;1H\x1b[41;33mon blue\x1b[0m") << QString();
    QTest::newRow("same text underlined") << QByteArray("\x1b[4;1H\x1b[4mplain\x1b[0m") << QString();
    QTest::newRow("wide characters replaced by others") << QByteArray("\x1b[5;1H\xe6\x97\xa5\xe6\x9c\xac") << QString();
    QTest::newRow("a wide character overwritten by a narrow one") << QByteArray("\x1b[5;1Hx") << QString();
    // Sets a region of rows 1 to 9, feeds a line at its bottom, writes new, then resets the
    // region. Row 10 stays put while the rows above it scroll.
    QTest::newRow("a region scrolls one line") << QByteArray("\x1b[1;9r\x1b[9;1H\nnew\x1b[r") << QString();
    QTest::newRow("lines scroll into the history") << QByteArray("\x1b[10;1H\n\n\nafter") << QString();
    QTest::newRow("the cursor moves") << QByteArray("\x1b[2;3H") << QString();
    QTest::newRow("the cursor hides") << QByteArray("\x1b[?25l") << QString();
    QTest::newRow("a selection is made") << QByteArray() << u"select"_qs;
    QTest::newRow("the font changes") << QByteArray() << u"font"_qs;
    QTest::newRow("the palette changes") << QByteArray() << u"palette"_qs;
    QTest::newRow("the view is resized") << QByteArray() << u"resize"_qs;
    QTest::newRow("the history is shown") << QByteArray("\x1b[10;1H\n\n\nafter") << u"history"_qs;
}

void TestTerminalView::aRepaintAfterAChangeMatchesAFreshPaint()
{
    QFETCH(QByteArray, output);
    QFETCH(QString, change);
    Fixture kept;
    kept.emulator.write(kMixedScreen);
    // Each grab flushes and paints. The kept view therefore paints the mixed screen, then the
    // output, then the change, each over its previous image.
    kept.grab();
    kept.emulator.write(output);
    kept.grab();
    applyViewChange(kept, change);
    const QImage repainted = kept.grab();

    Fixture fresh;
    // The fresh view gets the same bytes in one write and paints only once, after the change.
    fresh.emulator.write(kMixedScreen + output);
    applyViewChange(fresh, change);
    const QImage painted = fresh.grab();
    const QString difference = firstDifference(repainted, painted);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

void TestTerminalView::anEchoRepaintsItsCellsAndLeavesTheScreenAsAFreshPaint_data()
{
    // Output after a quiet spell is painted at once over the cells that changed (and the
    // cursor's), not over whole rows; what is then on screen must be what a new view paints.
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("echo");
    QTest::addColumn<bool>("narrow");
    // Moves the cursor to row 10, column 1 and writes a partial command, so the echo lands after
    // text on the bottom row.
    const QByteArray prompt = "\x1b[10;1H$ ech";
    QTest::newRow("a letter typed after text") << prompt << QByteArray("o") << true;
    QTest::newRow("a letter typed over the middle of a line") << QByteArray() << QByteArray("\x1b[4;4HX") << true;
    QTest::newRow("a coloured and underlined letter") << prompt << QByteArray("\x1b[4;31mo\x1b[0m") << true;
    QTest::newRow("a wide character typed") << prompt << QByteArray("\xe6\x96\x87") << true;
    QTest::newRow("a wide character overwritten by a narrow one") << QByteArray() << QByteArray("\x1b[5;3Hx") << true;
    // Backspace, space, backspace: the last letter is blanked and the cursor returns over its
    // cell.
    QTest::newRow("a backspace erases the last letter") << prompt << QByteArray("\b \b") << true;
    QTest::newRow("a line erased from the cursor") << QByteArray() << QByteArray("\x1b[1;3H\x1b[K") << true;
    QTest::newRow("a line feed takes the cursor to the next row") << QByteArray("\x1b[8;1H$ ls") << QByteArray("\r\n") << true;
    QTest::newRow("the cursor hides") << prompt << QByteArray("\x1b[?25l") << true;
    // Thirty characters written on a 40-column row; this repaint must cover at least half the
    // view's width.
    QTest::newRow("most of a row rewritten repaints the row")
        << QByteArray() << QByteArray("\x1b[4;1H" + QByteArray(30, 'w')) << false;
}

void TestTerminalView::anEchoRepaintsItsCellsAndLeavesTheScreenAsAFreshPaint()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, echo);
    QFETCH(bool, narrow);
    ClockedFixture kept;
    kept.emulator.write(kMixedScreen + before);
    kept.view.flushDamage();
    // Lets the mixed screen paint before the log is cleared.
    QCoreApplication::processEvents();
    // Half a second of quiet, so the echo must be painted during its write.
    kept.now += 500;
    kept.log.regions.clear();
    kept.emulator.write(echo);
    QCOMPARE(kept.log.regions.size(), 1);
    const QRect repainted = kept.log.regions.front().boundingRect();
    // A narrow echo must repaint less than half the view's width, and a row rewrite at least half.
    QVERIFY2((repainted.width() < kept.view.width() / 2) == narrow, qPrintable(QString::number(repainted.width())));
    // Compares the window as the partial repaint left it against a new view painted whole.
    const QString difference = differenceFromAFreshPaint(kept, kMixedScreen + before + echo);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

void TestTerminalView::lettersTypedOneByOneLeaveTheScreenAsAFreshPaint()
{
    // Each echo draws over the row's last image, in pixels taken from rows drawn before.
    ClockedFixture kept;
    QByteArray typed;
    // Letters arrive 100 ms apart, each well over a 16 ms frame after the last paint. They cycle a
    // to z nearly four times, and 100 letters on a 40-column row wrap onto three rows.
    for (int i = 0; i < 100; ++i) {
        kept.now += 100;
        const QByteArray letter(1, char('a' + i % 26));
        kept.emulator.write(letter);
        typed += letter;
    }
    // Each letter must be painted during its own write, giving exactly one paint per letter.
    QCOMPARE(kept.log.regions.size(), 100);
    const QString difference = differenceFromAFreshPaint(kept, typed);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

void TestTerminalView::charactersFromAFallbackFaceSitWhereTextWouldPutThem_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("CJK, two cells") << u"\u4e2d"_qs;
    QTest::newRow("Hangul, two cells") << u"\ud55c"_qs;
    QTest::newRow("bold CJK") << u"\x1b[1m\u6587"_qs;
}

// The view shapes such characters once and draws the glyph it got; it must land as drawing the
// character as text, centred in its cells on the row's baseline, would. Each row is drawn into its
// own band of whole pixels (its top rounded), so the text is drawn there too, and what ink of a
// glyph taller than the row would spill over its neighbours is left out as the view leaves it out
// (a bold CJK glyph under DejaVu Sans Mono's row height reaches a pixel above its row).
void TestTerminalView::charactersFromAFallbackFaceSitWhereTextWouldPutThem()
{
    QFETCH(QString, text);
    Fixture f;
    // Writes at row index 1, column 2, then resets attributes and hides the cursor, so only the
    // glyph differs from the background.
    f.emulator.write("\x1b[2;3H" + text.toUtf8() + "\x1b[0m\x1b[?25l");
    const QImage image = f.grab();
    // How many columns the character moved the cursor: 1 or 2.
    const int span = f.emulator.cursor().x() - 2;
    QVERIFY(span == 1 || span == 2);

    QImage expected(image.size(), image.format());
    expected.setDevicePixelRatio(image.devicePixelRatio());
    expected.fill(TerminalPalette::standard().background);
    // Takes the last code unit, or the last two when they form a surrogate pair. This drops the
    // SGR prefix that the bold row puts before its character.
    const QString character = text.right(text.size() > 1 && text.back().isLowSurrogate() ? 2 : 1);
    QFont font = f.view.terminalFont();
    // Only the bold row starts with an escape, so only that row is drawn bold.
    font.setBold(text.startsWith(u'\x1b'));
    const QSizeF cell = f.view.cellSize();
    const QFontMetricsF metrics(font);
    const qreal advance = metrics.horizontalAdvance(character);
    // Centres ascent plus descent within the cell height, then rounds. A cell 17 high with ascent
    // 12 and descent 3 gives (17 − 15) / 2 + 12 = 13.
    const qreal baseline = std::round((cell.height() - (metrics.ascent() + metrics.descent())) / 2 + metrics.ascent());
    // Top of row index 1, rounded to a whole pixel. With a cell 17 high this is round(6 + 17) =
    // 23.
    const qreal rowTop = std::round(kPad + cell.height());
    QPainter painter(&expected);
    // The band starts at the rounded top and is the cell height, rounded up, tall.
    painter.setClipRect(QRectF(0, rowTop, expected.width(), std::ceil(cell.height())));
    painter.setFont(font);
    painter.setPen(TerminalPalette::standard().foreground);
    // The left edge of column 2 plus half the span's spare width, never negative. Span 2, a cell 8
    // wide and an advance of 13 give 6 + 16 + 1.5 = 23.5.
    painter.drawText(QPointF(kPad + 2 * cell.width() + std::max<qreal>(0, (span * cell.width() - advance) / 2),
                             rowTop + baseline),
                     character);
    painter.end();
    // The grabbed view must match this drawing pixel for pixel, including the background
    // everywhere else.
    const QString difference = firstDifference(image, expected);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

// Supplies main, which creates the QApplication the widgets need and runs every test slot.
QTEST_MAIN(TestTerminalView)
#include "tst_terminal_view.moc"
