/*
 * Turns a fuzzing input into a terminal session and compares emulators after playing it.
 * fromFuzzInput reads a four-byte header (starting width and height, then a seed for cuts and
 * resizes) and turns the rest into two step lists over the same output: chunked, with many small
 * writes, and whole, with one write per segment, both resizing at the same byte offsets. play runs
 * a list on an emulator and checks cursor and history bounds after each step. ScreenRecorder
 * collects what the emulator emits, ScreenSnapshot::of captures grid, modes and those records, and
 * firstDifference names the first mismatch, or returns empty.
 */
#include "terminal_session.h"

#include "fuzz_check.h"

#include <QString>

namespace {
constexpr size_t kHeader = 4;

// Always 1..100 columns, never 0: header byte 0 gives 1, byte 255 gives 56.
int columnsFrom(uint32_t value) { return 1 + int(value % 100); }
// Always 1..40 rows: header byte 45 gives 6.
int rowsFrom(uint32_t value) { return 1 + int(value % 40); }

// Mostly small pieces, where cut sequences and characters hide, sometimes large ones.
size_t chunkLength(FuzzRandom &random)
{
    // Half the draws give 1..4 bytes, three in ten 5..64, two in ten 65..4096.
    switch (random.below(10)) {
    case 0: case 1: case 2: case 3: case 4: return 1 + random.below(4);
    case 5: case 6: case 7: return 5 + random.below(60);
    default: return 65 + random.below(4032);
    }
}

std::string cellDescription(const TerminalCell &c)
{
    char text[96];
    std::snprintf(text, sizeof text, "U+%04X fg %08X bg %08X attrs %04X width %d marks %d", unsigned(c.ch),
                  unsigned(c.fg.packed), unsigned(c.bg.packed), unsigned(c.attrs), int(c.width), int(c.combining));
    return text;
}

bool sameCell(const TerminalCell &a, const TerminalCell &b)
{
    return a.ch == b.ch && a.fg == b.fg && a.bg == b.bg && a.attrs == b.attrs && a.width == b.width
           && a.combining == b.combining;
}

std::string lineName(const ScreenSnapshot &s, size_t index)
{
    // Lines hold history before the screen, so with 3 history lines and 5 rows, index 1 is history
    // line -2 and index 4 is screen row 1.
    const int history = int(s.lines.size()) - s.rows;
    const int line = int(index) - history;
    return line < 0 ? "history line " + std::to_string(line) : "screen row " + std::to_string(line);
}
} // namespace

std::optional<TerminalSession> TerminalSession::fromFuzzInput(const uint8_t *data, size_t size)
{
    if (size < kHeader)
        return std::nullopt;
    TerminalSession session;
    session.columns = columnsFrom(data[0]);
    session.rows = rowsFrom(data[1]);
    session.output = std::string_view(reinterpret_cast<const char *>(data + kHeader), size - kHeader);
    // Bytes 2 and 3 make a 16-bit seed, so one header always gives the same cuts and resizes.
    FuzzRandom random(uint64_t(data[2]) | uint64_t(data[3]) << 8);
    size_t segmentStart = 0;
    for (size_t pos = 0; pos < session.output.size();) {
        const size_t end = std::min(session.output.size(), pos + chunkLength(random));
        session.chunked.push_back({pos, end});
        pos = end;
        // About one chunk boundary in 24 becomes a resize, never after the last; whole closes its
        // segment there, so both lists resize at the same offset.
        if (pos < session.output.size() && random.below(24) == 0) {
            // play tells a resize from a write by columns > 0, which columnsFrom guarantees; begin
            // and end stay 0.
            const SessionStep resize{0, 0, columnsFrom(random.next()), rowsFrom(random.next())};
            session.whole.push_back({segmentStart, pos});
            session.whole.push_back(resize);
            session.chunked.push_back(resize);
            segmentStart = pos;
        }
    }
    // Empty output still gives one empty write.
    session.whole.push_back({segmentStart, session.output.size()});
    return session;
}

void TerminalSession::play(TerminalEmulator &terminal, const std::vector<SessionStep> &steps) const
{
    // Both lists start from the header size, so they replay from the same state.
    terminal.resize(columns, rows);
    for (const SessionStep &step : steps) {
        if (step.columns > 0)
            terminal.resize(step.columns, step.rows);
        else
            terminal.write(QByteArrayView(output.data() + step.begin, qsizetype(step.end - step.begin)));
        // Checked after each step, so a bound broken and then restored still aborts.
        checkTerminalShape(terminal);
    }
}

ScreenRecorder::ScreenRecorder(TerminalEmulator &terminal)
{
    // Answers accumulate in order, the title keeps only its last value; the recorder must exist
    // before play, or early signals are lost.
    QObject::connect(&terminal, &TerminalEmulator::output, [this](const QByteArray &bytes) { answers += bytes.toStdString(); });
    QObject::connect(&terminal, &TerminalEmulator::titleChanged, [this](const QString &t) { title = t.toStdString(); });
    QObject::connect(&terminal, &TerminalEmulator::privateOsc, [this](const QString &code, const QStringList &args) {
        privateOscs.push_back((code + u'|' + args.join(u'|')).toStdString());
    });
}

ScreenSnapshot ScreenSnapshot::of(const TerminalEmulator &terminal, const ScreenRecorder &recorder)
{
    ScreenSnapshot s;
    s.columns = terminal.columns();
    s.rows = terminal.rows();
    // History comes first, so lines.size() minus rows is the history length lineName relies on.
    for (int line = -terminal.scrollbackCount(); line < terminal.rows(); ++line) {
        ScreenLine l;
        terminal.lineCells(line, l.cells);
        l.text = terminal.lineText(line);
        l.wrapped = terminal.lineWrapped(line);
        s.lines.push_back(std::move(l));
    }
    s.cursorColumn = terminal.cursor().x();
    s.cursorRow = terminal.cursor().y();
    s.cursorVisible = terminal.cursorVisible();
    s.altScreen = terminal.altScreenActive();
    s.mouseTracking = int(terminal.mouseTracking());
    s.mouseSgr = terminal.mouseSgrEncoding();
    s.bracketedPaste = terminal.bracketedPasteEnabled();
    s.focusReporting = terminal.focusReportingEnabled();
    s.answers = recorder.answers;
    s.title = recorder.title;
    s.privateOscs = recorder.privateOscs;
    return s;
}

std::string firstDifference(const ScreenSnapshot &a, const ScreenSnapshot &b)
{
    // Size and history length are compared first, so lines are then compared index by index at
    // equal positions.
    if (a.columns != b.columns || a.rows != b.rows)
        return "size";
    if (a.lines.size() != b.lines.size())
        return "history length " + std::to_string(int(a.lines.size()) - a.rows) + " / "
               + std::to_string(int(b.lines.size()) - b.rows);
    for (size_t i = 0; i < a.lines.size(); ++i) {
        const ScreenLine &x = a.lines[i];
        const ScreenLine &y = b.lines[i];
        // Cells are compared up to the shorter line, so a differing cell is named with its column
        // before a length mismatch.
        for (size_t c = 0; c < x.cells.size() && c < y.cells.size(); ++c)
            if (!sameCell(x.cells[c], y.cells[c]))
                return lineName(a, i) + " column " + std::to_string(c) + ": " + cellDescription(x.cells[c]) + " / "
                       + cellDescription(y.cells[c]);
        if (x.cells.size() != y.cells.size())
            return lineName(a, i) + ": length";
        if (x.text != y.text)
            return lineName(a, i) + ": text " + x.text.toStdString() + " / " + y.text.toStdString();
        if (x.wrapped != y.wrapped)
            return lineName(a, i) + (x.wrapped ? ": wrapped / not wrapped" : ": not wrapped / wrapped");
    }
    if (a.cursorColumn != b.cursorColumn || a.cursorRow != b.cursorRow)
        return "cursor " + std::to_string(a.cursorColumn) + "," + std::to_string(a.cursorRow) + " / "
               + std::to_string(b.cursorColumn) + "," + std::to_string(b.cursorRow);
    if (a.cursorVisible != b.cursorVisible || a.altScreen != b.altScreen || a.mouseTracking != b.mouseTracking
        || a.mouseSgr != b.mouseSgr || a.bracketedPaste != b.bracketedPaste || a.focusReporting != b.focusReporting)
        return "modes";
    if (a.answers != b.answers)
        return "answers to the program";
    if (a.title != b.title)
        return "title";
    if (a.privateOscs != b.privateOscs)
        return "private OSC sequences";
    return {};
}

void checkTerminalShape(const TerminalEmulator &terminal)
{
    const QPoint cursor = terminal.cursor();
    fuzzCheck(cursor.x() >= 0 && cursor.x() < terminal.columns() && cursor.y() >= 0 && cursor.y() < terminal.rows(),
              "cursor outside the screen");
    // History may reach its limit but never exceed it.
    fuzzCheck(terminal.scrollbackCount() <= terminal.scrollbackLimit(), "history past its limit");
}
