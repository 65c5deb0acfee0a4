// The terminal pane on the offscreen platform, driven with QTest mouse, wheel and key events:
// the exact bytes of mouse reports, the drag threshold, the selection a drag leaves, the
// fraction of a scroll carried over, links under the pointer, the context menu and Shift+Return.

#include "models/project.h"
#include "terminal/core/terminal_emulator.h"
#include "terminal/view/terminal_view.h"
#include "terminal/view/terminal_view_controller.h"
#include "services/pty_tmux_session.h"
#include "services/settings.h"
#include "tmux_fixture.h"
#include "widgets/desktop_integration.h"
#include "widgets/terminal_pane.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QMenu>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <memory>
#include <qcoro/qcorotask.h>

using Cell = TerminalPane::Cell;
// Registering Cell as a metatype lets the data tables hold it in addColumn and lets QFETCH read it
// back.
Q_DECLARE_METATYPE(Cell)
Q_DECLARE_METATYPE(Qt::KeyboardModifiers)

namespace {
// The pane's padding, in pixels, around the cell grid: the window size adds it on both sides, and
// at() adds it once before the first cell.
constexpr qreal kPad = TerminalPane::kPadding;

// Receives what the desktop would open.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    // Each URL handed to open(), in call order, so a test can check both that a link was opened
    // and that only one was.
    QList<QUrl> opened;
public slots:
    // QDesktopServices::setUrlHandler calls this by its slot name "open" with a QUrl, so the
    // signature must stay as it is.
    void open(const QUrl &url) { opened << url; }
};

// A pane on a bare emulator: bytes the pane sends go to sent, and bytes the emulator encodes go to
// typed. That lets each test tell a mouse report or pane shortcut apart from a key or paste.
struct Fixture {
    // Members are built in declaration order, so dir has to come before settings, whose file path
    // it supplies.
    QTemporaryDir dir;
    Settings settings{std::make_unique<QSettings>(dir.filePath(QStringLiteral("prefs.ini")), QSettings::IniFormat)};
    TerminalEmulator emulator{1000};
    // Each entry is one call, so a test can tell one report per cell from several reports joined
    // together.
    QList<QByteArray> sent;   // each sendBytes call
    // Filled from the emulator's output signal and appended to across calls; tests clear it
    // themselves between steps.
    QByteArray typed;         // what the emulator encoded (keys, pastes)
    std::unique_ptr<TerminalPane> pane;

    // By default the emulator gets the xterm modes for button-drag tracking (1002) and SGR
    // encoding (1006). This is the format report() builds.
    explicit Fixture(bool mouseReporting = true)
    {
        settings.load();
        QObject::connect(&emulator, &TerminalEmulator::output, [this](const QByteArray &b) { typed += b; });
        // The callback captures this. pane is declared last, so it is destroyed first, before the
        // emulator and the lists it writes to.
        pane = std::make_unique<TerminalPane>(&emulator, [this](const QByteArray &b) { sent << b; }, settings);
        const QSizeF cell = pane->cellSize();
        // This makes 80 by 24 cells plus padding on each side. int() truncates, and the extra
        // pixel keeps the lost fraction from dropping the grid to 79 columns or 23 rows.
        // paddingMapsToTheFirstCell relies on that when it expects column 79 and row 23 at the far
        // corner.
        pane->resize(int(2 * kPad + 80 * cell.width()) + 1, int(2 * kPad + 24 * cell.height()) + 1);
        pane->show();
        if (mouseReporting)
            emulator.write("\x1b[?1002h\x1b[?1006h");
        pane->view()->flushDamage();
    }
    TerminalView *view() const { return pane->view(); }
    // This gives the centre of a cell, so toPoint's rounding cannot push the point onto a
    // neighbour. With a cell width of 8, column 2 lands at kPad + 20.
    QPoint at(int column, int row) const
    {
        const QSizeF c = pane->cellSize();
        return QPointF(kPad + (column + 0.5) * c.width(), kPad + (row + 0.5) * c.height()).toPoint();
    }
    // The delta goes in as the pixel delta with an empty angle delta, rounded to whole pixels by
    // toPoint(). That rounding is why remainders are compared with a tolerance.
    void wheel(QPointF delta, Qt::ScrollPhase phase, QPoint position)
    {
        QWheelEvent event(position, view()->mapToGlobal(position), delta.toPoint(), {}, Qt::NoButton, Qt::NoModifier,
                          phase, false);
        QApplication::sendEvent(view(), &event);
    }
};

// Builds an SGR mouse report: ESC [ < code ; column ; row, then M for a press or motion and m for
// a release. The coordinates are 1-based, so report(0, 2, 5) gives ESC[<0;3;6M.
QByteArray report(int code, int column, int row, char kind = 'M')
{
    return "\x1b[<" + QByteArray::number(code) + ';' + QByteArray::number(column + 1) + ';' + QByteArray::number(row + 1) + kind;
}
} // namespace

class TestTerminalPane : public QObject {
    Q_OBJECT
private slots:
    void dragReportsAndSelects_data();
    void dragReportsAndSelects();
    void smallMovesSendNothing();
    void withoutReportingTheViewSelectsAndSendsNothing();
    void shiftBypassesMouseReporting_data();
    void shiftBypassesMouseReporting();
    void middleClickPastesThePrimarySelection_data();
    void middleClickPastesThePrimarySelection();
    void paddingMapsToTheFirstCell_data();
    void paddingMapsToTheFirstCell();
    void scrollRemainderCarriesOver();
    void wheelNotchesBecomeWheelReports();
    void scrollWithoutReportingSendsNothing();
    void urlIn_data();
    void urlIn();
    void modifierClickOpensTheUrl_data();
    void modifierClickOpensTheUrl();
    void linkUnderPointerIsUnderlinedWithModifier();
    void contextMenuOffersPasteAndLink();
    void pasteTriesTheImageFirst();
    void shiftReturnSendsLineFeed_data();
    void shiftReturnSendsLineFeed();
    void copyAndPasteKeys();
    void fontSizeChangeRemeasuresAndResizes();
    void takesFocusWhenFirstShown();
    void tmuxTabTakesKeysAndTheWheel();
    void shiftDragSelectsInATmuxTab();
    void aDoubleClickDragSelectsWordsAndReportsNothing();
    void multiClicksSelectInATmuxTab_data();
    void multiClicksSelectInATmuxTab();
    void aSelectionGoesWhenTmuxRedrawsUnderIt_data();
    void aSelectionGoesWhenTmuxRedrawsUnderIt();
    void aProgramsClipboardReachesTheDesktop();
};

// Each row gives a path of cells where the first is the press and the last is the release, the
// exact reports expected, and the cells the selection's two anchors must match.
void TestTerminalPane::dragReportsAndSelects_data()
{
    QTest::addColumn<QList<Cell>>("path");
    QTest::addColumn<QList<QByteArray>>("expected");
    QTest::addColumn<Cell>("selectionStart");
    QTest::addColumn<Cell>("selectionEnd");
    // The press sends nothing by itself. Once the drag starts, the press report (code 0) is sent,
    // then one motion report (code 32) per new cell and a release 'm'. Dragging rightward to
    // column 7 leaves the selection end at column 8, one past the last cell.
    QTest::newRow("rightward on one row")
        << QList<Cell>{{2, 5}, {3, 5}, {4, 5}, {5, 5}, {6, 5}, {7, 5}}
        << QList<QByteArray>{report(0, 2, 5), report(32, 3, 5), report(32, 4, 5), report(32, 5, 5), report(32, 6, 5),
                             report(32, 7, 5), report(0, 7, 5, 'm')}
        << Cell{2, 5} << Cell{8, 5};
    // When the drag ends left of and below its start, the end anchor is the release cell itself,
    // {2, 9}, with no column added. The begin stays at the press cell.
    QTest::newRow("down and left: the end is not moved")
        << QList<Cell>{{7, 5}, {2, 9}}
        << QList<QByteArray>{report(0, 7, 5), report(32, 2, 9), report(0, 2, 9, 'm')} << Cell{7, 5} << Cell{2, 9};
    // The repeated move to {3, 1} adds no report. The final move down-right to {4, 2} puts the end
    // at {5, 2}.
    QTest::newRow("same cell again is not reported twice")
        << QList<Cell>{{1, 1}, {3, 1}, {3, 1}, {4, 2}}
        << QList<QByteArray>{report(0, 1, 1), report(32, 3, 1), report(32, 4, 2), report(0, 4, 2, 'm')} << Cell{1, 1}
        << Cell{5, 2};
}

void TestTerminalPane::dragReportsAndSelects()
{
    QFETCH(QList<Cell>, path);
    QFETCH(QList<QByteArray>, expected);
    QFETCH(Cell, selectionStart);
    QFETCH(Cell, selectionEnd);
    Fixture f;
    // The press goes at the path's first cell, and the loop below starts at index 1 so that cell
    // is not also sent as a move.
    QTest::mousePress(f.view(), Qt::LeftButton, {}, f.at(path.front().column, path.front().row));
    QVERIFY(f.sent.isEmpty()); // nothing on a press
    for (qsizetype i = 1; i < path.size(); ++i)
        QTest::mouseMove(f.view(), f.at(path[i].column, path[i].row));
    QTest::mouseRelease(f.view(), Qt::LeftButton, {}, f.at(path.back().column, path.back().row));
    QCOMPARE(f.sent, expected);
    const auto selection = f.pane->controller()->selection();
    QVERIFY(selection);
    // The selection holds anchors rather than cells, so the expected cells go through anchorAt
    // before the comparison.
    QCOMPARE(selection->begin, f.view()->anchorAt(selectionStart.column, selectionStart.row));
    QCOMPARE(selection->end, f.view()->anchorAt(selectionEnd.column, selectionEnd.row));
}

// Moves of about 2.8 and 3 pixels stay under the pane's drag threshold. The gesture is a plain
// click: no press report is released and no selection is made.
void TestTerminalPane::smallMovesSendNothing()
{
    Fixture f;
    const QPoint origin = f.at(10, 10);
    QTest::mousePress(f.view(), Qt::LeftButton, {}, origin);
    QTest::mouseMove(f.view(), origin + QPoint(2, 2)); // 2.8 pixels away
    // Three pixels straight down is still short of a drag.
    QTest::mouseMove(f.view(), origin + QPoint(0, 3));
    QTest::mouseRelease(f.view(), Qt::LeftButton, {}, origin + QPoint(0, 3));
    QVERIFY(f.sent.isEmpty());
    // A click without a drag leaves no selection at all, not an empty one.
    QVERIFY(!f.pane->controller()->selection());
}

void TestTerminalPane::withoutReportingTheViewSelectsAndSendsNothing()
{
    // With reporting off, a drag belongs to the view alone.
    Fixture f(false);
    // ESC[6;1H moves the cursor to row 6, column 1, which is 0-based row 5. The letters then fill
    // columns 0 to 11 there.
    f.emulator.write("\x1b[6;1Habcdefghijkl");
    QTest::mousePress(f.view(), Qt::LeftButton, {}, f.at(2, 5));
    QTest::mouseMove(f.view(), f.at(5, 5));
    QTest::mouseMove(f.view(), f.at(7, 5));
    // A drag from column 2 to column 7 takes both ends inclusively, so the selection is c through
    // h.
    QTest::mouseRelease(f.view(), Qt::LeftButton, {}, f.at(7, 5));
    QVERIFY(f.sent.isEmpty());
    QCOMPARE(f.view()->selectedText(), QStringLiteral("cdefgh"));
}

// The gestures Shift makes native while the program asks for mouse reports.
enum class Gesture { Drag, DoubleClick, TripleClick };
// Registered so the data table can carry the gesture to the test.
Q_DECLARE_METATYPE(Gesture)

void TestTerminalPane::shiftBypassesMouseReporting_data()
{
    QTest::addColumn<Gesture>("gesture");
    QTest::addColumn<QString>("selected");
    // On "git push origin feature/x-1", columns 4 to 14 cover exactly "push origin".
    QTest::newRow("drag selects characters") << Gesture::Drag << "push origin";
    // Column 18 falls inside "feature/x-1", which starts at column 16. The word taken includes '/'
    // and '-'.
    QTest::newRow("double-click selects a word") << Gesture::DoubleClick << "feature/x-1";
    QTest::newRow("triple-click selects the line") << Gesture::TripleClick << "git push origin feature/x-1";
}

// All three gestures are made with Shift while the program has asked for mouse reports. The view
// must select, and nothing may be sent.
void TestTerminalPane::shiftBypassesMouseReporting()
{
    QFETCH(Gesture, gesture);
    QFETCH(QString, selected);
    Fixture f;
    f.emulator.write("\x1b[6;1Hgit push origin feature/x-1");
    const Qt::KeyboardModifiers shift = Qt::ShiftModifier;
    switch (gesture) {
    case Gesture::Drag:
        QTest::mousePress(f.view(), Qt::LeftButton, shift, f.at(4, 5));
        QTest::mouseMove(f.view(), f.at(9, 5));
        QTest::mouseMove(f.view(), f.at(14, 5));
        QTest::mouseRelease(f.view(), Qt::LeftButton, shift, f.at(14, 5));
        break;
    case Gesture::DoubleClick:
        QTest::mouseDClick(f.view(), Qt::LeftButton, shift, f.at(18, 5));
        QTest::mouseRelease(f.view(), Qt::LeftButton, shift, f.at(18, 5));
        break;
    case Gesture::TripleClick:
        QTest::mouseDClick(f.view(), Qt::LeftButton, shift, f.at(18, 5));
        QTest::mouseRelease(f.view(), Qt::LeftButton, shift, f.at(18, 5));
        // A third click at the same cell right after the double click makes it a triple click.
        QTest::mouseClick(f.view(), Qt::LeftButton, shift, f.at(18, 5));
        break;
    }
    // Reporting is still on, so it was Shift alone that kept these gestures in the view.
    QVERIFY(f.emulator.mouseReportingEnabled());
    QCOMPARE(f.sent, QList<QByteArray>{}); // the program heard nothing
    QCOMPARE(f.view()->selectedText(), selected);
    // The selection becomes the desktop's primary selection, where the desktop has one.
    if (QGuiApplication::clipboard()->supportsSelection())
        QCOMPARE(QGuiApplication::clipboard()->text(QClipboard::Selection), selected);
}

void TestTerminalPane::middleClickPastesThePrimarySelection_data()
{
    QTest::addColumn<bool>("reporting");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::newRow("a plain terminal") << false << Qt::KeyboardModifiers{};
    QTest::newRow("mouse reporting on, Shift held") << true << Qt::KeyboardModifiers{Qt::ShiftModifier};
    // Even with reporting on and no modifier, a middle click pastes rather than reporting.
    QTest::newRow("mouse reporting on: no middle-button report is sent, the paste is done") << true
                                                                                           << Qt::KeyboardModifiers{};
}

void TestTerminalPane::middleClickPastesThePrimarySelection()
{
    QFETCH(bool, reporting);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (!clipboard->supportsSelection())
        QSKIP("this platform has no primary selection (the test also runs under an X server)");
    Fixture f(reporting);
    // Both the primary selection and the clipboard get distinct text, so the bytes typed show
    // which of them was pasted.
    clipboard->setText(QStringLiteral("make test"), QClipboard::Selection);
    clipboard->setText(QStringLiteral("the clipboard, not the selection"));
    QTest::mouseClick(f.view(), Qt::MiddleButton, modifiers, f.at(3, 3));
    // The paste reaches typed through the emulator's encoding, not through sent.
    QCOMPARE(f.typed, QByteArray("make test"));
    QCOMPARE(f.sent, QList<QByteArray>{});
}

void TestTerminalPane::paddingMapsToTheFirstCell_data()
{
    // (2, 3) is a real pixel position inside the top-left padding. (1, 0) and (0, 1) are markers
    // that the test replaces with positions built from cell centres.
    QTest::addColumn<QPoint>("press");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("top-left padding") << QPoint(2, 3) << report(0, 0, 0);
    QTest::newRow("left padding, row 3") << QPoint(1, 0) << report(0, 0, 3);
    QTest::newRow("top padding, column 4") << QPoint(0, 1) << report(0, 4, 0);
}

void TestTerminalPane::paddingMapsToTheFirstCell()
{
    QFETCH(QPoint, press);
    QFETCH(QByteArray, expected);
    Fixture f;
    // (1, 0) and (0, 1) select a cell whose other coordinate is in the padding.
    QPoint position = press;
    // x = 3 is inside the left padding, at the vertical centre of row 3. The report must give
    // column 0 and keep row 3.
    if (press == QPoint(1, 0))
        position = QPoint(3, f.at(0, 3).y());
    else if (press == QPoint(0, 1))
        position = QPoint(f.at(4, 0).x(), 2);
    QTest::mousePress(f.view(), Qt::LeftButton, {}, position);
    // A move of 40 pixels is well past the drag threshold, so the deferred press report is
    // released. Only that first report is checked.
    QTest::mouseMove(f.view(), position + QPoint(0, 40));
    QVERIFY(!f.sent.isEmpty());
    QCOMPARE(f.sent.front(), expected);
    // And past the far edges, the last column and row.
    QCOMPARE(f.pane->cellAt(QPointF(f.pane->width() - 1, f.pane->height() - 1)), (Cell{79, 23}));
    // A negative x clamps to column 0 and a far y clamps to row 23, each on its own.
    QCOMPARE(f.pane->cellAt(QPointF(-50, 5000)), (Cell{0, 23}));
}

void TestTerminalPane::scrollRemainderCarriesOver()
{
    Fixture f;
    const qreal h = f.pane->cellSize().height();
    const QPoint position = f.at(3, 4);
    // A gesture start with no delta resets the carried fraction before the update.
    f.wheel({}, Qt::ScrollBegin, position);
    f.wheel(QPointF(0, 2.5 * h), Qt::ScrollUpdate, position); // fingers toward older output
    // 2.5 rows upward give two wheel-up reports (code 64) at the pointer's cell, and the half row
    // is kept.
    QCOMPARE(f.sent, (QList<QByteArray>{report(64, 3, 4), report(64, 3, 4)}));
    // The remainder gathers the negated pixel delta, and each whole cell height comes out as one
    // report. Here -2.5h plus two rows leaves -0.5h.
    QCOMPARE(f.pane->scrollRemainder(), -0.5 * h);
    // A new ScrollBegin discards the carried half row.
    f.wheel({}, Qt::ScrollBegin, position);
    QCOMPARE(f.pane->scrollRemainder(), 0.0);
}

void TestTerminalPane::wheelNotchesBecomeWheelReports()
{
    Fixture f;
    const qreal h = f.pane->cellSize().height();
    const QPoint position = f.at(0, 0);
    // Three wheel steps of three-eighths of a line each: one report on the third, an eighth kept.
    const QPointF step(0, -3 * h / 8);
    f.wheel(step, Qt::NoScrollPhase, position);
    f.wheel(step, Qt::NoScrollPhase, position);
    QVERIFY(f.sent.isEmpty());
    f.wheel(step, Qt::NoScrollPhase, position);
    QCOMPARE(f.sent, QList<QByteArray>{report(65, 0, 0)});
    QVERIFY(qAbs(f.pane->scrollRemainder() - h / 8) < 0.75); // wheel deltas are whole pixels
    // A wheel's fraction carries over until the next gesture start.
    const qreal kept = f.pane->scrollRemainder();
    // A NoScrollPhase event does not reset the remainder: one more pixel downward adds exactly 1
    // to it.
    f.wheel(QPointF(0, -1), Qt::NoScrollPhase, position);
    QCOMPARE(f.pane->scrollRemainder(), kept + 1);
}

void TestTerminalPane::scrollWithoutReportingSendsNothing()
{
    Fixture f(false);
    // Sixty lines on a 24-row screen push lines into the history, so the view has something to
    // scroll back into.
    for (int i = 0; i < 60; ++i)
        f.emulator.write("x\r\n");
    f.view()->flushDamage();
    // Ten cell heights of pixel delta move the view's scroll offset by ten rows.
    f.wheel(QPointF(0, 10 * f.pane->cellSize().height()), Qt::NoScrollPhase, f.at(1, 1));
    QVERIFY(f.sent.isEmpty());
    QCOMPARE(f.view()->scrollOffset(), 10); // the view read the history instead
}

void TestTerminalPane::urlIn_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("expected");
    // Character indices: '(' is at 12, the URL runs from 13 to 39, then ')' at 40, '.' at 41 and a
    // space at 42.
    const QString sentence = QStringLiteral("voir la doc (https://example.com/a_b?x=1). Merci");
    QTest::newRow("inside") << sentence << 20 << "https://example.com/a_b?x=1";
    QTest::newRow("first character") << sentence << 13 << "https://example.com/a_b?x=1";
    // Index 41 is the '.' after ')'. A position on the trailing punctuation still finds the URL,
    // and the URL is returned without that punctuation.
    QTest::newRow("on the trailing run") << sentence << 41 << "https://example.com/a_b?x=1";
    QTest::newRow("before") << sentence << 12 << QString();
    // Index 42 is the space after the punctuation, which is outside the link.
    QTest::newRow("after") << sentence << 42 << QString();
    // Index 16 is the 'p' of the second URL, which starts at 13. The ',' and ';' are not part of
    // either URL.
    QTest::newRow("second of two") << "http://a.fr, https://b.fr;" << 16 << "https://b.fr";
    // Index 8 is inside the URL, which starts at 5. The surrounding '[', ']' and ':' are left out.
    QTest::newRow("brackets and colon") << "[see https://x.io/p]:" << 8 << "https://x.io/p";
    QTest::newRow("no scheme") << "www.example.com" << 3 << QString();
    QTest::newRow("upper-case scheme is not a link") << "HTTPS://example.com" << 3 << QString();
}

void TestTerminalPane::urlIn()
{
    QFETCH(QString, text);
    QFETCH(int, position);
    QFETCH(QString, expected);
    // The lookup is static and works on a string and a character index, so it is tested without a
    // pane.
    const auto url = TerminalPane::urlIn(text, position);
    QCOMPARE(url.value_or(QString()), expected);
}

void TestTerminalPane::modifierClickOpensTheUrl_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<int>("column");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<QString>("expected");
#ifdef Q_OS_MACOS
    // On macOS Qt reports the Command key as ControlModifier, so both branches hold the same
    // value.
    const Qt::KeyboardModifiers open = Qt::ControlModifier; // ⌘
#else
    const Qt::KeyboardModifiers open = Qt::ControlModifier;
#endif
    // The URL starts at column 6. Column 10 is inside it and column 2 is plain text.
    const QByteArray sentence = "Lire (https://example.com/doc).";
    QTest::newRow("with the modifier") << sentence << 10 << open << "https://example.com/doc";
    QTest::newRow("without") << sentence << 10 << Qt::KeyboardModifiers() << QString();
    QTest::newRow("plain text") << sentence << 2 << open << QString();
    // Four wide characters take eight columns but four text positions.
    const QByteArray wide = "\xe4\xb8\xad\xe6\x96\x87\xe4\xb8\xad\xe6\x96\x87 https://a.b/c";
    QTest::newRow("last character after wide ones") << wide << 21 << open << "https://a.b/c";
    QTest::newRow("first character after wide ones") << wide << 9 << open << "https://a.b/c";
    // Column 1 is the second half of the first wide character, which is not part of any link.
    QTest::newRow("on a wide character") << wide << 1 << open << QString();
    QTest::newRow("space before the link") << wide << 8 << open << QString();
}

void TestTerminalPane::modifierClickOpensTheUrl()
{
    QFETCH(QByteArray, line);
    QFETCH(int, column);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(QString, expected);
    Fixture f(false);
    UrlCatcher catcher;
    // While the handler is set, opening an https URL goes to catcher instead of the desktop. It is
    // unset right after the click so later tests are not affected.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
    // ESC[3;1H puts the line on 0-based row 2, the row the click uses.
    f.emulator.write("\x1b[3;1H" + line);
    QTest::mouseClick(f.view(), Qt::LeftButton, modifiers, f.at(column, 2));
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    QCOMPARE(catcher.opened, expected.isEmpty() ? QList<QUrl>{} : QList<QUrl>{QUrl(expected)});
    // Reporting is off and the click opens a link at most: nothing goes to the program.
    QVERIFY(f.sent.isEmpty());
}

void TestTerminalPane::linkUnderPointerIsUnderlinedWithModifier()
{
    Fixture f(false);
    // The wide character takes columns 0 and 1, so "go" sits at columns 3 and 4. The URL spans
    // columns 6 to 18.
    f.emulator.write("\xe4\xb8\xad go https://a.b/c now");
    // The move is built directly so that it carries the given modifiers with no button pressed.
    auto moveTo = [&](int column, Qt::KeyboardModifiers modifiers) {
        QMouseEvent move(QEvent::MouseMove, f.at(column, 0), f.view()->mapToGlobal(f.at(column, 0)), Qt::NoButton,
                         Qt::NoButton, modifiers);
        QApplication::sendEvent(f.view(), &move);
    };
    moveTo(10, Qt::NoModifier);
    QVERIFY(!f.view()->linkHighlight());
    // Control over "go" highlights nothing, because the pointer has to be over a link.
    moveTo(3, Qt::ControlModifier);
    QVERIFY(!f.view()->linkHighlight());
    moveTo(10, Qt::ControlModifier);
    // The span is row 0 from column 6 up to, but not including, column 19, which covers the whole
    // URL and nothing after it.
    QCOMPARE(f.view()->linkHighlight(), (TerminalView::LinkSpan{0, 6, 19}));
    // Releasing Control takes the underline away even though the pointer has not moved.
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Control, Qt::NoModifier);
    QApplication::sendEvent(f.view(), &release);
    QVERIFY(!f.view()->linkHighlight());
}

void TestTerminalPane::contextMenuOffersPasteAndLink()
{
    Fixture f(false);
    f.emulator.write("texte https://example.com/x");
    // The menu is looked up as a child of the pane. Its action texts are read in order, and the
    // result is empty when no menu is open.
    auto menuTexts = [&] {
        QStringList texts;
        QMenu *menu = f.pane->findChild<QMenu *>();
        if (menu)
            for (QAction *a : menu->actions())
                texts << a->text();
        return texts;
    };
    // Column 2 is on the plain word "texte", so the menu offers only the paste entry.
    QTest::mouseClick(f.view(), Qt::RightButton, {}, f.at(2, 0));
    QCOMPARE(menuTexts(), QStringList{QStringLiteral("Coller")});
    QMenu *menu = f.pane->findChild<QMenu *>();
    menu->close();
    // This waits until the first menu has gone, so the next findChild finds the new menu and not
    // the old one.
    QTRY_VERIFY(!f.pane->findChild<QMenu *>());
    // Column 10 is inside the URL, which starts at column 6, so a second entry for the link
    // appears.
    QTest::mouseClick(f.view(), Qt::RightButton, {}, f.at(10, 0));
    QCOMPARE(menuTexts(), (QStringList{QStringLiteral("Coller"), QStringLiteral("Ouvrir le lien")}));
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
    // The second action is the link entry. It opens the URL under the click through the desktop
    // handler.
    f.pane->findChild<QMenu *>()->actions().at(1)->trigger();
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    QCOMPARE(catcher.opened, QList<QUrl>{QUrl(QStringLiteral("https://example.com/x"))});
}

void TestTerminalPane::pasteTriesTheImageFirst()
{
    Fixture f(false);
    QGuiApplication::clipboard()->setText(QStringLiteral("ls -la"));
    bool imageHandled = true;
    int tries = 0;
    // The hook counts its calls and reports whether it took the paste as an image. It has no
    // suspension point, and the results are checked right after paste() returns.
    f.pane->tryPasteImage = [&]() -> QCoro::Task<bool> {
        ++tries;
        co_return imageHandled;
    };
    f.pane->paste();
    // When the hook reports that the image was handled, the clipboard text is not typed.
    QCOMPARE(tries, 1);
    QCOMPARE(f.typed, QByteArray());
    imageHandled = false;
    // When the hook declines, the text on the clipboard is pasted through the emulator.
    f.pane->paste();
    QCOMPARE(f.typed, QByteArray("ls -la"));
    QGuiApplication::clipboard()->clear();
    f.typed.clear();
    // With the clipboard cleared, the paste types nothing.
    f.pane->paste();
    QCOMPARE(f.typed, QByteArray());
}

void TestTerminalPane::shiftReturnSendsLineFeed_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<QList<QByteArray>>("sent");
    QTest::addColumn<QByteArray>("typed");
    // Shift+Return: the pane sends a line feed itself, and the emulator encodes nothing.
    QTest::newRow("shift return") << int(Qt::Key_Return) << Qt::KeyboardModifiers(Qt::ShiftModifier)
                                  << QList<QByteArray>{QByteArray("\n")} << QByteArray();
    // Plain Return goes to the emulator, which encodes a carriage return, and the pane sends
    // nothing.
    QTest::newRow("return") << int(Qt::Key_Return) << Qt::KeyboardModifiers() << QList<QByteArray>{} << QByteArray("\r");
    // The keypad's Enter goes to the view, which encodes it as the program's keypad mode asks.
    QTest::newRow("shift keypad enter") << int(Qt::Key_Enter) << Qt::KeyboardModifiers(Qt::ShiftModifier | Qt::KeypadModifier)
                                        << QList<QByteArray>{} << QByteArray();
}

void TestTerminalPane::shiftReturnSendsLineFeed()
{
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(QList<QByteArray>, sent);
    QFETCH(QByteArray, typed);
    Fixture f(false);
    // Every row gives the key the text "\r", so only the key and the modifiers differ.
    QKeyEvent press(QEvent::KeyPress, key, modifiers, QStringLiteral("\r"));
    QApplication::sendEvent(f.view(), &press);
    QCOMPARE(f.sent, sent);
    // An empty expected typed means the exact bytes are not checked. If the pane sent the byte
    // itself, the emulator must have typed nothing; otherwise the emulator must have typed
    // something, whatever the program's keypad mode asks for.
    if (typed.isEmpty())
        QCOMPARE(f.typed.isEmpty(), sent.size() == 1);
    else
        QCOMPARE(f.typed, typed);
}

void TestTerminalPane::copyAndPasteKeys()
{
#ifdef Q_OS_MACOS
    QSKIP("the menu's Command shortcuts copy and paste on macOS");
#endif
    Fixture f(false);
    f.emulator.write("alpha beta");
    // On "alpha beta" column 7 is in "beta", which spans columns 6 to 9, so the double click
    // selects that word.
    QTest::mouseDClick(f.view(), Qt::LeftButton, {}, f.at(7, 0));
    // Ctrl+Shift+C copies to the clipboard and sends no key to the program.
    QTest::keyClick(f.view(), Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("beta"));
    QCOMPARE(f.typed, QByteArray());
    int imageTries = 0;
    f.pane->tryPasteImage = [&]() -> QCoro::Task<bool> {
        ++imageTries;
        co_return false;
    };
    // Ctrl+Shift+V pastes through the same path as paste(): the image hook is tried once, then the
    // text is typed.
    QTest::keyClick(f.view(), Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(imageTries, 1);
    QCOMPARE(f.typed, QByteArray("beta"));
    f.typed.clear();
    // Without Shift, Ctrl+C reaches the program as the ETX control character.
    QTest::keyClick(f.view(), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(f.typed, QByteArray("\x03"));
}

void TestTerminalPane::fontSizeChangeRemeasuresAndResizes()
{
    Fixture f(false);
    const QSizeF before = f.pane->cellSize();
    const int columns = f.emulator.columns();
    // Changing the setting alone remeasures the cell. The pane keeps its pixel size, so fewer
    // columns fit in it.
    f.settings.setFontSize(20);
    QVERIFY(f.pane->cellSize().width() > before.width());
    QVERIFY(f.pane->cellSize().height() > before.height());
    QCOMPARE(f.view()->cellSize(), f.pane->cellSize());
    QVERIFY(f.emulator.columns() < columns);
    // The expected height comes from the same static measurement the pane uses, applied to a
    // 20-point style.
    const qreal expectedHeight = TerminalPane::measureCell(TerminalPane::textStyle(20)).height();
    QCOMPARE(f.pane->cellSize().height(), expectedHeight);
}

void TestTerminalPane::takesFocusWhenFirstShown()
{
    Fixture f(false);
    // Focus is only checked once the window is active. QTRY then polls until the view has it.
    QVERIFY(QTest::qWaitForWindowActive(f.pane.get()));
    QTRY_VERIFY(f.view()->hasFocus());
}

namespace {
// A real tmux tab in a pane, its shell at the prompt after printing "kes42trune".
struct TmuxTab {
    // Members are built in this order: project needs fixture's folder, session needs project, and
    // settings needs dir.
    TmuxFixture fixture;
    Project project = projectForPath(fixture.makeFolder(QStringLiteral("vue")));
    std::unique_ptr<PtyTmuxSession> session{PtyTmuxSession::local(project, true)};
    QTemporaryDir dir;
    Settings settings{std::make_unique<QSettings>(dir.filePath(QStringLiteral("prefs.ini")), QSettings::IniFormat)};
    std::unique_ptr<TerminalPane> pane;

    bool start()
    {
        settings.load();
        // This pane is built on the session, which supplies its terminal and takes its input, so
        // there is no byte callback here.
        pane = std::make_unique<TerminalPane>(session.get(), settings);
        const QSizeF cell = pane->cellSize();
        pane->resize(int(2 * kPad + 80 * cell.width()) + 1, int(2 * kPad + 24 * cell.height()) + 1);
        pane->show();
        // QCoro::waitFor runs the event loop until the session has started.
        QCoro::waitFor(session->start());
        // tmux asks for mouse reports once it is attached.
        if (!session->isRunning() || !waitUntil([&] { return terminal().mouseReportingEnabled(); })
            || !waitUntil([&] { return lineWith(QStringLiteral("$")) >= 0; }))
            return false;
        // The arithmetic keeps "kes42trune" out of the command line itself, so outputLine() can
        // only match the printed result.
        QTest::keyClicks(pane->view(), QStringLiteral("echo kes$((6*7))trune"));
        QTest::keyClick(pane->view(), Qt::Key_Return);
        return waitUntil([&] { return outputLine() >= 0; });
    }
    // The destructor body runs before the members are destroyed, so the session is disposed of
    // while the pane still exists.
    ~TmuxTab() { QCoro::waitFor(session->dispose()); }

    TerminalEmulator &terminal() const { return *session->terminal(); }
    // The first line that starts with the text (what a command printed, not the line that typed it).
    int lineWith(const QString &start) const
    {
        for (int line = 0; line < terminal().rows(); ++line)
            if (terminal().lineText(line).startsWith(start))
                return line;
        return -1;
    }
    int outputLine() const { return lineWith(QStringLiteral("kes42trune")); }
    QPoint at(int column, int row) const
    {
        const QSizeF c = pane->cellSize();
        return QPointF(kPad + (column + 0.5) * c.width(), kPad + (row + 0.5) * c.height()).toPoint();
    }
    // The tests read an empty result from tmux show-buffer as nothing having been copied.
    QByteArray tmuxBuffer() const { return fixture.tmux({QStringLiteral("show-buffer")}); }
    bool inCopyMode() const
    {
        // tmux's pane_in_mode format is "1" while the pane is in a mode such as copy mode.
        return fixture.paneFormat(project.tmux, QStringLiteral("#{pane_in_mode}")).trimmed() == QLatin1String("1");
    }
};
} // namespace

void TestTerminalPane::tmuxTabTakesKeysAndTheWheel()
{
    TmuxTab tab;
    QVERIFY(tab.fixture.isValid());
    QVERIFY(tab.start());
    QVERIFY(!tab.inCopyMode());
    // A wheel notch toward older output: tmux reads the reports and shows its history.
    const QPoint position = tab.at(10, 5);
    // Unlike Fixture::wheel, this sends an angle delta of 120, one standard notch, and no pixel
    // delta.
    QWheelEvent wheel(position, tab.pane->view()->mapToGlobal(position), {}, QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(tab.pane->view(), &wheel);
    // tmux answers the wheel-up report by entering copy mode, which the wait polls for.
    QVERIFY(waitUntil([&] { return tab.inCopyMode(); }));
}

void TestTerminalPane::shiftDragSelectsInATmuxTab()
{
    TmuxTab tab;
    QVERIFY(tab.fixture.isValid());
    QVERIFY(tab.start());
    const int row = tab.outputLine();
    TerminalView *view = tab.pane->view();
    // With Shift held, columns 0 to 9 of the output row are selected in the view, and tmux
    // receives no report.
    QTest::mousePress(view, Qt::LeftButton, Qt::ShiftModifier, tab.at(0, row));
    QTest::mouseMove(view, tab.at(5, row));
    QTest::mouseMove(view, tab.at(9, row));
    QTest::mouseRelease(view, Qt::LeftButton, Qt::ShiftModifier, tab.at(9, row));
    QCOMPARE(view->selectedText(), QStringLiteral("kes42trune"));
    // A reported drag would have put tmux in copy mode, which would swallow these keys.
    QTest::keyClicks(view, QStringLiteral("echo st$((1+1))ill-typing"));
    QTest::keyClick(view, Qt::Key_Return);
    QVERIFY(waitUntil([&] { return tab.lineWith(QStringLiteral("st2ill-typing")) >= 0; }));
    QVERIFY(!tab.inCopyMode());
    // tmux copied nothing, because the Shift drag never reached it.
    QCOMPARE(tab.tmuxBuffer(), QByteArray());
    // The same drag without Shift goes to tmux, which copies it into its own buffer.
    QTest::mousePress(view, Qt::LeftButton, {}, tab.at(0, row));
    QTest::mouseMove(view, tab.at(5, row));
    QTest::mouseRelease(view, Qt::LeftButton, {}, tab.at(5, row));
    // tmux's copy of the drag from column 0 to column 5 is the five characters before the release
    // cell.
    QVERIFY(waitUntil([&] { return tab.tmuxBuffer() == "kes42"; }));
}

// OSC 52 from a program in a tab ends on the system clipboard, through the desktop integration.
void TestTerminalPane::aProgramsClipboardReachesTheDesktop()
{
    TmuxFixture fixture;
    QVERIFY(fixture.isValid());
    DesktopIntegration desktop;
    std::unique_ptr<PtyTmuxSession> session(
        PtyTmuxSession::local(projectForPath(fixture.makeFolder(QStringLiteral("presse"))), false, &desktop));
    // The clipboard is given other text first, so the wait can only succeed once the program's
    // text has arrived.
    QGuiApplication::clipboard()->setText(QStringLiteral("avant"));
    QCoro::waitFor(session->start());
    QVERIFY(session->isRunning());
    // printf emits an OSC 52 sequence that sets the clipboard selection 'c'. The text is
    // base64-encoded, as that sequence carries it.
    session->sendBytes("printf '\\033]52;c;%s\\a' " + QByteArray("copié").toBase64() + "\n");
    QVERIFY(waitUntil([] { return QGuiApplication::clipboard()->text() == QStringLiteral("copié"); }));
    QCoro::waitFor(session->dispose());
}

// With reporting on, a double click held and dragged extends the selection word by word in the
// view: none of it is the program's.
void TestTerminalPane::aDoubleClickDragSelectsWordsAndReportsNothing()
{
    Fixture f;
    // On "un deux trois quatre", column 4 is in "deux" (columns 3 to 6) and column 11 is in
    // "trois" (columns 8 to 12).
    f.emulator.write("un deux trois quatre");
    f.view()->flushDamage();
    TerminalView *view = f.view();
    QTest::mouseDClick(view, Qt::LeftButton, {}, f.at(4, 0));
    QTest::mouseMove(view, f.at(8, 0));
    QTest::mouseMove(view, f.at(11, 0));
    // The drag grows the selection by whole words, from the start of "deux" to the end of "trois".
    QTest::mouseRelease(view, Qt::LeftButton, {}, f.at(11, 0));
    QCOMPARE(view->selectedText(), QStringLiteral("deux trois"));
    QCOMPARE(f.sent, QList<QByteArray>());
}

// In a tmux tab (tmux takes the mouse) a double click selects the word and a triple click the
// line, here, and tmux stays out of copy mode: typed keys still reach the shell.
void TestTerminalPane::multiClicksSelectInATmuxTab_data()
{
    QTest::addColumn<int>("clicks");
    QTest::newRow("double click: the word") << 2;
    QTest::newRow("triple click: the line") << 3;
}

void TestTerminalPane::multiClicksSelectInATmuxTab()
{
    QFETCH(int, clicks);
    TmuxTab tab;
    QVERIFY(tab.fixture.isValid());
    QVERIFY(tab.start());
    const int row = tab.outputLine();
    TerminalView *view = tab.pane->view();
    // The output row holds only that word, so the double click and the triple click both give the
    // same text.
    QTest::mouseDClick(view, Qt::LeftButton, {}, tab.at(4, row));
    if (clicks == 3) {
        // One more press and release at the same cell right after the double click makes the
        // triple click.
        QTest::mousePress(view, Qt::LeftButton, {}, tab.at(4, row));
        QTest::mouseRelease(view, Qt::LeftButton, {}, tab.at(4, row));
    }
    QCOMPARE(view->selectedText(), QStringLiteral("kes42trune"));
    // tmux being out of copy mode shows up here: the typed command runs and prints its line.
    QTest::keyClicks(view, QStringLiteral("echo st$((1+1))ill-typing"));
    QTest::keyClick(view, Qt::Key_Return);
    QVERIFY(waitUntil([&] { return tab.lineWith(QStringLiteral("st2ill-typing")) >= 0; }));
    QVERIFY(!tab.inCopyMode());
}

// What the trial did: select some output, then let tmux redraw the screen. The highlight must not
// stay on the row over other text, and a copy must not give that other text.
void TestTerminalPane::aSelectionGoesWhenTmuxRedrawsUnderIt_data()
{
    QTest::addColumn<QString>("command");
    QTest::newRow("seq 300 scrolls other text under it") << "seq 300";
    QTest::newRow("Ctrl+L clears the screen") << "ctrl-l";
}

void TestTerminalPane::aSelectionGoesWhenTmuxRedrawsUnderIt()
{
    QFETCH(QString, command);
    TmuxTab tab;
    QVERIFY(tab.fixture.isValid());
    QVERIFY(tab.start());
    const int row = tab.outputLine();
    TerminalView *view = tab.pane->view();
    QTest::mouseDClick(view, Qt::LeftButton, {}, tab.at(4, row));
    QCOMPARE(view->selectedText(), QStringLiteral("kes42trune"));
    if (command == QLatin1String("ctrl-l")) {
        QTest::keyClick(view, Qt::Key_L, Qt::ControlModifier);
        // Ctrl+L reaches the shell, which clears the screen, and the wait lasts until the output
        // row is no longer visible.
        QVERIFY(waitUntil([&] { return tab.outputLine() < 0; }));
    } else {
        QTest::keyClicks(view, command);
        QTest::keyClick(view, Qt::Key_Return);
        // seq prints 1 to 300, so a line starting with "300" means the output has scrolled past
        // the selected row.
        QVERIFY(waitUntil([&] { return tab.lineWith(QStringLiteral("300")) >= 0; }));
    }
    // Either the selection went with its text into the history, or it is gone.
    if (const auto selection = tab.pane->controller()->selection()) {
        QCOMPARE(view->selectedText(), QStringLiteral("kes42trune"));
        // A negative line for the anchor puts the selection above the visible rows, in the
        // history, with the text it was taken from.
        QVERIFY(view->lineOfAnchor(selection->begin) < 0);
    }
}

// QTEST_MAIN builds a QApplication, which the widgets, the clipboard and the desktop services
// need.
QTEST_MAIN(TestTerminalPane)
#include "tst_terminal_pane.moc"
