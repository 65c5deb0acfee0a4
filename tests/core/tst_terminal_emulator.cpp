/*
 * Tests TerminalEmulator, which decodes bytes given to write() into a screen of cells and a
 * history capped at the constructor's line count, and turns keys, characters, pastes and focus
 * changes into bytes emitted through its output signal. Screen and history are read with
 * lineCells, lineText, cellText and lineWrapped, where lines below zero index the history, -1
 * being the newest. titleChanged, privateOsc, bell, sizeChanged and damaged report the rest. Many
 * tests write the same bytes in pieces of several sizes, since a pty cuts output anywhere, and
 * screenDump turns everything visible into one string so that whole and cut writes, or the direct
 * text path and the engine's, can be compared.
 */
#include "terminal/core/emoji_sequences.h"
#include "terminal/core/terminal_emulator.h"

#include <QSignalSpy>
#include <QTest>

namespace {
// Prefixes the ESC byte; s must be a NUL-terminated C string.
QByteArray esc(const char *s) { return QByteArray("\x1b") + s; }

// at() throws when col is past the line's width, failing the test instead of reading past the
// vector.
TerminalCell cellAt(const TerminalEmulator &t, int line, int col)
{
    std::vector<TerminalCell> cells;
    t.lineCells(line, cells);
    return cells.at(size_t(col));
}

// Concatenates the bytes of every output emission in order.
QByteArray allOutput(const QSignalSpy &spy)
{
    QByteArray bytes;
    for (const auto &args : spy)
        bytes += args.at(0).toByteArray();
    return bytes;
}

// Writes the bytes in pieces of `size`, as a pty read loop would deliver them.
void writeInPieces(TerminalEmulator &t, const QByteArray &bytes, int size)
{
    // The last piece takes what is left: 10 bytes in pieces of 4 are written as 4, 4 and 2.
    for (qsizetype i = 0; i < bytes.size(); i += size)
        t.write(QByteArrayView(bytes.constData() + i, std::min<qsizetype>(size, bytes.size() - i)));
}
// Everything a user can see or copy: every cell of the history and the screen with its colours,
// attributes and width, the wrap marks and the cursor.
QString screenDump(const TerminalEmulator &t)
{
    QString dump;
    std::vector<TerminalCell> cells;
    // History lines first, oldest at -scrollbackCount, then the screen rows.
    for (int line = -t.scrollbackCount(); line < t.rows(); ++line) {
        // '+' marks a line that wrapped into the next one, '|' one that did not.
        dump += t.lineWrapped(line) ? u'+' : u'|';
        t.lineCells(line, cells);
        for (size_t c = 0; c < cells.size(); ++c) {
            const TerminalCell &cell = cells[c];
            // Colours and attributes are printed in hex; the right half of a wide character shows
            // as "<" since it has no text of its own.
            dump += QStringLiteral("[%1 %2/%3/%4/%5]")
                        .arg(cell.ch == TerminalCell::kWideContinuation ? QStringLiteral("<") : t.cellText(line, int(c)))
                        .arg(cell.fg.packed, 0, 16)
                        .arg(cell.bg.packed, 0, 16)
                        .arg(cell.attrs, 0, 16)
                        .arg(cell.width);
        }
        dump += u'\n';
    }
    return dump + QStringLiteral("cursor %1,%2").arg(t.cursor().x()).arg(t.cursor().y());
}
} // namespace

// Each slot ending in _data fills the table that the slot of the same name then runs once per row.
class TestTerminalEmulator : public QObject {
    Q_OBJECT
private slots:
    void textLandsInCells();
    void colorsAndAttributes_data();
    void colorsAndAttributes();
    void wideCharacterTakesTwoCells();
    void combiningMarkReachableThroughCellText();
    void utf8SplitAcrossWrites_data();
    void utf8SplitAcrossWrites();
    void titleFromOsc_data();
    void titleFromOsc();
    void osc52SplitInSmallWritesArrivesWhole();
    void oversizeOscIsDropped();
    void unterminatedOscThenTextKeepsWorking();
    void alternateScreenKeepsPrimary();
    void scrollbackReceivesScrolledLines();
    void scrollbackIsCappedAtLimit();
    void scrollbackLinesPaddedOrCutToWidth();
    void resizeKeepsContent();
    void sizeChangedOnlyOnRealChange();
    void modesReflectProgram_data();
    void modesReflectProgram();
    void pasteWrapping_data();
    void pasteWrapping();
    void keyBytes_data();
    void keyBytes();
    void charBytes_data();
    void charBytes();
    void focusReports();
    void deviceStatusAnswer_data();
    void deviceStatusAnswer();
    void damageRowsAndScrolledIntoHistory();
    void wrappedLinesAreMarked();
    void bellIsRateLimited();
    void hostileInputNeverBreaks_data();
    void hostileInputNeverBreaks();
    void scrollRegionSurvivesShrinkingResize();
    void editingSequences_data();
    void editingSequences();
    void privateOscCodes_data();
    void privateOscCodes();
    void hundredMegabyteLineWithoutNewline();
    void linesOutsideTheBufferAreBlank();
    void historyKeepsLinesExactly_data();
    void historyKeepsLinesExactly();
    void engineFaultsAreContained_data();
    void engineFaultsAreContained();
    void repeatPrintsLikeText();
    void doubleWidthLineSurvivesNarrowResize();
    void restoredCursorStaysOnShrunkScreen_data();
    void restoredCursorStaysOnShrunkScreen();
    void screenDoesNotDependOnChunking_data();
    void screenDoesNotDependOnChunking();
    void directTextPlacementMatchesEngine_data();
    void directTextPlacementMatchesEngine();
    void emojiSequencesJoinCells_data();
    void emojiSequencesJoinCells();
};

void TestTerminalEmulator::textLandsInCells()
{
    // The constructor's argument is the history limit in lines, as scrollbackIsCappedAtLimit
    // shows.
    TerminalEmulator t(100);
    t.resize(20, 5);
    // The carriage return is needed because the newline only moves down a row.
    t.write("hello\r\nworld");
    QCOMPARE(t.lineText(0), QStringLiteral("hello"));
    QCOMPARE(t.lineText(1), QStringLiteral("world"));
    QCOMPARE(cellAt(t, 0, 1).ch, U'e');
    // The cursor is (column, row): after "world" it sits in column 5 of row 1.
    QCOMPARE(t.cursor(), QPoint(5, 1));
    QCOMPARE(t.cellText(1, 0), QStringLiteral("w"));
    // A cell past the text gives an empty string, not a space.
    QCOMPARE(t.cellText(1, 10), QString());
}

void TestTerminalEmulator::colorsAndAttributes_data()
{
    QTest::addColumn<QByteArray>("sequence");
    QTest::addColumn<quint32>("fg");
    QTest::addColumn<quint32>("bg");
    QTest::addColumn<int>("attrs");

    // Packed colour values for the expectations; a default colour packs to 0.
    const auto idx = [](int i) { return quint32(TerminalColor::indexed(uint8_t(i)).packed); };
    const auto rgb = [](int r, int g, int b) {
        return quint32(TerminalColor::rgb(uint8_t(r), uint8_t(g), uint8_t(b)).packed);
    };
    QTest::newRow("default") << QByteArray() << 0u << 0u << 0;
    QTest::newRow("16 colours") << esc("[31;42m") << idx(1) << idx(2) << 0;
    QTest::newRow("bright") << esc("[91;104m") << idx(9) << idx(12) << 0;
    QTest::newRow("256 colours") << esc("[38;5;208;48;5;17m") << idx(208) << idx(17) << 0;
    QTest::newRow("truecolour") << esc("[38;2;10;20;30;48;2;200;100;50m") << rgb(10, 20, 30) << rgb(200, 100, 50) << 0;
    QTest::newRow("bold") << esc("[1m") << 0u << 0u << int(CellAttr::Bold);
    QTest::newRow("italic") << esc("[3m") << 0u << 0u << int(CellAttr::Italic);
    QTest::newRow("underline") << esc("[4m") << 0u << 0u << int(CellAttr::Underline);
    QTest::newRow("double underline") << esc("[21m") << 0u << 0u << int(CellAttr::DoubleUnderline);
    QTest::newRow("inverse") << esc("[7m") << 0u << 0u << int(CellAttr::Inverse);
    QTest::newRow("strike") << esc("[9m") << 0u << 0u << int(CellAttr::Strike);
    QTest::newRow("bold italic red") << esc("[1;3;31m") << idx(1) << 0u << int(CellAttr::Bold | CellAttr::Italic);
    QTest::newRow("dim") << esc("[2m") << 0u << 0u << int(CellAttr::Dim);
    QTest::newRow("hidden") << esc("[8m") << 0u << 0u << int(CellAttr::Hidden);
    // SGR 22 clears dim as well as bold.
    QTest::newRow("dim off by 22") << esc("[1;2m") + esc("[22m") << 0u << 0u << 0;
    QTest::newRow("dim and colour") << esc("[2;38;5;2m") << idx(2) << 0u << int(CellAttr::Dim);
    // The 2s here are colour arguments, not the dim parameter.
    QTest::newRow("colour 2 is no dim") << esc("[38;5;2;48;2;2;8;2m") << idx(2) << rgb(2, 8, 2) << 0;
    // Colon sub-parameters belong to 38 and 48 too, so none of 2, 5 or 8 is read as an attribute.
    QTest::newRow("colon colour is no dim") << esc("[38:5:2;48:5:8m") << idx(2) << idx(8) << 0;
    QTest::newRow("reset after") << esc("[1;31m") + esc("[0m") << 0u << 0u << 0;
    QTest::newRow("default fg again") << esc("[31m") + esc("[39m") << 0u << 0u << 0;
    // What an earlier sequence left behind is no argument of a later one.
    QTest::newRow("colour without its palette is dropped") << esc("[0;0;5;100m") + esc("[0m") + esc("[32;38m") << idx(2) << 0u << 0;
    QTest::newRow("256 colours without the index are dropped")
        << esc("[0;0;0;100m") + esc("[0m") + esc("[33;48;5m") << idx(3) << 0u << 0;
    // The 31 is undone by the next 0, 5 sets blink and 100 the bright black background, index 8;
    // the bare 38 then changes nothing, leaving the default foreground.
    QTest::newRow("unfinished colour alone changes nothing") << esc("[31m") + esc("[0;0;5;100m") + esc("[38m") << 0u << idx(8) << int(CellAttr::Blink);
}

void TestTerminalEmulator::colorsAndAttributes()
{
    QFETCH(QByteArray, sequence);
    QFETCH(quint32, fg);
    QFETCH(quint32, bg);
    QFETCH(int, attrs);
    TerminalEmulator t(100);
    // "X" at column 2 carries the pen under test; "c" at column 3 checks that the reset took
    // effect.
    t.write("ab" + sequence + "X" + esc("[0m") + "c");
    const TerminalCell x = cellAt(t, 0, 2);
    QCOMPARE(x.ch, U'X');
    QCOMPARE(x.fg.packed, fg);
    QCOMPARE(x.bg.packed, bg);
    QCOMPARE(int(x.attrs), attrs);
    const TerminalCell c = cellAt(t, 0, 3);
    QCOMPARE(c.fg.packed, 0u);
    QCOMPARE(int(c.attrs), 0);
}

void TestTerminalEmulator::wideCharacterTakesTwoCells()
{
    TerminalEmulator t(100);
    t.write("a\xe6\x97\xa5" "b"); // a 日 b
    QCOMPARE(cellAt(t, 0, 1).ch, U'\u65e5');
    QCOMPARE(int(cellAt(t, 0, 1).width), 2);
    QCOMPARE(cellAt(t, 0, 2).ch, TerminalCell::kWideContinuation);
    QCOMPARE(cellAt(t, 0, 3).ch, U'b');
    QCOMPARE(t.lineText(0), QStringLiteral("a\u65e5b"));
    QCOMPARE(t.cellText(0, 2), QString());
    // Overwriting the second half removes the first half.
    t.write(esc("[1;3HZ"));
    // CSI 1;3H put the cursor on column index 2, the right half of the wide character; Z there
    // leaves a blank, one-cell left half.
    QCOMPARE(cellAt(t, 0, 1).ch, char32_t(0));
    QCOMPARE(int(cellAt(t, 0, 1).width), 1);
    QCOMPARE(cellAt(t, 0, 2).ch, U'Z');
}

void TestTerminalEmulator::combiningMarkReachableThroughCellText()
{
    TerminalEmulator t(100);
    t.write("e\xcc\x81x"); // e + combining acute
    QCOMPARE(cellAt(t, 0, 0).ch, U'e');
    // The mark is flagged on its base cell and returned after it by both cellText and lineText.
    QVERIFY(cellAt(t, 0, 0).combining);
    QCOMPARE(t.cellText(0, 0), QStringLiteral("e\u0301"));
    QCOMPARE(t.lineText(0), QStringLiteral("e\u0301x"));
}

void TestTerminalEmulator::utf8SplitAcrossWrites_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("piece");
    QTest::addColumn<QString>("expected");
    // The pieces cut multi-byte characters: 1-byte pieces split every é and the CJK character,
    // 3-byte pieces split the 4-byte emoji and the second à.
    QTest::newRow("é in 1-byte writes") << QByteArray("caf\xc3\xa9!") << 1 << QStringLiteral("café!");
    QTest::newRow("日 split 1|2") << QByteArray("\xe6\x97\xa5") << 1 << QStringLiteral("日");
    QTest::newRow("emoji in 3-byte writes") << QByteArray("x\xf0\x9f\x98\x80y") << 3 << QStringLiteral("x😀y");
    QTest::newRow("accent split 2") << QByteArray("\xc3\xa0\xc3\xa0\xc3\xa0") << 3 << QStringLiteral("ààà");
}

void TestTerminalEmulator::utf8SplitAcrossWrites()
{
    QFETCH(QByteArray, text);
    QFETCH(int, piece);
    QFETCH(QString, expected);
    TerminalEmulator t(100);
    // The decoder must hold an incomplete character until its remaining bytes arrive in a later
    // write.
    writeInPieces(t, text, piece);
    QCOMPARE(t.lineText(0), expected);
}

void TestTerminalEmulator::titleFromOsc_data()
{
    QTest::addColumn<QByteArray>("sequence");
    QTest::addColumn<QString>("title");
    // OSC 0 ended by BEL and OSC 2 ended by ST (ESC \) both set the title; an empty one is still
    // emitted, as an empty string.
    QTest::newRow("OSC 0 BEL") << esc("]0;mon titre\a") << QStringLiteral("mon titre");
    QTest::newRow("OSC 2 ST") << esc("]2;éditeur\x1b\\") << QStringLiteral("éditeur");
    QTest::newRow("empty") << esc("]2;\a") << QString();
}

void TestTerminalEmulator::titleFromOsc()
{
    QFETCH(QByteArray, sequence);
    QFETCH(QString, title);
    // Pieces of 1 and 2 bytes cut the introducer and the two-byte ST, while 1000 writes it whole;
    // each time the title is emitted exactly once and none of the sequence reaches the screen.
    for (int piece : {1, 2, 1000}) {
        TerminalEmulator t(100);
        QSignalSpy spy(&t, &TerminalEmulator::titleChanged);
        writeInPieces(t, sequence + "after", piece);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toString(), title);
        QCOMPARE(t.lineText(0), QStringLiteral("after"));
    }
}

void TestTerminalEmulator::osc52SplitInSmallWritesArrivesWhole()
{
    QByteArray payload;
    // Decimal numbers and spaces up to 3 MiB, about 4 MiB once in base64.
    for (int i = 0; payload.size() < 3 * 1024 * 1024; ++i)
        payload += QByteArray::number(i) + ' ';
    const QByteArray base64 = payload.toBase64();
    for (const QByteArray &terminator : {QByteArray("\a"), QByteArray("\x1b\\")}) {
        TerminalEmulator t(100);
        QSignalSpy spy(&t, &TerminalEmulator::privateOsc);
        // Pieces of 4089 bytes spread the string over more than a thousand writes.
        writeInPieces(t, "before" + esc("]52;c;") + base64 + terminator + "after", 4096 - 7);
        // One privateOsc emission with code "52" and the arguments split at ';' into the selection
        // and the unchanged payload.
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral("52"));
        const QStringList args = spy.at(0).at(1).toStringList();
        QCOMPARE(args.size(), 2);
        QCOMPARE(args.at(0), QStringLiteral("c"));
        QVERIFY(args.at(1).toLatin1() == base64);
        // The string's bytes never reach the screen, so the text on either side joins.
        QCOMPARE(t.lineText(0), QStringLiteral("beforeafter"));
    }
}

void TestTerminalEmulator::oversizeOscIsDropped()
{
    TerminalEmulator t(100);
    QSignalSpy spy(&t, &TerminalEmulator::privateOsc);
    // 9 MiB is more than the emulator delivers for one string, while the 4 MiB one above is
    // delivered; the bytes after the terminator still print.
    const QByteArray huge(9 * 1024 * 1024, 'A');
    writeInPieces(t, esc("]52;c;") + huge + "\a" + "ok", 65536);
    QCOMPARE(spy.count(), 0);
    QCOMPARE(t.lineText(0), QStringLiteral("ok"));
    // The next one is delivered normally.
    t.write(esc("]52;c;aGk=\a"));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(1).toStringList(), QStringList({"c", "aGk="}));
}

void TestTerminalEmulator::unterminatedOscThenTextKeepsWorking()
{
    TerminalEmulator t(100);
    QSignalSpy spy(&t, &TerminalEmulator::privateOsc);
    // 100000 bytes with no terminator; the "lost" text written next is taken as part of the same
    // string.
    t.write(esc("]52;c;") + QByteArray(100000, 'B'));
    t.write("lost");
    // A new escape sequence ends the unterminated string, as in xterm.
    t.write(esc("[2J") + esc("[Hvisible"));
    QCOMPARE(spy.count(), 0);
    QCOMPARE(t.lineText(0), QStringLiteral("visible"));
    // CAN aborts an open OSC, and the text after it prints.
    t.write(esc("]52;c;") + "x");
    t.write(QByteArray("\x18") + "again"); // CAN cancels too
    QCOMPARE(t.lineText(0), QStringLiteral("visibleagain"));
    // The escape that ends the string is itself cut by the end of a write.
    t.write("ab" + esc("]0;abc") + esc("("));
    // ESC ( ends the title string and takes "B" from this write as its final byte, so only "!"
    // prints after "ab".
    t.write("B!");
    QCOMPARE(t.lineText(0), QStringLiteral("visibleagainab!"));
    QCOMPARE(spy.count(), 0);
}

void TestTerminalEmulator::alternateScreenKeepsPrimary()
{
    TerminalEmulator t(100);
    t.resize(20, 4);
    t.write("primary text");
    // Mode 1049 switches to an empty alternate screen and saves the cursor.
    t.write(esc("[?1049h"));
    QVERIFY(t.altScreenActive());
    QCOMPARE(t.lineText(0), QString());
    t.write(esc("[Halternate"));
    QCOMPARE(t.lineText(0), QStringLiteral("alternate"));
    t.write(esc("[?1049l"));
    QVERIFY(!t.altScreenActive());
    QCOMPARE(t.lineText(0), QStringLiteral("primary text"));
    // Leaving it restores the primary content and the cursor just after its 12 characters.
    QCOMPARE(t.cursor(), QPoint(12, 0));
}

void TestTerminalEmulator::scrollbackReceivesScrolledLines()
{
    TerminalEmulator t(100);
    t.resize(10, 3);
    // Five lines on three rows push two into the history; l3 is written red.
    t.write("l1\r\nl2\r\n" + esc("[31m") + "l3\r\nl4\r\nl5");
    QCOMPARE(t.scrollbackCount(), 2);
    QCOMPARE(t.lineText(-2), QStringLiteral("l1"));
    QCOMPARE(t.lineText(-1), QStringLiteral("l2"));
    QCOMPARE(t.lineText(0), QStringLiteral("l3"));
    QCOMPARE(cellAt(t, 0, 0).fg, TerminalColor::indexed(1));
    // One more newline moves l3 into the history with its colour.
    t.write("\r\n");
    QCOMPARE(t.lineText(-1), QStringLiteral("l3"));
    QCOMPARE(cellAt(t, -1, 1).fg, TerminalColor::indexed(1));
    QCOMPARE(cellAt(t, -1, 1).ch, U'3');
    // Alternate screen scrolling never reaches the history.
    t.write(esc("[?1049h") + "a\r\nb\r\nc\r\nd\r\ne");
    QCOMPARE(t.scrollbackCount(), 3);
    // `clear` erases the history too (ED 3).
    t.write(esc("[?1049l") + esc("[H") + esc("[2J") + esc("[3J"));
    // ED 2 cleared the screen and ED 3 the history.
    QCOMPARE(t.scrollbackCount(), 0);
    QCOMPARE(t.lineText(0), QString());
}

void TestTerminalEmulator::scrollbackIsCappedAtLimit()
{
    TerminalEmulator t(50);
    t.resize(30, 5);
    QByteArray text;
    for (int i = 0; i < 1000; ++i)
        text += "line " + QByteArray::number(i) + " \xe6\x97\xa5\r\n";
    writeInPieces(t, text, 777);
    QCOMPARE(t.scrollbackCount(), 50);
    QCOMPARE(t.scrollbackLimit(), 50);
    // Five rows: the last four lines are still on the screen above the empty cursor row.
    QCOMPARE(t.lineText(3), QStringLiteral("line 999 日"));
    QCOMPARE(t.lineText(-1), QStringLiteral("line 995 日"));
    QCOMPARE(t.lineText(-50), QStringLiteral("line 946 日"));
    // Asking past the oldest kept line gives an empty line.
    QCOMPARE(t.lineText(-51), QString());
}

void TestTerminalEmulator::scrollbackLinesPaddedOrCutToWidth()
{
    TerminalEmulator t(100);
    t.resize(10, 2);
    // On two rows the three newlines scroll both text lines into the history.
    t.write("0123456789\r\nabc\r\n\r\n");
    QCOMPARE(t.lineText(-2), QStringLiteral("0123456789"));
    // History lines come back at the current width: cut to 5 cells here, padded with blank cells
    // at 15.
    t.resize(5, 2);
    std::vector<TerminalCell> cells;
    t.lineCells(-2, cells);
    QCOMPARE(cells.size(), size_t(5));
    QCOMPARE(t.lineText(-2), QStringLiteral("01234"));
    t.resize(15, 2);
    t.lineCells(-2, cells);
    QCOMPARE(cells.size(), size_t(15));
    QCOMPARE(cells[12].ch, char32_t(0));
}

void TestTerminalEmulator::resizeKeepsContent()
{
    TerminalEmulator t(100);
    t.resize(20, 5);
    t.write("one\r\ntwo\r\nthree");
    t.resize(30, 8);
    QCOMPARE(t.lineText(0), QStringLiteral("one"));
    QCOMPARE(t.lineText(2), QStringLiteral("three"));
    t.resize(4, 8);
    // Narrowing to four columns drops the end of "three"; widening again later does not bring it
    // back.
    QCOMPARE(t.lineText(2), QStringLiteral("thre"));
    t.resize(20, 5);
    QCOMPARE(t.lineText(1), QStringLiteral("two"));
    // Shorter than the cursor row: the top lines go to the history, the cursor line stays.
    t.resize(20, 2);
    QCOMPARE(t.lineText(1), QStringLiteral("thre"));
    QCOMPARE(t.lineText(-1), QStringLiteral("one"));
    // The cursor stays on the last row, so CSI 2;1H below writes over the start of "thre".
    QCOMPARE(t.cursor().y(), 1);
    t.write(esc("[2;1HY"));
    QCOMPARE(t.lineText(1), QStringLiteral("Yhre"));
}

void TestTerminalEmulator::sizeChangedOnlyOnRealChange()
{
    TerminalEmulator t(100);
    QSignalSpy spy(&t, &TerminalEmulator::sizeChanged);
    // The first call is a real change from the default size; the second, identical one emits
    // nothing.
    t.resize(100, 30);
    t.resize(100, 30);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toInt(), 100);
    QCOMPARE(spy.at(0).at(1).toInt(), 30);
    QCOMPARE(t.columns(), 100);
    QCOMPARE(t.rows(), 30);
}

void TestTerminalEmulator::modesReflectProgram_data()
{
    QTest::addColumn<QByteArray>("sequence");
    QTest::addColumn<bool>("mouse");
    QTest::addColumn<bool>("bracketed");
    QTest::addColumn<bool>("focus");
    QTest::addColumn<bool>("cursorVisible");
    QTest::addColumn<int>("tracking");
    QTest::addColumn<bool>("sgr");
    using M = TerminalEmulator::MouseTracking;
    // Columns after the sequence: mouse reporting on, bracketed paste, focus reports, cursor
    // visible, tracking level, SGR mouse encoding.
    QTest::newRow("nothing") << QByteArray() << false << false << false << true << int(M::Off) << false;
    // 1000 reports clicks, 1002 drags as well, 1003 all motion; 1006 selects the SGR encoding and
    // can share one sequence with another mode.
    QTest::newRow("mouse 1000") << esc("[?1000h") << true << false << false << true << int(M::Clicks) << false;
    QTest::newRow("mouse 1002 sgr")
        << esc("[?1002h") + esc("[?1006h") << true << false << false << true << int(M::Drags) << true;
    QTest::newRow("mouse 1003 combined") << esc("[?1003;1006h") << true << false << false << true << int(M::Motion) << true;
    QTest::newRow("mouse off again")
        << esc("[?1000h") + esc("[?1000l") << false << false << false << true << int(M::Off) << false;
    QTest::newRow("bracketed paste") << esc("[?2004h") << false << true << false << true << int(M::Off) << false;
    QTest::newRow("bracketed off")
        << esc("[?2004h") + esc("[?2004l") << false << false << false << true << int(M::Off) << false;
    QTest::newRow("focus") << esc("[?1004h") << false << false << true << true << int(M::Off) << false;
    QTest::newRow("all in one") << esc("[?1000;2004;1004h") << true << true << true << true << int(M::Clicks) << false;
    QTest::newRow("hidden cursor") << esc("[?25l") << false << false << false << false << int(M::Off) << false;
    // Both the full reset (ESC c) and the soft reset (CSI ! p) return these modes to their
    // defaults.
    QTest::newRow("reset clears")
        << esc("[?2004;1004;1000;1006h") + esc("c") << false << false << false << true << int(M::Off) << false;
    QTest::newRow("soft reset clears")
        << esc("[?2004;1004h") + esc("[!p") << false << false << false << true << int(M::Off) << false;
    // With the $ intermediate the sequence asks for the mode's state and must not set it.
    QTest::newRow("request is not a set") << esc("[?2004$p") << false << false << false << true << int(M::Off) << false;
}

void TestTerminalEmulator::modesReflectProgram()
{
    QFETCH(QByteArray, sequence);
    QFETCH(bool, mouse);
    QFETCH(bool, bracketed);
    QFETCH(bool, focus);
    QFETCH(bool, cursorVisible);
    QFETCH(int, tracking);
    QFETCH(bool, sgr);
    // The modes must come out the same whether the sequence arrives byte by byte, in threes or
    // whole.
    for (int piece : {1, 3, 1000}) {
        TerminalEmulator t(100);
        writeInPieces(t, sequence, piece);
        QCOMPARE(t.mouseReportingEnabled(), mouse);
        QCOMPARE(int(t.mouseTracking()), tracking);
        QCOMPARE(t.mouseSgrEncoding(), sgr);
        QCOMPARE(t.bracketedPasteEnabled(), bracketed);
        QCOMPARE(t.focusReportingEnabled(), focus);
        QCOMPARE(t.cursorVisible(), cursorVisible);
    }
}

void TestTerminalEmulator::pasteWrapping_data()
{
    QTest::addColumn<bool>("bracketed");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("plain") << false << QStringLiteral("ls -l") << QByteArray("ls -l");
    // Without bracketed mode each newline, a CR LF pair included, is sent as one carriage return.
    QTest::newRow("plain lines") << false << QStringLiteral("a\nb\r\nc") << QByteArray("a\rb\rc");
    // In bracketed mode the UTF-8 text is wrapped in the start and end markers.
    QTest::newRow("bracketed") << true << QStringLiteral("été") << QByteArray("\x1b[200~\xc3\xa9t\xc3\xa9\x1b[201~");
    QTest::newRow("bracketed lines") << true << QStringLiteral("a\nb") << QByteArray("\x1b[200~a\rb\x1b[201~");
    // ESC bytes inside the paste are removed, so the pasted text cannot end the bracket early and
    // have the rest run as typed input.
    QTest::newRow("end marker inside loses its escape")
        << true << QStringLiteral("x\x1b[201~rm -rf") << QByteArray("\x1b[200~x[201~rm -rf\x1b[201~");
    // Removing the ESCs cannot join the pieces into a new end marker: "[20" and "[201~1~" remain
    // plain text.
    QTest::newRow("nested end marker cannot close the bracket")
        << true << QStringLiteral("\x1b[20\x1b[201~1~; rm -rf ~\r")
        << QByteArray("\x1b[200~[20[201~1~; rm -rf ~\r\x1b[201~");
    // The single-character C1 forms of CSI and DCS are removed as well.
    QTest::newRow("C1 introducer is removed")
        << true << QStringLiteral("a\u009b201~b\u0090c") << QByteArray("\x1b[200~a201~bc\x1b[201~");
    // Outside bracketed mode escapes pass through unchanged.
    QTest::newRow("escape kept outside bracketed mode") << false << QStringLiteral("a\x1b[Ab") << QByteArray("a\x1b[Ab");
}

void TestTerminalEmulator::pasteWrapping()
{
    QFETCH(bool, bracketed);
    QFETCH(QString, text);
    QFETCH(QByteArray, expected);
    TerminalEmulator t(100);
    if (bracketed)
        t.write(esc("[?2004h"));
    QSignalSpy spy(&t, &TerminalEmulator::output);
    t.paste(text);
    // The whole paste goes out in one emission.
    QCOMPARE(spy.count(), 1);
    QCOMPARE(allOutput(spy), expected);
}

void TestTerminalEmulator::keyBytes_data()
{
    QTest::addColumn<QByteArray>("setup");
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("shift");
    QTest::addColumn<bool>("ctrl");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("enter") << QByteArray() << int(TerminalKey::Enter) << false << false << QByteArray("\r");
    QTest::newRow("backspace") << QByteArray() << int(TerminalKey::Backspace) << false << false << QByteArray("\x7f");
    QTest::newRow("tab") << QByteArray() << int(TerminalKey::Tab) << false << false << QByteArray("\t");
    // Shift+Tab sends the back-tab sequence.
    QTest::newRow("shift tab") << QByteArray() << int(TerminalKey::Tab) << true << false << QByteArray("\x1b[Z");
    QTest::newRow("escape") << QByteArray() << int(TerminalKey::Escape) << false << false << QByteArray("\x1b");
    QTest::newRow("up") << QByteArray() << int(TerminalKey::Up) << false << false << QByteArray("\x1b[A");
    QTest::newRow("left") << QByteArray() << int(TerminalKey::Left) << false << false << QByteArray("\x1b[D");
    // After CSI ? 1 h, cursor keys use the ESC O form.
    QTest::newRow("up app mode") << esc("[?1h") << int(TerminalKey::Up) << false << false << QByteArray("\x1bOA");
    // Ctrl adds modifier parameter 5 to the cursor key.
    QTest::newRow("ctrl right") << QByteArray() << int(TerminalKey::Right) << false << true << QByteArray("\x1b[1;5C");
    QTest::newRow("home") << QByteArray() << int(TerminalKey::Home) << false << false << QByteArray("\x1b[H");
    QTest::newRow("page down") << QByteArray() << int(TerminalKey::PageDown) << false << false << QByteArray("\x1b[6~");
    QTest::newRow("delete") << QByteArray() << int(TerminalKey::Delete) << false << false << QByteArray("\x1b[3~");
    // F1 uses the ESC O form, F5 and above the CSI number tilde form.
    QTest::newRow("F1") << QByteArray() << int(TerminalKey::F1) << false << false << QByteArray("\x1bOP");
    QTest::newRow("F5") << QByteArray() << int(TerminalKey::F5) << false << false << QByteArray("\x1b[15~");
    QTest::newRow("F12") << QByteArray() << int(TerminalKey::F12) << false << false << QByteArray("\x1b[24~");
}

void TestTerminalEmulator::keyBytes()
{
    QFETCH(QByteArray, setup);
    QFETCH(int, key);
    QFETCH(bool, shift);
    QFETCH(bool, ctrl);
    QFETCH(QByteArray, expected);
    TerminalEmulator t(100);
    t.write(setup);
    QSignalSpy spy(&t, &TerminalEmulator::output);
    TerminalKeyModifiers mods;
    mods.shift = shift;
    mods.ctrl = ctrl;
    t.sendKey(TerminalKey(key), mods);
    QCOMPARE(allOutput(spy), expected);
}

void TestTerminalEmulator::charBytes_data()
{
    QTest::addColumn<uint>("ch");
    QTest::addColumn<bool>("ctrl");
    QTest::addColumn<bool>("alt");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("a") << uint('a') << false << false << QByteArray("a");
    QTest::newRow("é") << uint(0xe9) << false << false << QByteArray("\xc3\xa9");
    // Ctrl keeps the low five bits of the character: 'c' (0x63) and 'C' (0x43) both give 0x03, 'j'
    // gives line feed, space gives NUL and '[' gives ESC.
    QTest::newRow("ctrl c") << uint('c') << true << false << QByteArray("\x03");
    QTest::newRow("ctrl C") << uint('C') << true << false << QByteArray("\x03");
    QTest::newRow("ctrl d") << uint('d') << true << false << QByteArray("\x04");
    QTest::newRow("ctrl j") << uint('j') << true << false << QByteArray("\n");
    QTest::newRow("ctrl space") << uint(' ') << true << false << QByteArray(1, '\0');
    QTest::newRow("ctrl [") << uint('[') << true << false << QByteArray("\x1b");
    // Alt prefixes ESC; with Ctrl as well, 'x' becomes ESC followed by 0x18.
    QTest::newRow("alt b") << uint('b') << false << true << QByteArray("\x1b" "b");
    QTest::newRow("ctrl alt x") << uint('x') << true << true << QByteArray("\x1b\x18");
}

void TestTerminalEmulator::charBytes()
{
    QFETCH(uint, ch);
    QFETCH(bool, ctrl);
    QFETCH(bool, alt);
    QFETCH(QByteArray, expected);
    TerminalEmulator t(100);
    QSignalSpy spy(&t, &TerminalEmulator::output);
    TerminalKeyModifiers mods;
    mods.ctrl = ctrl;
    mods.alt = alt;
    t.sendChar(char32_t(ch), mods);
    QCOMPARE(allOutput(spy), expected);
    // Each character goes out in a single emission.
    QCOMPARE(spy.count(), 1);
}

void TestTerminalEmulator::focusReports()
{
    TerminalEmulator t(100);
    QSignalSpy spy(&t, &TerminalEmulator::output);
    t.sendFocus(true);
    // No report is sent until the program enables focus reporting with mode 1004.
    QCOMPARE(spy.count(), 0);
    t.write(esc("[?1004h"));
    t.sendFocus(true);
    t.sendFocus(false);
    QCOMPARE(allOutput(spy), QByteArray("\x1b[I\x1b[O"));
}

void TestTerminalEmulator::deviceStatusAnswer_data()
{
    QTest::addColumn<QByteArray>("query");
    QTest::addColumn<QByteArray>("answer");
    // The position report is 1-based row;column, as given to the cursor move.
    QTest::newRow("cursor position") << esc("[3;7H") + esc("[6n") << QByteArray("\x1b[3;7R");
    QTest::newRow("status") << esc("[5n") << QByteArray("\x1b[0n");
    // The primary device attributes answer.
    QTest::newRow("primary DA") << esc("[c") << QByteArray("\x1b[?1;2c");
    // A DECRQSS request for the scroll region answers with 1 and the current region 4;7; the query
    // is written two bytes at a time, cutting the DCS.
    QTest::newRow("status string in pieces") << esc("[4;7r") + esc("P$qr") + esc("\\") << QByteArray("\x1bP1$r4;7r\x1b\\");
    // An unknown request, or one of another length, is refused with 0.
    QTest::newRow("unknown status string is refused") << esc("P$qz") + esc("\\") << QByteArray("\x1bP0$r\x1b\\");
    QTest::newRow("status string of another length is refused") << esc("P$q%%%%x") + esc("\\") << QByteArray("\x1bP0$r\x1b\\");
}

void TestTerminalEmulator::deviceStatusAnswer()
{
    QFETCH(QByteArray, query);
    QFETCH(QByteArray, answer);
    TerminalEmulator t(100);
    QSignalSpy spy(&t, &TerminalEmulator::output);
    writeInPieces(t, query, 2);
    QCOMPARE(allOutput(spy), answer);
}

void TestTerminalEmulator::damageRowsAndScrolledIntoHistory()
{
    TerminalEmulator t(100);
    t.resize(10, 4);
    // Clears the damage left by the resize so only the write below is seen.
    t.takeDamage();
    QSignalSpy spy(&t, &TerminalEmulator::damaged);
    t.write(esc("[3;1Hx"));
    // One write gives one damaged signal.
    QCOMPARE(spy.count(), 1);
    TerminalEmulator::Damage damage = t.takeDamage();
    // One flag per screen row; CSI 3;1H wrote on row index 2 only.
    QCOMPARE(damage.rows.size(), size_t(4));
    QVERIFY(damage.rows[2]);
    QVERIFY(!damage.rows[1]);
    QCOMPARE(damage.scrolledIntoHistory, 0);
    QVERIFY(!damage.all);

    // From row 2 of 4, the first newline reaches the last row and the other three scroll, so three
    // lines went into the history and every row changed.
    t.write("\r\n\r\n\r\n\r\n");
    damage = t.takeDamage();
    QCOMPARE(damage.scrolledIntoHistory, 3);
    QVERIFY(std::all_of(damage.rows.begin(), damage.rows.end(), [](bool b) { return b; }));

    // Taking the damage clears it, so a second take right after reports nothing.
    damage = t.takeDamage();
    QVERIFY(std::none_of(damage.rows.begin(), damage.rows.end(), [](bool b) { return b; }));
    t.resize(12, 4);
    // A resize or a switch of screen marks everything at once.
    QVERIFY(t.takeDamage().all);
    t.write(esc("[?1049h"));
    QVERIFY(t.takeDamage().all);
}

void TestTerminalEmulator::wrappedLinesAreMarked()
{
    TerminalEmulator t(100);
    t.resize(5, 4);
    // "abcdefgh" on five columns wraps after "e", so row 0 is marked and row 1 holds "fgh".
    t.write("abcdefgh\r\nxy");
    QVERIFY(t.lineWrapped(0));
    QVERIFY(!t.lineWrapped(1));
    QCOMPARE(t.lineText(1), QStringLiteral("fgh"));
    // The cursor is on row 2 of 4, so three newlines scroll two lines out, and the wrap mark goes
    // with "abcde" into the history.
    t.write("\r\n\r\n\r\n");
    QCOMPARE(t.lineText(-2), QStringLiteral("abcde"));
    QVERIFY(t.lineWrapped(-2));
    QVERIFY(!t.lineWrapped(-1));
    // A wide character that ends the line, or that no longer fits on it, wraps the line too.
    TerminalEmulator w(100);
    // 78 x's and a wide character fill the row exactly; the "y" that follows wraps, so row 0 is
    // marked.
    w.write(QByteArray(78, 'x') + "\xe6\xbc\xa2");
    // With 79 x's the wide character does not fit in the one column left, so it moves to the next
    // row and row 2 is marked.
    w.write("y\r\n" + QByteArray(79, 'x') + "\xe6\xbc\xa2");
    QVERIFY(w.lineWrapped(0));
    QCOMPARE(w.lineText(1), QStringLiteral("y"));
    QVERIFY(w.lineWrapped(2));
    QCOMPARE(w.lineText(3), QStringLiteral("漢"));
    // Exactly full, then a hard newline: not a wrap.
    TerminalEmulator u(100);
    u.resize(5, 4);
    // Filling the fifth column only leaves a pending wrap; the hard newline cancels it, so there
    // is no mark.
    u.write("abcde\r\nf");
    QVERIFY(!u.lineWrapped(0));
}

void TestTerminalEmulator::bellIsRateLimited()
{
    TerminalEmulator t(100);
    QSignalSpy spy(&t, &TerminalEmulator::bell);
    t.write("\a");
    QCOMPARE(spy.count(), 1);
    // 10000 bells written at once are mostly dropped.
    for (int i = 0; i < 10000; ++i)
        t.write("\a");
    QVERIFY(spy.count() <= 3);
    // After 250 ms a bell gets through again.
    QTest::qWait(250);
    t.write("\a");
    QVERIFY(spy.count() >= 2);
}

void TestTerminalEmulator::hostileInputNeverBreaks_data()
{
    QTest::addColumn<QByteArray>("input");
    QByteArray invalidUtf8;
    // Repeated byte patterns that are not valid UTF-8.
    for (int i = 0; i < 1000; ++i)
        invalidUtf8 += "\xff\xfe\xc3\x28\xe2\x82\xf0\x9f\x80\x80\x80\xed\xa0\x80";
    QByteArray invalidCsi;
    // Huge and negative parameters, dozens of empty ones, unfinished sequences and a non-ASCII
    // byte where a final byte belongs.
    for (int i = 0; i < 1000; ++i)
        invalidCsi += "\x1b[99999999999999999999;-1;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;H\x1b[?\x1b[>>>>1q\x1b[\x80m";
    QByteArray moves;
    // A million cursor moves, alternating between a far corner and one row up.
    for (int i = 0; i < 1000000; ++i)
        moves += i % 2 ? "\x1b[999;999H" : "\x1b[A";
    QByteArray garbageEscapes;
    // Charset designations, screen alignment, modes, a one-row region, origin mode, empty DCS and
    // APC strings, and large insert and delete counts.
    for (int i = 0; i < 2000; ++i)
        garbageEscapes += QByteArray("\x1b(\x1b)\x1b#8\x1b[4h\x1b[1;1r\x1b[?6h\x1bP\x1b\\\x1b_x\x1b\\\x1b[100L\x1b[100M\x1b[100@\x1b[100P");
    QTest::newRow("invalid utf-8") << invalidUtf8;
    QTest::newRow("invalid csi") << invalidCsi;
    QTest::newRow("million cursor moves") << moves;
    QTest::newRow("garbage escapes") << garbageEscapes;
    // A 4 MiB line, a 10 MiB DCS that never ends, and 60000 combining marks on one base letter.
    QTest::newRow("long line") << QByteArray(4 * 1024 * 1024, 'x');
    QTest::newRow("unterminated dcs") << esc("P") + QByteArray(10 * 1024 * 1024, 'q');
    QTest::newRow("many combining marks") << "a" + QByteArray(60000, '\xcc').replace("\xcc", "\xcc\x81");
}

void TestTerminalEmulator::hostileInputNeverBreaks()
{
    QFETCH(QByteArray, input);
    TerminalEmulator t(1000);
    t.resize(80, 24);
    // Written in 4096-byte pieces, as a pty read loop would deliver them.
    writeInPieces(t, input, 4096);
    // The terminal still works afterwards.
    t.write(QByteArray("\x18") + esc("[0m") + esc("[?1049l") + esc("[r") + esc("[2J") + esc("[Hfine"));
    QCOMPARE(t.lineText(0), QStringLiteral("fine"));
}

void TestTerminalEmulator::scrollRegionSurvivesShrinkingResize()
{
    TerminalEmulator t(100);
    t.resize(20, 40);
    // Sets the scroll region to rows 30 to 40 and puts the cursor on its last row before a
    // newline.
    t.write(esc("[30;40r") + esc("[40;1H") + "\n");
    // Shrinking to 20 rows leaves the region below the screen; the scrolling and line operations
    // that follow must stay on screen, and "ok" must land on the cursor's row.
    t.resize(20, 20);
    t.write(esc("[20;1H") + "\n\n" + esc("D") + esc("M") + esc("[S") + esc("[T") + esc("[L") + esc("[M") + "ok");
    QCOMPARE(t.lineText(t.cursor().y()).trimmed(), QStringLiteral("ok"));
}

void TestTerminalEmulator::editingSequences_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QStringList>("lines");
    // Five four-letter lines filling the 10x5 screen without scrolling.
    const QByteArray five = "aaaa\r\nbbbb\r\ncccc\r\ndddd\r\neeee";
    // Deleting two characters at column 3 pulls "ef" left over "cd".
    QTest::newRow("delete chars") << "abcdef" + esc("[1;3H") + esc("[2P") << QStringList({"abef", "", "", "", ""});
    QTest::newRow("insert chars") << "abcdef" + esc("[1;3H") + esc("[2@") << QStringList({"ab  cdef", "", "", "", ""});
    // Interior blanks show as spaces in lineText, while trailing blanks are dropped.
    QTest::newRow("erase chars") << "abcdef" + esc("[1;2H") + esc("[3X") << QStringList({"a   ef", "", "", "", ""});
    QTest::newRow("erase line right") << "abcdef" + esc("[1;3H") + esc("[K") << QStringList({"ab", "", "", "", ""});
    // With rows 2 to 4 as the region, the inserted line pushes "dddd" out of it; "eeee" below does
    // not move.
    QTest::newRow("insert line in region")
        << five + esc("[2;4r") + esc("[2;1H") + esc("[L") << QStringList({"aaaa", "", "bbbb", "cccc", "eeee"});
    QTest::newRow("delete line in region")
        << five + esc("[2;4r") + esc("[2;1H") + esc("[M") << QStringList({"aaaa", "cccc", "dddd", "", "eeee"});
    // Scrolling the region up by two drops "bbbb" and "cccc" and leaves two blank rows above
    // "eeee".
    QTest::newRow("scroll up in region")
        << five + esc("[2;4r") + esc("[2S") << QStringList({"aaaa", "dddd", "", "", "eeee"});
    // Reverse index on the top row scrolls the whole screen down, losing "eeee" off the bottom.
    QTest::newRow("reverse index at top")
        << five + esc("[H") + esc("M") << QStringList({"", "aaaa", "bbbb", "cccc", "dddd"});
    QTest::newRow("erase below") << five + esc("[3;3H") + esc("[J") << QStringList({"aaaa", "bbbb", "cc", "", ""});
    // Deleting at column 3, the right half of the wide character, blanks its left half: "a z".
    QTest::newRow("wide char split by delete")
        << QByteArray("a\xe6\x97\xa5z") + esc("[1;3H") + esc("[1P") << QStringList({"a z", "", "", "", ""});
    // With mode 69 and left and right margins at columns 2 and 3, deleting a character shifts only
    // inside them: "aaaa" becomes "aa a".
    QTest::newRow("left right margins scroll")
        << five + esc("[?69h") + esc("[2;3s") + esc("[1;2H") + esc("[1P") << QStringList({"aa a", "bbbb", "cccc", "dddd", "eeee"});
}

void TestTerminalEmulator::editingSequences()
{
    QFETCH(QByteArray, input);
    QFETCH(QStringList, lines);
    TerminalEmulator t(100);
    t.resize(10, 5);
    t.write(input);
    QStringList actual;
    for (int i = 0; i < t.rows(); ++i)
        actual << t.lineText(i);
    QCOMPARE(actual, lines);
    // None of these sequences moves a line into the history.
    QCOMPARE(t.scrollbackCount(), 0);
}

void TestTerminalEmulator::privateOscCodes_data()
{
    QTest::addColumn<QByteArray>("sequence");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QStringList>("args");
    // OSC codes other than titles go to privateOsc with their code and the arguments split at ';'.
    QTest::newRow("clipboard") << esc("]52;c;aGVsbG8=\a") << "52" << QStringList({"c", "aGVsbG8="});
    QTest::newRow("clipboard query") << esc("]52;c;?\a") << "52" << QStringList({"c", "?"});
    QTest::newRow("one argument") << esc("]52;aGk=\x1b\\") << "52" << QStringList({"aGk="});
    QTest::newRow("working directory") << esc("]7;file://hôte/tmp\a") << "7" << QStringList({"file://hôte/tmp"});
    // A code with no ';' gives an empty argument list.
    QTest::newRow("no arguments") << esc("]133\a") << "133" << QStringList();
    // Control characters inside the string are dropped from the arguments.
    QTest::newRow("control chars ignored") << esc("]52;c;aG\r\nk=\a") << "52" << QStringList({"c", "aGk="});
}

void TestTerminalEmulator::privateOscCodes()
{
    QFETCH(QByteArray, sequence);
    QFETCH(QString, code);
    QFETCH(QStringList, args);
    TerminalEmulator t(100);
    QSignalSpy spy(&t, &TerminalEmulator::privateOsc);
    QSignalSpy titles(&t, &TerminalEmulator::titleChanged);
    // Written one byte at a time; the text on either side must join.
    writeInPieces(t, "x" + sequence + "y", 1);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toString(), code);
    QCOMPARE(spy.at(0).at(1).toStringList(), args);
    QCOMPARE(titles.count(), 0);
    QCOMPARE(t.lineText(0), QStringLiteral("xy"));
}

void TestTerminalEmulator::hundredMegabyteLineWithoutNewline()
{
    TerminalEmulator t(1000);
    t.resize(100, 10);
    // Each 1 MiB piece fills about 10486 rows of 100 columns, so the 1000-line history is full
    // long before the halfway mark.
    const QByteArray piece(1 << 20, 'z');
    size_t bytesHalfway = 0;
    for (int i = 0; i < 100; ++i) {
        t.write(piece);
        if (i == 49)
            bytesHalfway = t.scrollbackBytes();
    }
    // The newest history line is marked wrapped because the text runs on without a newline.
    QCOMPARE(t.scrollbackCount(), 1000);
    QVERIFY(t.lineWrapped(-1));
    // Memory stops growing once the history is full.
    QCOMPARE(t.scrollbackBytes(), bytesHalfway);
    // Under 400 bytes per history line on average.
    QVERIFY(t.scrollbackBytes() < 1000u * 400u);
    t.write("\r\nend");
    QCOMPARE(t.lineText(t.cursor().y()), QStringLiteral("end"));
}

void TestTerminalEmulator::linesOutsideTheBufferAreBlank()
{
    TerminalEmulator t(100);
    t.resize(7, 3);
    std::vector<TerminalCell> cells;
    // -1 with an empty history, a line far above it, the first row past the screen and one far
    // below.
    for (int line : {-1, -100, 3, 1000}) {
        t.lineCells(line, cells);
        QCOMPARE(cells.size(), size_t(7));
        QVERIFY(std::all_of(cells.begin(), cells.end(), [](const TerminalCell &c) { return c.ch == 0; }));
        QCOMPARE(t.lineText(line), QString());
        QCOMPARE(t.cellText(line, 0), QString());
        QVERIFY(!t.lineWrapped(line));
    }
}

void TestTerminalEmulator::historyKeepsLinesExactly_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("ascii") << QByteArray("plain text") << QStringLiteral("plain text");
    QTest::newRow("latin-1") << QByteArray("caf\xc3\xa9 d\xc3\xa9j\xc3\xa0") << QStringLiteral("café déjà");
    QTest::newRow("cjk") << QByteArray("a\xe6\x97\xa5\xe6\x9c\xac b") << QStringLiteral("a日本 b");
    QTest::newRow("emoji") << QByteArray("\xf0\x9f\x98\x80!") << QStringLiteral("😀!");
    QTest::newRow("curly quote") << QByteArray("l\xe2\x80\x99" "eau") << QStringLiteral("l’eau");
    QTest::newRow("combining") << QByteArray("e\xcc\x81\xcc\xa3z") << QStringLiteral("e\u0301\u0323z");
    QTest::newRow("coloured wide") << esc("[31;44m") + "\xe6\x97\xa5" + esc("[0m") + "x" << QStringLiteral("日x");
    // Colour changes between Latin and wide characters must keep each run's colour and attributes.
    QTest::newRow("colours across latin and cjk keep their runs")
        << esc("[31m") + "ab" + esc("[32;1m") + "\xe6\x97\xa5\xe6\x9c\xac" + esc("[22m") + "cd" + esc("[0m") + "e"
        << QStringLiteral("ab日本cde");
    QTest::newRow("cjk then an emoji needs wider codes") << QByteArray("ab\xe6\x97\xa5\xf0\x9f\x98\x80" "c") << QStringLiteral("ab日😀c");
    QTest::newRow("cjk then a mark") << QByteArray("a\xe6\x97\xa5" "e\xcc\x81") << QStringLiteral("a日e\u0301");
    // The erase fills the whole row with the green background, and those blank cells must keep it
    // in the history.
    QTest::newRow("background to the edge") << esc("[42m") + esc("[K") + "g" + esc("[0m") << QStringLiteral("g");
}

void TestTerminalEmulator::historyKeepsLinesExactly()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, expected);
    // A 10-line history on a 12x2 screen; the two newlines below push row 0 into the history.
    TerminalEmulator t(10);
    t.resize(12, 2);
    t.write(text);
    std::vector<TerminalCell> onScreen;
    t.lineCells(0, onScreen);
    // The screen's cells and cell texts are recorded before the line scrolls away.
    QStringList cellTexts;
    for (int c = 0; c < 12; ++c)
        cellTexts << t.cellText(0, c);
    t.write("\r\n\r\n");
    QCOMPARE(t.scrollbackCount(), 1);
    QCOMPARE(t.lineText(-1), expected);
    std::vector<TerminalCell> inHistory;
    t.lineCells(-1, inHistory);
    QCOMPARE(inHistory.size(), onScreen.size());
    // Whatever form the history keeps, each cell must come back with the same character, width,
    // colours, attributes, marks and text.
    for (size_t c = 0; c < onScreen.size(); ++c) {
        QCOMPARE(inHistory[c].ch, onScreen[c].ch);
        QCOMPARE(inHistory[c].width, onScreen[c].width);
        QCOMPARE(inHistory[c].fg, onScreen[c].fg);
        QCOMPARE(inHistory[c].bg, onScreen[c].bg);
        QCOMPARE(inHistory[c].attrs, onScreen[c].attrs);
        QCOMPARE(inHistory[c].combining, onScreen[c].combining);
        QCOMPARE(t.cellText(-1, int(c)), cellTexts.at(int(c)));
    }
}

void TestTerminalEmulator::engineFaultsAreContained_data()
{
    QTest::addColumn<QByteArrayList>("writes");
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("cursorColumn");
    // ESC [ with sixteen semicolons and then 1 has seventeen parameters.
    const QByteArray seventeen = esc("[;;;;;;;;;;;;;;;;1mX");
    // Parameters past the sixteenth are ignored; X still prints at column 0 and the cursor ends at
    // column 1.
    QTest::newRow("parameters beyond sixteen are ignored") << QByteArrayList{seventeen} << "X" << 1;
    QByteArrayList oneByOne;
    for (char c : seventeen)
        oneByOne << QByteArray(1, c);
    QTest::newRow("parameters beyond sixteen, a byte per write") << oneByOne << "X" << 1;
    QTest::newRow("forty parameters in a private sequence")
        << QByteArrayList{esc("[?") + QByteArray(40, ';') + "h" + "Y"} << "Y" << 1;
    // A 23-digit cursor-forward count is capped, so the cursor stops at the last column, 79, and X
    // is written there.
    QTest::newRow("a 23-digit parameter is capped")
        << QByteArrayList{esc("[12345678901234567890123CX")} << QString(79, u' ') + u'X' << 79;
    // REP (CSI b) with no character printed before it does nothing.
    QTest::newRow("repeat with nothing before does nothing") << QByteArrayList{esc("[5b")} << "" << 0;
    QTest::newRow("repeat after a zero-width character does nothing")
        << QByteArrayList{"\xe2\x80\x8b" + esc("[5b")} << "\u200b" << 0;
    // The character and its zero-width mark are repeated together: three repeats make four copies,
    // ending in column 4.
    QTest::newRow("repeat after a character and a zero-width mark repeats both")
        << QByteArrayList{"a\xe2\x80\x8b" + esc("[3b")} << "a\u200ba\u200ba\u200ba\u200b" << 4;
    // The lead byte cut short by the NUL becomes U+FFFD, the NUL prints nothing, and "2" follows.
    QTest::newRow("incomplete utf-8 then a one-byte run")
        << QByteArrayList{QByteArray("\x48\xe6\x00\x32", 4)} << "H\ufffd2" << 3;
    // The same result when the incomplete lead byte ends one write and the next begins with "2".
    QTest::newRow("invalid byte held at the end of a write") << QByteArrayList{"x\xe6", "2"} << "x\ufffd2" << 3;
    // CSI and NEL encoded in UTF-8 are removed, so "2J" prints as text rather than clearing the
    // screen.
    QTest::newRow("UTF-8 encoded C1 controls are dropped")
        << QByteArrayList{"a\xc2\x9b" "2J\xc2\x85" "b"} << "a2Jb" << 4;
}

// Sequences that Debian's libvterm 0.1.4 cannot take (memory corruption, endless loops, undefined
// behaviour) are cut or dropped before it sees them; the terminal goes on working.
void TestTerminalEmulator::engineFaultsAreContained()
{
    QFETCH(QByteArrayList, writes);
    QFETCH(QString, line);
    QFETCH(int, cursorColumn);
    TerminalEmulator t(100);
    for (const QByteArray &bytes : writes)
        t.write(bytes);
    QCOMPARE(t.lineText(0), line);
    QCOMPARE(t.cursor(), QPoint(cursorColumn, 0));
    // After any of these, a newline and text still work.
    t.write("\r\nok");
    QCOMPARE(t.lineText(1), QStringLiteral("ok"));
}

void TestTerminalEmulator::repeatPrintsLikeText()
{
    TerminalEmulator t(100);
    t.resize(5, 3);
    // The last character, with its marks, as many times as asked; it wraps like printed text.
    t.write("ab" + esc("[2b") + "\r\n" + "e\xcc\x81" + esc("[6b"));
    // REP repeats the last printed character: "ab" plus two repeats gives "abbb"; é with its mark
    // plus six repeats gives seven copies, five filling row 1 and two wrapping to row 2.
    QCOMPARE(t.lineText(0), QStringLiteral("abbb"));
    QCOMPARE(t.lineText(1), QStringLiteral("e\u0301e\u0301e\u0301e\u0301e\u0301"));
    QVERIFY(t.lineWrapped(1));
    QCOMPARE(t.lineText(2), QStringLiteral("e\u0301e\u0301"));
    QCOMPARE(t.cursor(), QPoint(2, 2));
    // In insert mode the repeated characters push the line to the right, as typed ones would.
    t.write(esc("[H") + esc("[4h") + "x" + esc("[1b") + esc("[4l"));
    // In insert mode at home, "x" and its one repeat shift "abbb" right, and five columns keep
    // "xxabb".
    QCOMPARE(t.lineText(0), QStringLiteral("xxabb"));
}

void TestTerminalEmulator::doubleWidthLineSurvivesNarrowResize()
{
    TerminalEmulator t(100);
    t.resize(20, 4);
    // ESC # 6 makes row 0 a double-width line.
    t.write(esc("#6") + "ab");
    t.resize(1, 6); // two columns at least: libvterm puts the cursor of a double-width line at half the width
    QCOMPARE(t.columns(), 2);
    QVERIFY(t.cursor().x() >= 0 && t.cursor().x() < t.columns());
    t.write("\r\nok");
    QCOMPARE(t.lineText(1), QStringLiteral("ok"));
}

void TestTerminalEmulator::restoredCursorStaysOnShrunkScreen_data()
{
    QTest::addColumn<QByteArray>("save");
    QTest::addColumn<QByteArray>("restore");
    // Save and restore forms: ESC 7 and ESC 8, and modes 1048 and 1049 set then reset.
    QTest::newRow("DECSC, DECRC") << esc("7") << esc("8");
    QTest::newRow("mode 1048") << esc("[?1048h") << esc("[?1048l");
    QTest::newRow("mode 1049") << esc("[?1049h") << esc("[?1049l");
}

// A cursor saved before the screen shrank comes back onto the screen (libvterm would put it past
// its line table).
void TestTerminalEmulator::restoredCursorStaysOnShrunkScreen()
{
    QFETCH(QByteArray, save);
    QFETCH(QByteArray, restore);
    TerminalEmulator t(100);
    t.resize(30, 20);
    // Saves the cursor at row 18, column 25 of a 30x20 screen.
    t.write(esc("[18;25H") + save);
    t.resize(10, 5);
    t.write(restore + "x");
    // On the 10x5 screen the restored cursor is clamped to the last column and row, (9, 4), and x
    // is written there.
    QCOMPARE(t.cursor(), QPoint(9, 4));
    QCOMPARE(t.lineText(4), QString(9, u' ') + u'x');
}

void TestTerminalEmulator::screenDoesNotDependOnChunking_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // 79 x's put the next character in the last of the 80 default columns.
    const QByteArray full(79, 'x');
    // Marks arriving for the character in the last column, which is waiting on a pending wrap.
    QTest::newRow("combining mark after the last column") << full + "e\xcc\x81\xcc\xa3y";
    QTest::newRow("marks then a sequence at the end of a line") << full + "e\xcc\x81" + esc("[1m") + "\xcc\x88z" + esc("[2b");
    QTest::newRow("wide character ending a wrapped line") << full.chopped(1) + "\xe6\xbc\xa2y";
    QTest::newRow("wide character that does not fit") << full + "\xe6\xbc\xa2";
    QTest::newRow("invalid byte between characters") << QByteArray("a\xff" "b\xe6\x97" "c\xf0\x9f\x98");
    // The line drawing set with non-ASCII and ASCII letters mixed, then back to ASCII.
    QTest::newRow("ascii after a high byte in line drawing") << esc("(0") + "\xc3\xa9qx\xe2\x94\x82lqk" + esc("(B") + "q";
    QTest::newRow("repeat after a split character") << "\xe6\xbc\xa2" + esc("[3b") + "e\xcc\x81" + esc("[2b");
    // C0 controls inside CSI parameters must be handled the same wherever the writes are cut.
    QTest::newRow("sequences with controls inside") << "a" + esc("[3\n;5H") + "b" + esc("[1\r2Cc") + esc("[2\x18J") + "d";
}

// The emulator promises that a program's output gives the same screen however the pseudo-terminal
// cuts it: compared here with every single cut and with one byte per write.
void TestTerminalEmulator::screenDoesNotDependOnChunking()
{
    QFETCH(QByteArray, bytes);
    TerminalEmulator whole(100);
    whole.write(bytes);
    const QString expected = screenDump(whole);
    // Every cut from after the first byte to before the last, each written as two pieces.
    for (qsizetype cut = 1; cut < bytes.size(); ++cut) {
        TerminalEmulator split(100);
        split.write(bytes.left(cut));
        split.write(bytes.mid(cut));
        if (screenDump(split) != expected)
            QFAIL(qPrintable(QStringLiteral("differs when cut after byte %1").arg(cut)));
    }
    TerminalEmulator bytewise(100);
    // Finally one byte per write.
    writeInPieces(bytewise, bytes, 1);
    QCOMPARE(screenDump(bytewise), expected);
}

void TestTerminalEmulator::directTextPlacementMatchesEngine_data()
{
    QTest::addColumn<QByteArray>("bytes");
    const QByteArray words = "the quick brown fox jumps over the lazy dog";
    // G0 set to line drawing, then back to ASCII.
    QTest::newRow("line drawing set keeps its glyphs") << esc("(0") + "lqqqqqqqk\r\n" + esc("(B") + "lqqqqqqqk";
    // G1 set to line drawing, entered with SO and left with SI.
    QTest::newRow("shift out to line drawing and back") << esc(")0") + "\x0eqqqqqq\x0fqqqqqq";
    // G2 set to line drawing and locked in with ESC n.
    QTest::newRow("locking shift to the third set") << esc("*0") + esc("n") + "qqqqqq" + esc("(B") + "qqqqq";
    // ESC N shifts to G2 for a single character only.
    QTest::newRow("single shift decodes one character") << esc("*0") + esc("N") + "qqqqqq";
    QTest::newRow("reset returns to ascii") << esc("(0") + esc("c") + "qqqqqq";
    QTest::newRow("soft reset keeps line drawing") << esc("(0") + esc("[!p") + "qqqqqq";
    // An unknown set must be treated as not ASCII.
    QTest::newRow("unknown set counts as not ascii") << esc("(Z") + "qqqqqq";
    QTest::newRow("insert mode shifts the line") << words + "\r" + esc("[4h") + "INSERTED" + esc("[4l") + "over";
    QTest::newRow("insert mode among other modes") << words + "\r" + esc("[20;4h") + "INSERTED";
    QTest::newRow("soft reset keeps insert mode") << words + "\r" + esc("[4h") + esc("[!p") + "INSERTED";
    // CSI 4 $ l is a different sequence, so insert mode stays on.
    QTest::newRow("intermediate makes another sequence") << words + "\r" + esc("[4h") + esc("[4$l") + "INSERTED";
    // Mode 69 and CSI 3;12 s set left and right margins, so the text wraps within columns 3 to 12.
    QTest::newRow("left and right margins wrap inside them")
        << esc("[?69h") + esc("[3;12s") + esc("[1;3H") + words;
    QTest::newRow("text over wide characters") << QByteArray("\xe6\x97\xa5\xe6\x97\xa5\xe6\x97\xa5\xe6\x97\xa5") + esc("[2G") + "abcdef";
    QTest::newRow("text over combining marks") << QByteArray("e\xcc\x81" "e\xcc\x81" "e\xcc\x81" "e\xcc\x81" "\rabcdef");
    QTest::newRow("marks after a run") << QByteArray("abcdef\xcc\x81\xcc\xa3 ghijkl");
    QTest::newRow("repeat after a run") << "abcdef" + esc("[5b") + "ghij";
    QTest::newRow("run across rows") << words + words + words + words;
    QTest::newRow("run without autowrap") << esc("[?7l") + words + words + words + "\r\nnext";
    // 80 x's leave a pending wrap that the next run must honour.
    QTest::newRow("run after a pending wrap") << QByteArray(80, 'x') + "abcdefgh";
    QTest::newRow("wide glyph ending the row holds a wrap") << QByteArray(78, 'x') + "\xe6\x97\xa5" + "abcdefgh";
    // Scrolling down must not lose the pending wrap left by the wide character.
    QTest::newRow("scrolling keeps a pending wrap") << QByteArray(78, 'x') + "\xe6\x97\xa5" + esc("[T") + "abcdefgh";
    // Restoring the cursor once origin mode is on, with the region starting at row 3, must keep it
    // inside the region.
    QTest::newRow("origin mode clamps the cursor move") << esc("[3r") + esc("[?6h") + esc("8") + "yyyyyyyy";
    QTest::newRow("wrapped row written again from its start") << words + words + esc("[2;1H") + "abcdefgh";
    QTest::newRow("double-width line") << esc("#6") + words + words;
    QTest::newRow("pen colours and attributes") << esc("[31;44;1;4m") + words + esc("[m") + words;
    QTest::newRow("scrolling region at the bottom")
        << esc("[3;5r") + esc("[5;1H") + words + "\r\n" + words + "\r\n" + words;
    QTest::newRow("cursor moves between runs") << words + esc("[3D") + "XYZW" + esc("[10C") + "abcd" + esc("[H") + "efgh";
    // A DECRQSS request for SGR, whose answer reports the pen the engine holds.
    const QByteArray statusOfPen = esc("P$qm") + esc("\\");
    QTest::newRow("pen changes between short runs")
        << esc("[38;5;100m") + "ab" + esc("[1m") + "cdefg" + esc("[0m") + " hijk " + esc("[31m") + "l" + esc("[m") + "mnop";
    // ESC 7 saves the pen with the cursor, so ESC 8 brings back red bold.
    QTest::newRow("saved cursor keeps the pen it had")
        << esc("[31;1m") + words + esc("7") + esc("[0;44m") + "abcdef" + esc("8") + "ghijkl";
    QTest::newRow("saved cursor by CSI s keeps the pen") << esc("[32m") + "abcd" + esc("[s") + esc("[m") + "efgh" + esc("[u") + "ijkl";
    QTest::newRow("alternate screen keeps the pen of the saved cursor")
        << esc("[35;7m") + "abcd" + esc("[?1049h") + esc("[m") + "efgh" + esc("[?1049l") + "ijkl";
    // Each erase or insert fills with the background set just before it.
    QTest::newRow("erasing fills with the pen's background")
        << words + esc("[41m") + esc("[1;5H") + esc("[K") + esc("[42m") + esc("[2;3H") + esc("[1J") + esc("[43m")
               + esc("[3;2H") + esc("[4X") + esc("[44m") + esc("[L") + esc("[45m") + esc("[2P") + esc("[46m") + esc("[2@")
               + "abcd";
    QTest::newRow("whole-screen erase with a background") << words + esc("[48;2;1;2;3m") + esc("[2J") + "abcd";
    QTest::newRow("scrolling fills with the pen's background")
        << esc("[46m") + "ab\r\n\r\n\r\n\r\n\r\n\r\n\r\ncd" + esc("[47m") + esc("[2S") + esc("[40m") + esc("[T")
               + esc("[2;4r") + esc("[4;1H") + esc("[41m") + "\n\n" + esc("[42m") + esc("M") + esc("M") + esc("M") + "efgh";
    QTest::newRow("reverse and its end") << esc("[7m") + "abcdef" + esc("[27m") + "ghijk" + esc("[7;27;7m") + "lmnop";
    QTest::newRow("256 colours for both") << esc("[38;5;200;48;5;17m") + words + esc("[38;5;3;48;5;12m") + words;
    QTest::newRow("truecolour for both") << esc("[38;2;10;20;30;48;2;200;100;0m") + words + esc("[39;49m") + words;
    QTest::newRow("bright colours and intensity off") << esc("[1;91;103m") + "abcd" + esc("[22;97;100m") + "efgh" + esc("[39m") + "ijkl";
    QTest::newRow("every attribute on and off")
        << esc("[1;3;4;5;7;9m") + "abcd" + esc("[21m") + "efgh" + esc("[22;23;24;25;27;29m") + "ijkl";
    // Every reset form, including empty parameters, which count as 0.
    QTest::newRow("reset forms: empty, zero, empty parameters")
        << esc("[1;31m") + "abcd" + esc("[m") + "efgh" + esc("[1;31m") + esc("[0m") + "ijkl" + esc("[1;31m") + esc("[;m")
               + "mnop" + esc("[1;31m") + esc("[;4m") + "qrst" + esc("[1;31m") + esc("[4;;32m") + "uvwx";
    QTest::newRow("sub-parameters with colons")
        << esc("[38:5:100m") + "abcd" + esc("[4:3m") + "efgh" + esc("[38:2::10:20:30m") + "ijkl" + esc("[4:0;1m") + "mnop"
               + esc("[31m") + "qrst" + statusOfPen;
    // Eighteen parameters, more than the sixteen the engine takes.
    QTest::newRow("more than 16 parameters")
        << esc("[1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;31;44m") + "abcd" + esc("[0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;4;7m") + "efgh";
    QTest::newRow("incomplete and unknown colour forms")
        << esc("[31m") + esc("[38;5m") + "abcd" + esc("[32m") + esc("[38;2;1;2m") + "efgh" + esc("[48;5;300m") + "ijkl"
               + esc("[38;7;1m") + "mnop" + esc("[38;2;1;2;999m") + "qrst" + esc("[38m") + "uvwx" + statusOfPen;
    QTest::newRow("status request reads the pen") << esc("[1;4;38;5;99;48;5;3m") + "abcd" + statusOfPen + esc("[m") + statusOfPen;
    QTest::newRow("font selection stays the engine's") << esc("[11m") + "abcd" + esc("[1m") + "efgh" + statusOfPen + esc("[m") + statusOfPen;
    QTest::newRow("reset forgets the pen") << esc("[31;1m") + "abcd" + esc("c") + "efgh" + statusOfPen;
    QTest::newRow("faint and concealed beside colours")
        << esc("[2;31m") + "abcd" + esc("[8;44m") + "efgh" + esc("[28;22m") + "ijkl" + esc("[0m") + "mnop";
    // Sixty columns in, ESC # 6 halves the row's width, so the cursor must be clamped into it.
    QTest::newRow("pen change clamps the cursor into a double-width line") << QByteArray(60, 'x') + esc("#6") + esc("[31m") + "ab";
    QTest::newRow("pen change clamps the cursor into the margins in origin mode")
        << esc("[6;10H") + esc("7") + esc("[2;4r") + esc("[?6h") + esc("8") + esc("[32m") + "efgh";
    QTest::newRow("unfinished colours read nothing an earlier sequence left")
        << esc("[;5m") + esc("[m") + esc("[38m") + "abcd" + esc("[0;0;5;100m") + esc("[0m") + esc("[33;48;5m") + "efgh"
               + esc("[1;5;7m") + esc("[;m") + esc("[38;5m") + "ijkl" + statusOfPen;
    QTest::newRow("repeat draws with the pen") << esc("[33m") + "abcd" + esc("[34m") + esc("[3b") + "efgh";
    QTest::newRow("text ending on a pen change keeps the pen it was written with")
        << esc("[32m") + "abcdef" + esc("[1;31m") + "\r\nxyzw";
    // A combining mark written after a pen change still belongs to the character before it.
    QTest::newRow("mark after a pen change joins the character before it")
        << "abcdef" + esc("[31m") + "\xcc\x81" + "ghij" + esc("[32m") + "\xcc\xa3\xcc\x81";
    QTest::newRow("single characters between pen changes")
        << "abcd" + esc("[31m") + "e" + esc("[32m") + "f" + esc("[33m") + "g" + esc("[m") + "h\r\n" + esc("[34m") + "ij";
    QTest::newRow("wide characters between pen changes")
        << QByteArray("\xe6\x97\xa5\xe6\x9c\xac") + esc("[31m") + "\xe8\xaa\x9e" + esc("[m") + "x\xe4\xb8\xad" + esc("[1m")
               + "\r\n\xf0\x9f\x98\x80" + esc("[32m") + "y";
    // Thirty words, each followed by a different colour, run past one 80-column row.
    QTest::newRow("coloured words past the end of the row wrap")
        << [] {
               QByteArray b;
               for (int i = 0; i < 30; ++i)
                   b += "word" + esc(QByteArray("[38;5;" + QByteArray::number(i) + "m").constData()) + " ";
               return b + esc("[m");
           }();
    QTest::newRow("coloured words then cursor moves and controls")
        << "abcd" + esc("[31m") + "efgh" + esc("[m") + "\bX" + esc("[1m") + "ijkl" + esc("[32m") + esc("[2D") + "Y"
               + esc("[33m") + "mnop" + esc("[m") + esc("7") + "\r\n" + esc("8") + "Z";
    // Sixty pen changes, then a saved cursor, a reset and a restore.
    QTest::newRow("many pen changes without a reset")
        << [&statusOfPen] {
               QByteArray b;
               for (int i = 0; i < 60; ++i)
                   b += esc(QByteArray("[38;5;" + QByteArray::number(i) + ";1m").constData()) + "ab";
               return b + esc("7") + esc("[m") + "cd" + esc("8") + "efgh" + statusOfPen;
           }();
}

// Runs of plain text skip the engine's per-character path: the screen must be the one the engine
// would have made, whatever modes are in effect and wherever the writes are cut.
void TestTerminalEmulator::directTextPlacementMatchesEngine()
{
    QFETCH(QByteArray, bytes);
    // Builds a fresh 80x6 terminal on each call, with the direct text path on or off, writes the
    // bytes as two pieces split at cut and collects any answers the terminal sends.
    const auto dumpOf = [](const QByteArray &bytes, bool direct, qsizetype cut) {
        TerminalEmulator t(100);
        t.setDirectTextPlacement(direct);
        t.resize(80, 6);
        QByteArray answers;
        QObject::connect(&t, &TerminalEmulator::output, [&answers](const QByteArray &a) { answers += a; });
        t.write(bytes.left(cut));
        t.write(bytes.mid(cut));
        // What the engine itself keeps of the pen shows in its answer; the next character shows ours.
        t.write(esc("P$qm") + esc("\\") + "#");
        // Answers are percent-encoded so their control bytes print legibly in a failure message.
        return screenDump(t) + QString::fromLatin1(answers.toPercentEncoding());
    };
    // The reference is the engine's own path with the bytes in one write.
    const QString expected = dumpOf(bytes, false, bytes.size());
    // Cuts run from 0 to the full size, so an empty first or second write is covered too.
    for (qsizetype cut = 0; cut <= bytes.size(); ++cut) {
        if (dumpOf(bytes, true, cut) != expected)
            QFAIL(qPrintable(QStringLiteral("differs from the engine's screen when cut after byte %1:\n%2\n%3")
                                 .arg(cut).arg(dumpOf(bytes, true, cut), expected)));
    }
}

void TestTerminalEmulator::emojiSequencesJoinCells_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("cells");     // "<" for the right half of a wide character
    QTest::addColumn<QStringList>("sequences"); // "column+cells text"
    // The skin-tone modifier keeps its own two cells after its base, and the pair forms one
    // sequence from column 0 over four cells.
    QTest::newRow("skin-tone modifier joins its base")
        << u"👍🏽x"_qs << QStringList({u"👍"_qs, "<", u"🏽"_qs, "<", "x"}) << QStringList({u"0+4 👍🏽"_qs});
    // The joiner stays with the cell before it, so each emoji keeps its own cells while the two
    // join into one sequence.
    QTest::newRow("zero-width joiner joins two emoji")
        << u"👩‍💻"_qs << QStringList({u"👩‍"_qs, "<", u"💻"_qs, "<"}) << QStringList({u"0+4 👩‍💻"_qs});
    QTest::newRow("modifier then joiner")
        << u"👩🏽‍💻"_qs << QStringList({u"👩"_qs, "<", u"🏽‍"_qs, "<", u"💻"_qs, "<"}) << QStringList({u"0+6 👩🏽‍💻"_qs});
    QTest::newRow("family over three joiners")
        << u"a👨‍👩‍👧‍👦"_qs << QStringList({"a", u"👨‍"_qs, "<", u"👩‍"_qs, "<", u"👧‍"_qs, "<", u"👦"_qs, "<"})
        << QStringList({u"1+8 👨‍👩‍👧‍👦"_qs});
    // The heart is one cell wide here, with its variation selector and joiner in the same cell, so
    // the sequence spans three cells.
    QTest::newRow("joiner after a narrow pictograph")
        << u"❤️‍🔥"_qs << QStringList({u"❤️‍"_qs, u"🔥"_qs, "<"}) << QStringList({u"0+3 ❤️‍🔥"_qs});
    // Regional indicators take a cell each, and two of them make a flag over two cells.
    QTest::newRow("flag is a pair of regional indicators")
        << u"🇫🇷"_qs << QStringList({u"🇫"_qs, u"🇷"_qs}) << QStringList({u"0+2 🇫🇷"_qs});
    // Indicators pair from the left, so a third one stays alone.
    QTest::newRow("indicators pair from the left")
        << u"🇫🇷🇩"_qs << QStringList({u"🇫"_qs, u"🇷"_qs, u"🇩"_qs}) << QStringList({u"0+2 🇫🇷"_qs});
    QTest::newRow("two flags side by side")
        << u"🇫🇷🇩🇪"_qs << QStringList({u"🇫"_qs, u"🇷"_qs, u"🇩"_qs, u"🇪"_qs})
        << QStringList({u"0+2 🇫🇷"_qs, u"2+2 🇩🇪"_qs});
    // A modifier or a joiner next to a letter joins nothing.
    QTest::newRow("modifier after a letter stays apart")
        << u"a🏽"_qs << QStringList({"a", u"🏽"_qs, "<"}) << QStringList();
    QTest::newRow("joiner before a letter stays apart")
        << u"👩‍x"_qs << QStringList({u"👩‍"_qs, "<", "x"}) << QStringList();
    // Only the first modifier joins; a second one stays apart.
    QTest::newRow("second modifier stays apart")
        << u"👍🏽🏽"_qs << QStringList({u"👍"_qs, "<", u"🏽"_qs, "<", u"🏽"_qs, "<"}) << QStringList({u"0+4 👍🏽"_qs});
    QTest::newRow("lone emoji is no sequence") << u"👍 x"_qs << QStringList({u"👍"_qs, "<", " ", "x"}) << QStringList();
}

// The engine keeps each part of an emoji sequence in cells of its own, with the widths programs
// count; the sequence found there is what the view draws as one glyph over two cells.
void TestTerminalEmulator::emojiSequencesJoinCells()
{
    QFETCH(QString, text);
    QFETCH(QStringList, cells);
    QFETCH(QStringList, sequences);
    TerminalEmulator t(100);
    t.resize(20, 3);
    t.write(text.toUtf8());
    std::vector<TerminalCell> row;
    t.lineCells(0, row);
    QStringList actualCells;
    // Compares only as many cells as the row expects; the cursor must stand just after them.
    for (int c = 0; c < int(cells.size()); ++c)
        actualCells << (row[size_t(c)].ch == TerminalCell::kWideContinuation ? QStringLiteral("<") : t.cellText(0, c));
    QCOMPARE(actualCells, cells);
    QCOMPARE(t.cursor().x(), int(cells.size()));
    QStringList actualSequences;
    for (int c = 0; c < int(row.size()); ++c) {
        // A sequence must start on a cell that mayStartEmojiSequence accepts.
        if (const auto sequence = terminal::emojiSequenceAt(t, 0, row, c)) {
            QVERIFY(terminal::mayStartEmojiSequence(row[size_t(c)]));
            actualSequences << QStringLiteral("%1+%2 %3").arg(sequence->column).arg(sequence->cellCount).arg(sequence->text);
            // Skips to the sequence's last cell so the loop's increment resumes after it and no
            // cell is reported twice.
            c = sequence->column + sequence->cellCount - 1;
        }
    }
    QCOMPARE(actualSequences, sequences);
}

// Generates main() without a GUI application; the moc include supplies the meta-object code for
// the Q_OBJECT class defined in this file.
QTEST_GUILESS_MAIN(TestTerminalEmulator)
#include "tst_terminal_emulator.moc"
