#include "terminal/core/terminal_emulator.h"

#include "terminal/core/byte_scan.h"
#include "terminal/core/control_string_filter.h"
#include "terminal/core/engine_marks.h"
#include "terminal/core/engine_text_modes.h"
#include "terminal/core/key_encoding.h"
#include "terminal/core/plain_sgr.h"
#include "terminal/core/screen_grid.h"
#include "terminal/core/scrollback.h"
#include "terminal/core/utf8.h"

#include <QElapsedTimer>
#include <QPointer>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vterm.h>

namespace {
constexpr int kMaxColumns = 4096;
constexpr int kMaxRows = 2048;
constexpr qint64 kBellIntervalMs = 200;
// The status requests (DECRQSS) libvterm 0.1.4 answers; any other one would reach a printf with
// a mismatched format there, so it is refused here, as xterm refuses what it does not know.
constexpr std::string_view kAnsweredStatusRequests[] = {"$qm", "$qr", "$qs", "$q q", "$q\"q"};
constexpr std::string_view kRefusedStatusRequest = "\x1bP0$r\x1b\\";

int clampInt(int v, int lo, int hi) { return std::max(lo, std::min(v, hi)); }

TerminalColor colorOf(const VTermColor &c, bool foreground)
{
    if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c))
        return TerminalColor::defaultColor();
    if (VTERM_COLOR_IS_INDEXED(&c))
        return TerminalColor::indexed(c.indexed.idx);
    return TerminalColor::rgb(c.rgb.red, c.rgb.green, c.rgb.blue);
}

void setFlag(uint16_t &attrs, uint16_t flag, bool on)
{
    attrs = on ? uint16_t(attrs | flag) : uint16_t(attrs & ~flag);
}

QString textOfCell(char32_t ch, const std::u32string *marks)
{
    if (ch == 0 || ch == TerminalCell::kWideContinuation)
        return {};
    std::u32string all(1, ch);
    if (marks)
        all += *marks;
    return QString::fromUcs4(all.data(), qsizetype(all.size()));
}
} // namespace

struct TerminalEmulator::Impl final : terminal::ControlStringSink {
    explicit Impl(TerminalEmulator *owner, int scrollbackLimit);
    ~Impl() override;

    // Byte stream after the control-string filter.
    void passThrough(const char *data, size_t length, bool continuesText) override;
    void controlString(terminal::ControlStringKind kind, std::string_view body) override;
    void privateMode(int mode, bool enabled) override;
    void terminalReset() override;
    void faintAndConcealed(bool faint, bool concealed) override;
    void eraseScrollback() override;
    void repeatLastCharacter(int count) override;
    void handleOsc(std::string_view body);
    void feedEngine(const char *data, size_t length);
    bool takePlainSgr(const char *data, size_t start, size_t end);
    void catchEngineUpOnPen();
    size_t placeText(const char *text, size_t length, bool mayPlaceLast);
    void endStretch()
    {
        if (stretch.open)
            tellEngineOfStretch();
    }
    void tellEngineOfStretch();
    void moveEngineCursorRight(int columns);
    size_t attachMarksToLastGlyph(const char *data, size_t length);
    void followEngineCursor();
    void cursorMoved(VTermPos pos, VTermPos oldpos);

    // libvterm state callbacks.
    static int onPutGlyph(VTermGlyphInfo *info, VTermPos pos, void *user);
    static int onMoveCursor(VTermPos pos, VTermPos oldpos, int visible, void *user);
    static int onScrollRect(VTermRect rect, int downward, int rightward, void *user);
    static int onMoveRect(VTermRect dest, VTermRect src, void *user);
    static int onErase(VTermRect rect, int selective, void *user);
    static int onInitPen(void *user);
    static int onSetPenAttr(VTermAttr attr, VTermValue *val, void *user);
    static int onSetTermProp(VTermProp prop, VTermValue *val, void *user);
    static int onBell(void *user);
    static int onResize(int rows, int cols, VTermPos *delta, void *user);
    static int onSetLineInfo(int row, const VTermLineInfo *newinfo, const VTermLineInfo *oldinfo, void *user);
    static void onOutput(const char *s, size_t len, void *user);

    void putGlyph(const VTermGlyphInfo &info, VTermPos pos);
    void putComplexGlyph(const uint32_t *chars, VTermPos pos, int width, TerminalCell *row);
    void putGlyphWithMarks(const VTermGlyphInfo &info, VTermPos pos, int width, TerminalCell *row);
    const uint32_t *withMarksOnlyWeKnow(const VTermGlyphInfo &info, VTermPos pos, uint32_t *joined) const;
    void noteWrap(VTermPos pos, int width);
    void rememberPlace(const VTermGlyphInfo &info, VTermPos pos);
    void scrollUp(int top, int bottom, int count);
    void scrollDown(int top, int bottom, int count);
    void resizeGrids(int rows, int cols, VTermPos &delta);
    void switchScreen(bool alternate);
    bool clampRect(VTermRect &rect) const;
    TerminalCell eraseCell() const;

    void markDirty(int row)
    {
        if (row >= 0 && size_t(row) < dirty.size())
            dirty[size_t(row)] = 1;
        changed = true;
    }
    void markAllDirty()
    {
        std::fill(dirty.begin(), dirty.end(), uint8_t(1));
        changed = true;
    }
    void flushEvents();

    TerminalEmulator *q;
    VTerm *vt = nullptr;
    VTermState *state = nullptr;
    VTermStateCallbacks callbacks;
    terminal::ControlStringFilter filter;
    terminal::EngineTextModes textModes;
    bool directTextPlacement = true;
    terminal::ScreenGrid primary;
    terminal::ScreenGrid alternate;
    terminal::ScreenGrid *screen;
    terminal::Scrollback history;
    TerminalCell pen;
    // The plain SGR sequences applied to `pen` that the engine has not read yet (from the last
    // one that reset the pen on). The engine's own pen matters only to what reads it back (saving
    // the cursor, DECRQSS, a reset): it gets them before any other sequence.
    std::string penSequencesAhead;

    // Text placed straight into one row, across plain SGR sequences, that the engine has not been
    // told of yet: its cursor still stands where the stretch began. At the end of the stretch it
    // moves over the placed cells in one step and draws the last character itself (again, when
    // that was placed too, with the pen it carries), so that its cursor, the glyph marks join and
    // the glyph REP repeats are the same as if it had drawn every character.
    struct Stretch {
        bool open = false;
        int row = 0;
        int engineColumn = 0;
        int column = 0; // past the placed cells
        bool lastPlaced = false; // the engine draws the last placed character again at the end
        uint8_t lastSize = 0;
        uint8_t lastWidth = 1;
        char lastBytes[4] = {};
        TerminalCell lastPen;
    } stretch;

    QPoint cursor;
    bool cursorVisible = true;
    bool altScreen = false;
    int mouseMode = 0;
    bool mouseSgr = false;
    bool bracketedPaste = false;
    bool focusReporting = false;

    // The last glyph the engine put: REP repeats it, marks that open the next run of text join it,
    // and the next glyph tells whether the line wrapped after it.
    struct LastGlyph {
        static constexpr int kMaxChars = 1 + terminal::ScreenGrid::kMaxMarksPerCell;
        std::array<uint32_t, kMaxChars> chars{};
        int count = 0; // code points in `chars`; 0 before anything was printed
        int engineCount = 0; // how many of them the engine knows (marks joined here are not among them)
        int width = 0; // as the engine counts it (0 for a lone zero-width character)
        int row = 0;
        int column = 0;
        int physicalRow = -1;
        bool doubleWidthLine = false; // the row holds half the columns
    } last;
    bool cursorOnLast = false; // the cursor has not left the last glyph since it was put (nor the size changed)
    // The engine may hold a wrap pending: its last glyph reached the end of its row and the cursor
    // has stayed on it (the first half of a wide glyph when that is). Scrolling and erasing leave
    // the pending wrap in place; only moving the cursor (or more text) ends it. When unsure, set.
    bool wrapMayBePending = false;
    VTermPos wrapGlyph{0, 0};
    int lastRowWidth() const { return last.doubleWidthLine ? screen->columns() / 2 : screen->columns(); }

    // The row the last glyph went to: text arrives row after row, and this saves the look-up
    // through the row map on every character. Forgotten whenever rows move.
    int cachedRow = -1;
    TerminalCell *cachedCells = nullptr;
    terminal::RowInfo *cachedInfo = nullptr;
    int cachedPhysicalRow = -1;
    TerminalCell *cachedRowCells(int r)
    {
        if (r != cachedRow) {
            cachedRow = r;
            cachedCells = screen->row(r);
            cachedInfo = &screen->info(r);
            cachedPhysicalRow = screen->physical(r);
        }
        return cachedCells;
    }

    std::vector<uint8_t> dirty;
    int scrolledIntoHistory = 0;
    bool damageAll = false;
    bool changed = false;

    QByteArray pendingOutput;
    std::optional<QString> pendingTitle;
    std::vector<std::pair<QString, QStringList>> pendingOscs;
    bool pendingBell = false;
    QElapsedTimer bellClock;
};

TerminalEmulator::Impl::Impl(TerminalEmulator *owner, int scrollbackLimit)
    : q(owner), filter(*this), primary(80, 24, TerminalCell()), alternate(80, 24, TerminalCell()),
      screen(&primary), history(scrollbackLimit), dirty(24, 1)
{
    vt = vterm_new(24, 80);
    vterm_set_utf8(vt, 1);
    vterm_output_set_callback(vt, &Impl::onOutput, this);
    state = vterm_obtain_state(vt);

    // Field by field: newer libvterm releases add members to this struct.
    std::memset(&callbacks, 0, sizeof callbacks);
    callbacks.putglyph = &Impl::onPutGlyph;
    callbacks.movecursor = &Impl::onMoveCursor;
    callbacks.scrollrect = &Impl::onScrollRect;
    callbacks.moverect = &Impl::onMoveRect;
    callbacks.erase = &Impl::onErase;
    callbacks.initpen = &Impl::onInitPen;
    callbacks.setpenattr = &Impl::onSetPenAttr;
    callbacks.settermprop = &Impl::onSetTermProp;
    callbacks.bell = &Impl::onBell;
    callbacks.resize = &Impl::onResize;
    callbacks.setlineinfo = &Impl::onSetLineInfo;
    vterm_state_set_callbacks(state, &callbacks, this);
    vterm_state_reset(state, 1);
}

TerminalEmulator::Impl::~Impl()
{
    vterm_free(vt);
}

// ---- byte stream -----------------------------------------------------------------------------

void TerminalEmulator::Impl::passThrough(const char *data, size_t length, bool continuesText)
{
    // libvterm joins combining marks to the glyph before them within one run of text, but across
    // two runs only when its cursor sits right after that glyph: not when the glyph ended its row.
    // A run cut by the end of a write would then print its marks as a stray line.
    if (continuesText && cursorOnLast && last.count > 0 && last.column + last.width >= lastRowWidth()) {
        const size_t used = attachMarksToLastGlyph(data, length);
        data += used;
        length -= used;
    }
    if (length > 0)
        feedEngine(data, length);
    followEngineCursor();
}

namespace {
bool isTextByte(unsigned char c) { return c >= 0x20 && c != 0x7f; } // after the filter: UTF-8 or ASCII

// The end of the CSI sequence at `at` (the filter hands them over whole), or 0 if it is not one.
size_t csiEnd(const char *data, size_t at, size_t length)
{
    if (at + 1 >= length || data[at + 1] != '[')
        return 0;
    for (size_t i = at + 2; i < length; ++i) {
        const auto c = static_cast<unsigned char>(data[i]);
        if (c >= 0x40 && c <= 0x7e)
            return i + 1;
        if (c < 0x20 || c > 0x3f)
            return 0;
    }
    return 0;
}

// Past `count` characters from `pos` and the marks that follow them: the engine must see a mark
// in the same write as its base (it joins across writes only when its cursor allows).
size_t pastCharacters(const char *data, size_t pos, size_t end, int count)
{
    for (int i = 0; i < count && pos < end; ++i) {
        size_t size = 0;
        terminal::decodeUtf8(data + pos, size);
        pos += size;
    }
    while (pos < end && static_cast<unsigned char>(data[pos]) >= 0x80) {
        size_t size = 0;
        if (!terminal::engineJoinsToPrevious(terminal::decodeUtf8(data + pos, size)))
            break;
        pos += size;
    }
    return pos;
}

// Shorter runs are cheaper through the engine than a cursor move.
constexpr size_t kShortestPlacedRun = 4;
} // namespace

// Hands the bytes to libvterm, except the inner part of each run of text, which goes straight into
// the grid when the engine would only draw it with the pen, and the plain SGR sequences, which
// only change the pen (see takePlainSgr). Runs of text in one row separated by such sequences
// make one stretch, which the engine learns of at its end (see Stretch). It still draws itself
// the characters at the end of a row and those that wrap, and every character that takes a mark,
// so that wrapping, a pending wrap and joined marks stay its own.
void TerminalEmulator::Impl::feedEngine(const char *data, size_t length)
{
    size_t pending = 0; // start of the bytes the engine has not had yet (none while a stretch is open)
    size_t pos = 0;
    const auto handOver = [&](size_t upTo) {
        if (upTo > pending)
            vterm_input_write(vt, data + pending, upTo - pending);
        pending = upTo;
    };
    while (pos < length) {
        const auto c = static_cast<unsigned char>(data[pos]);
        if (c == 0x1b) {
            const size_t end = csiEnd(data, pos, length);
            if (end != 0 && directTextPlacement && data[end - 1] == 'm') {
                handOver(pos);
                if (takePlainSgr(data, pos, end)) {
                    pending = pos = end;
                    continue;
                }
            }
            endStretch();
            if (!penSequencesAhead.empty()) {
                handOver(pos);
                catchEngineUpOnPen();
            }
            if (end == 0) {
                // Any other sequence comes alone.
                textModes.sequence(data + pos, length - pos);
                break;
            }
            textModes.sequence(data + pos, end - pos);
            pos = end;
            continue;
        }
        if (!isTextByte(c)) {
            endStretch();
            textModes.control(c);
            ++pos;
            continue;
        }
        const size_t end = terminal::skipTextBytes(reinterpret_cast<const unsigned char *>(data), pos + 1, length);
        // The run's last character may be placed when a plain SGR sequence may follow it: more
        // text may then continue the stretch.
        const bool beforeSequence = end < length && data[end] == 0x1b;
        // An open stretch goes on with text of any length.
        bool continuing = stretch.open;
        while (continuing || (end - pos >= kShortestPlacedRun && directTextPlacement && textModes.asciiIsPlain())) {
            handOver(pos);
            pos += placeText(data + pos, end - pos, beforeSequence);
            pending = pos;
            if (pos == end)
                break;
            endStretch();
            pos = pastCharacters(data, pos, end, 2);
            handOver(pos);
            continuing = false;
        }
        textModes.text();
        pos = end;
    }
    endStretch();
    handOver(length);
}

// Applies a plain SGR sequence to the pen, leaving it for the engine to read later; the engine
// has had everything before it but an open stretch.
bool TerminalEmulator::Impl::takePlainSgr(const char *data, size_t start, size_t end)
{
    constexpr size_t kMostHeldBack = 256;
    // The engine ends every control sequence by clamping its cursor into the row (half of it on
    // a double-width line) or, in origin mode, into the margins: only where that cannot move the
    // cursor is an SGR sequence about the pen alone. Within a stretch it cannot (see placeText).
    if (!stretch.open) {
        if (textModes.originMode())
            return false;
        VTermPos at;
        vterm_state_get_cursorpos(state, &at);
        if (unsigned(at.row) >= unsigned(screen->rows()) || unsigned(at.col) >= unsigned(screen->columns()))
            return false;
        if (textModes.doubleWidthLinesSeen()) {
            const VTermLineInfo *line = vterm_state_get_lineinfo(state, at.row);
            if (line && (line->doublewidth || line->doubleheight) && at.col >= screen->columns() / 2)
                return false;
        }
    }
    const terminal::PlainSgr applied = terminal::applyPlainSgr(data + start + 2, end - start - 3, pen);
    if (applied == terminal::PlainSgr::No)
        return false;
    if (applied == terminal::PlainSgr::FromReset)
        penSequencesAhead.clear();
    penSequencesAhead.append(data + start, end - start);
    if (penSequencesAhead.size() > kMostHeldBack)
        catchEngineUpOnPen();
    return true;
}

// The engine reads the held-back sequences, which tell it nothing the pen does not have already.
void TerminalEmulator::Impl::catchEngineUpOnPen()
{
    if (penSequencesAhead.empty())
        return;
    const TerminalCell kept = pen;
    vterm_input_write(vt, penSequencesAhead.data(), penSequencesAhead.size());
    pen = kept;
    penSequencesAhead.clear();
}

// CUF, spelled out by hand: this runs once per run of text, where snprintf would cost more than
// the placing.
void TerminalEmulator::Impl::moveEngineCursorRight(int columns)
{
    char move[16] = "\x1b[";
    char digits[8];
    int count = 0;
    do {
        digits[count++] = char('0' + columns % 10);
        columns /= 10;
    } while (columns > 0 && count < 8);
    size_t length = 2;
    while (count > 0)
        move[length++] = digits[--count];
    move[length++] = 'C';
    vterm_input_write(vt, move, length);
}

// Tells the engine of the open stretch: its cursor moves past the placed cells, or onto the last
// of them when it draws that character again.
void TerminalEmulator::Impl::tellEngineOfStretch()
{
    stretch.open = false;
    if (!stretch.lastPlaced) {
        moveEngineCursorRight(stretch.column - stretch.engineColumn);
        return;
    }
    moveEngineCursorRight(stretch.column - stretch.lastWidth - stretch.engineColumn);
    const TerminalCell kept = pen;
    pen = stretch.lastPen;
    vterm_input_write(vt, stretch.lastBytes, stretch.lastSize);
    pen = kept;
}

// Places the text's characters from the cursor (or the end of the open stretch) on, as long as
// each is a glyph of its own that ends before the last cell of the row and takes no mark, and is
// not the text's last character unless `mayPlaceLast` (and something was placed before it in the
// stretch); the stretch stays open. Returns how many bytes it placed.
size_t TerminalEmulator::Impl::placeText(const char *text, size_t length, bool mayPlaceLast)
{
    terminal::ScreenGrid &g = *screen;
    VTermPos at;
    if (stretch.open) {
        at = VTermPos{stretch.row, stretch.column};
    } else {
        vterm_state_get_cursorpos(state, &at);
        if (unsigned(at.row) >= unsigned(g.rows()) || unsigned(at.col) >= unsigned(g.columns()))
            return 0;
        const VTermLineInfo *line = vterm_state_get_lineinfo(state, at.row);
        if (line && (line->doublewidth || line->doubleheight))
            return 0;
        if (wrapMayBePending)
            return 0;
    }
    TerminalCell *row = cachedRowCells(at.row);
    const int lastColumn = g.columns() - 1;
    const int engineColumn = stretch.open ? stretch.engineColumn : at.col;
    const auto plain = [](const TerminalCell &c) {
        return c.width == 1 && !c.combining && c.ch != TerminalCell::kWideContinuation;
    };
    // The character at `next`, decoded once: what follows a character tells whether it takes a
    // mark, and is then the next one to place. A glyph with a width of its own joins nothing.
    char32_t ahead = 0;
    size_t aheadSize = 0;
    int aheadWidth = 0;
    const auto takesMark = [&](size_t next) {
        aheadSize = 0;
        if (next >= length || static_cast<unsigned char>(text[next]) < 0x80)
            return false;
        ahead = terminal::decodeUtf8(text + next, aheadSize);
        aheadWidth = terminal::engineGlyphWidth(ahead);
        return aheadWidth == 0 && terminal::engineJoinsToPrevious(ahead);
    };
    // The text's last character is the engine's to draw unless the stretch may go on after it.
    const auto mayEndAt = [&](size_t next, int column) {
        return next < length || (mayPlaceLast && column > engineColumn);
    };
    int column = at.col;
    size_t used = 0;
    size_t lastStart = 0;
    char32_t lastChar = 0;
    int lastWidth = 1;
    int firstWidth = 1;
    while (used < length) {
        const auto lead = static_cast<unsigned char>(text[used]);
        if (lead < 0x80) {
            // A stretch of ASCII, bounded once: the row's last cell (and the text's last
            // character, unless it may be placed) are the engine's.
            const size_t textEnd = mayEndAt(length, column + int(length - used) - 1) ? length : length - 1;
            const size_t limit = std::min(textEnd, used + size_t(std::max(0, lastColumn - column)));
            size_t stop = terminal::skipAscii(reinterpret_cast<const unsigned char *>(text), used, limit);
            const bool marked = stop > used && takesMark(stop);
            if (marked)
                --stop;
            for (size_t i = used; i < stop; ++i, ++column) {
                TerminalCell &target = row[column];
                if (plain(target)) {
                    target = pen;
                    target.ch = static_cast<unsigned char>(text[i]);
                } else {
                    const uint32_t chars[2] = {static_cast<unsigned char>(text[i]), 0};
                    putComplexGlyph(chars, VTermPos{at.row, column}, 1, row);
                }
            }
            if (stop > used) {
                lastStart = stop - 1;
                lastChar = static_cast<unsigned char>(text[stop - 1]);
                lastWidth = 1;
            }
            used = stop;
            if (marked || stop >= limit)
                break;
            continue;
        }
        size_t size = aheadSize;
        const char32_t ch = size ? ahead : terminal::decodeUtf8(text + used, size);
        const int width = aheadSize ? aheadWidth : terminal::engineGlyphWidth(ch);
        if (width == 0 || column + width > lastColumn || !mayEndAt(used + size, column) || takesMark(used + size))
            break;
        if (column == at.col)
            firstWidth = width;
        TerminalCell &target = row[column];
        if (plain(target) && (width == 1 || plain(row[column + 1]))) {
            target = pen;
            target.ch = ch;
            if (width == 2) {
                target.width = 2;
                row[column + 1] = pen;
                row[column + 1].ch = TerminalCell::kWideContinuation;
            }
        } else {
            const uint32_t chars[2] = {ch, 0};
            putComplexGlyph(chars, VTermPos{at.row, column}, width, row);
        }
        lastStart = used;
        column += width;
        used += size;
        lastChar = ch;
        lastWidth = width;
    }
    if (column == at.col)
        return 0;
    // As the engine's glyphs would: the first says whether the row above wrapped, the last
    // whether the next glyph wraps this row.
    if (!stretch.open && at.col == 0 && at.row > 0)
        noteWrap(at, firstWidth);
    last.chars[0] = lastChar;
    last.count = last.engineCount = 1;
    last.width = lastWidth;
    last.column = column - lastWidth;
    last.row = at.row;
    last.physicalRow = cachedPhysicalRow;
    last.doubleWidthLine = false;
    cursorOnLast = true;
    if (cachedInfo->extent < column)
        cachedInfo->extent = uint16_t(column);
    markDirty(at.row);

    stretch.open = true;
    stretch.row = at.row;
    stretch.engineColumn = engineColumn;
    stretch.column = column;
    stretch.lastPlaced = used == length;
    if (stretch.lastPlaced) {
        stretch.lastSize = uint8_t(length - lastStart);
        std::memcpy(stretch.lastBytes, text + lastStart, stretch.lastSize);
        stretch.lastWidth = uint8_t(lastWidth);
        stretch.lastPen = pen;
    }
    return used;
}

// libvterm 0.1.4 restores a saved cursor (DECRC, modes 1048 and 1049) as it was, also when the
// screen has shrunk since: after DECRC it then reads and writes past its line table, after the
// modes it brings the cursor back without saying so. The filter hands a restore over at the end
// of a call, so this runs before anything else reaches libvterm.
void TerminalEmulator::Impl::followEngineCursor()
{
    VTermPos pos;
    vterm_state_get_cursorpos(state, &pos);
    if (pos.row >= screen->rows() || pos.col >= screen->columns()) {
        vterm_set_size(vt, screen->rows(), screen->columns()); // the same size: it clamps the cursor
        vterm_state_get_cursorpos(state, &pos);
    }
    if (pos.col != cursor.x() || pos.row != cursor.y())
        cursorMoved(pos, VTermPos{cursor.y(), cursor.x()});
}

// Joins the marks that open `data` to the last glyph, as the engine would have within one run,
// and returns how many bytes they took.
size_t TerminalEmulator::Impl::attachMarksToLastGlyph(const char *data, size_t length)
{
    terminal::ScreenGrid &g = *screen;
    if (last.row >= g.rows() || g.physical(last.row) != last.physicalRow || last.column >= g.columns())
        return 0;
    size_t used = 0;
    while (used < length && static_cast<unsigned char>(data[used]) >= 0x80) { // no mark is ASCII
        size_t size = 0;
        const char32_t c = terminal::decodeUtf8(data + used, size);
        if (!terminal::engineJoinsToPrevious(c))
            break;
        if (last.count < int(last.chars.size()))
            last.chars[size_t(last.count++)] = c;
        used += size;
    }
    if (used > 0 && last.count > 1) {
        g.setMarks(last.row, last.column, last.chars.data() + 1, last.count - 1);
        g.row(last.row)[last.column].combining = 1;
        markDirty(last.row);
    }
    return used;
}

void TerminalEmulator::Impl::repeatLastCharacter(int count)
{
    // As xterm does: the last character (with its marks) printed again, wrapping and scrolling
    // like text; nothing after a zero-width one. More than a screenful would show nothing more.
    if (last.count == 0 || last.width < 1)
        return;
    count = std::min(count, screen->columns() * screen->rows());
    catchEngineUpOnPen();
    std::string glyph;
    for (int i = 0; i < last.count; ++i) {
        char bytes[4];
        glyph.append(bytes, terminal::encodeUtf8(last.chars[size_t(i)], bytes));
    }
    const int perWrite = std::max(1, 4096 / int(glyph.size()));
    std::string run;
    for (int i = 0; i < std::min(count, perWrite); ++i)
        run += glyph;
    for (int done = 0; done < count; done += perWrite) {
        const size_t copies = size_t(std::min(perWrite, count - done));
        vterm_input_write(vt, run.data(), copies * glyph.size());
    }
}

void TerminalEmulator::Impl::controlString(terminal::ControlStringKind kind, std::string_view body)
{
    if (kind == terminal::ControlStringKind::Osc) {
        handleOsc(body);
        return;
    }
    // Of the device-control strings, libvterm answers only status requests (DECRQSS), handed
    // over in one piece so that its parser sees them whole.
    if (kind != terminal::ControlStringKind::Dcs || body.substr(0, 2) != "$q")
        return;
    if (std::find(std::begin(kAnsweredStatusRequests), std::end(kAnsweredStatusRequests), body)
        == std::end(kAnsweredStatusRequests)) {
        pendingOutput.append(kRefusedStatusRequest.data(), qsizetype(kRefusedStatusRequest.size()));
        return;
    }
    catchEngineUpOnPen(); // DECRQSS m reads it
    std::string whole = "\x1bP";
    whole.append(body);
    whole.append("\x1b\\");
    vterm_input_write(vt, whole.data(), whole.size());
}

void TerminalEmulator::Impl::handleOsc(std::string_view body)
{
    const size_t semicolon = body.find(';');
    const std::string_view code = body.substr(0, semicolon);
    const std::string_view rest = semicolon == std::string_view::npos ? std::string_view() : body.substr(semicolon + 1);
    if (code == "0" || code == "2") {
        pendingTitle = QString::fromUtf8(rest.data(), qsizetype(rest.size()));
        return;
    }
    if (code == "1")
        return; // icon name: nothing shows it
    QStringList args;
    if (semicolon != std::string_view::npos)
        args = QString::fromUtf8(rest.data(), qsizetype(rest.size())).split(QLatin1Char(';'));
    pendingOscs.emplace_back(QString::fromUtf8(code.data(), qsizetype(code.size())), std::move(args));
}

void TerminalEmulator::Impl::privateMode(int mode, bool enabled)
{
    switch (mode) {
    case 2004: bracketedPaste = enabled; break;
    case 1004: focusReporting = enabled; break;
    case 1006: mouseSgr = enabled; break;
    default: break;
    }
}

void TerminalEmulator::Impl::faintAndConcealed(bool faint, bool concealed)
{
    setFlag(pen.attrs, CellAttr::Dim, faint);
    setFlag(pen.attrs, CellAttr::Hidden, concealed);
}

void TerminalEmulator::Impl::eraseScrollback()
{
    history.clear();
    damageAll = true;
    markAllDirty();
}

void TerminalEmulator::Impl::terminalReset()
{
    pen.attrs &= uint16_t(~(CellAttr::Dim | CellAttr::Hidden));
    bracketedPaste = false;
    focusReporting = false;
    mouseSgr = false;
    mouseMode = 0;
    if (altScreen)
        switchScreen(false);
}

// ---- libvterm callbacks ----------------------------------------------------------------------

TerminalCell TerminalEmulator::Impl::eraseCell() const
{
    TerminalCell blank;
    blank.fg = pen.fg;
    blank.bg = pen.bg;
    return blank;
}

bool TerminalEmulator::Impl::clampRect(VTermRect &rect) const
{
    rect.start_row = clampInt(rect.start_row, 0, screen->rows());
    rect.end_row = clampInt(rect.end_row, 0, screen->rows());
    rect.start_col = clampInt(rect.start_col, 0, screen->columns());
    rect.end_col = clampInt(rect.end_col, 0, screen->columns());
    return rect.start_row < rect.end_row && rect.start_col < rect.end_col;
}

int TerminalEmulator::Impl::onPutGlyph(VTermGlyphInfo *info, VTermPos pos, void *user)
{
    static_cast<Impl *>(user)->putGlyph(*info, pos);
    return 1;
}

inline void TerminalEmulator::Impl::putGlyph(const VTermGlyphInfo &info, VTermPos pos)
{
    terminal::ScreenGrid &g = *screen;
    const int cols = g.columns();
    if (unsigned(pos.row) >= unsigned(g.rows()) || unsigned(pos.col) >= unsigned(cols))
        return;
    const int width = info.width == 2 && pos.col + 1 < cols ? 2 : 1;
    TerminalCell *row = cachedRowCells(pos.row);
    if (cachedInfo->extent < pos.col + width)
        cachedInfo->extent = uint16_t(pos.col + width);
    uint8_t &rowDirty = dirty[size_t(pos.row)];
    if (!rowDirty) {
        rowDirty = 1;
        changed = true;
    }
    if (info.chars[1]) {
        putGlyphWithMarks(info, pos, width, row);
        return;
    }

    const auto plain = [](const TerminalCell &c) {
        return c.width == 1 && !c.combining && c.ch != TerminalCell::kWideContinuation;
    };
    TerminalCell &target = row[pos.col];
    if (plain(target) && (width == 1 || plain(row[pos.col + 1]))) {
        // The common case: a character without marks over cells that hold no wide character.
        TerminalCell cell = pen;
        cell.ch = info.chars[0];
        if (width == 2) {
            cell.width = 2;
            TerminalCell continuation = pen;
            continuation.ch = TerminalCell::kWideContinuation;
            row[pos.col + 1] = continuation;
        }
        target = cell;
    } else {
        putComplexGlyph(info.chars, pos, width, row);
    }
    if (pos.col == 0 && pos.row > 0)
        noteWrap(pos, info.width);
    last.chars[0] = info.chars[0];
    last.count = last.engineCount = 1;
    rememberPlace(info, pos);
}

// libvterm 0.1 does not say when a line wrapped: a glyph at column 0 of the next row, with no
// cursor movement since the last glyph, means it did when that glyph reached the end of its row
// or the new one no longer fitted after it.
void TerminalEmulator::Impl::noteWrap(VTermPos pos, int width)
{
    terminal::ScreenGrid &g = *screen;
    g.info(pos.row - 1).wrapped = cursorOnLast && last.physicalRow == g.physical(pos.row - 1)
                                  && last.column + last.width + std::max(width, 1) > lastRowWidth();
}

inline void TerminalEmulator::Impl::rememberPlace(const VTermGlyphInfo &info, VTermPos pos)
{
    last.width = info.width;
    last.row = pos.row;
    last.column = pos.col;
    last.physicalRow = cachedPhysicalRow;
    last.doubleWidthLine = info.dwl;
    cursorOnLast = true;
    wrapMayBePending = pos.col + info.width >= lastRowWidth();
    wrapGlyph = pos;
}

void TerminalEmulator::Impl::putGlyphWithMarks(const VTermGlyphInfo &info, VTermPos pos, int width, TerminalCell *row)
{
    // The engine draws a glyph where its cursor is, except when it joins marks to the glyph
    // before it: its cursor is then right after that glyph, and a glyph drawn again says nothing
    // new about wrapping.
    VTermPos now;
    vterm_state_get_cursorpos(state, &now);
    const bool redraw = now.row != pos.row || now.col != pos.col;
    uint32_t joined[LastGlyph::kMaxChars + 1];
    const uint32_t *chars = redraw ? withMarksOnlyWeKnow(info, pos, joined) : info.chars;
    putComplexGlyph(chars, pos, width, row);
    if (pos.col == 0 && pos.row > 0 && !redraw)
        noteWrap(pos, info.width);

    int count = 0;
    while (count < LastGlyph::kMaxChars && chars[count]) {
        last.chars[size_t(count)] = chars[count];
        ++count;
    }
    int engineCount = 0;
    while (engineCount < count && info.chars[engineCount])
        ++engineCount;
    last.count = std::max(count, 1);
    last.engineCount = std::max(engineCount, 1);
    rememberPlace(info, pos);
}

// When the engine joins marks to the last glyph, it starts from the marks it knows: those joined
// here from a later write (attachMarksToLastGlyph) must not be lost.
const uint32_t *TerminalEmulator::Impl::withMarksOnlyWeKnow(const VTermGlyphInfo &info, VTermPos pos, uint32_t *joined) const
{
    if (last.count <= last.engineCount || pos.row != last.row || pos.col != last.column)
        return info.chars;
    for (int i = 0; i < last.engineCount; ++i)
        if (info.chars[i] != last.chars[size_t(i)])
            return info.chars;
    int count = 0;
    for (; count < last.count; ++count)
        joined[count] = last.chars[size_t(count)];
    for (int i = last.engineCount; info.chars[i] && count < LastGlyph::kMaxChars; ++i)
        joined[count++] = info.chars[i];
    joined[count] = 0;
    return joined;
}

void TerminalEmulator::Impl::putComplexGlyph(const uint32_t *chars, VTermPos pos, int width, TerminalCell *row)
{
    terminal::ScreenGrid &g = *screen;
    const int cols = g.columns();
    // Writing over half of a wide character removes the other half.
    if (row[pos.col].ch == TerminalCell::kWideContinuation && pos.col > 0) {
        row[pos.col - 1].ch = 0;
        row[pos.col - 1].width = 1;
    }
    const int end = pos.col + width - 1;
    if (row[end].width == 2 && end + 1 < cols) {
        row[end + 1].ch = 0;
        row[end + 1].width = 1;
    }

    TerminalCell cell = pen;
    cell.ch = chars[0];
    cell.width = uint8_t(width);
    const bool hadMarks = row[pos.col].combining;
    if (chars[0] && chars[1]) {
        int count = 1;
        while (count < terminal::ScreenGrid::kMaxMarksPerCell + 1 && chars[count])
            ++count;
        g.setMarks(pos.row, pos.col, chars + 1, count - 1);
        cell.combining = 1;
    } else if (hadMarks) {
        g.dropMarks(pos.row, pos.col, pos.col + 1);
    }
    row[pos.col] = cell;
    if (width == 2) {
        TerminalCell cont = pen;
        cont.ch = TerminalCell::kWideContinuation;
        if (row[pos.col + 1].combining)
            g.dropMarks(pos.row, pos.col + 1, pos.col + 2);
        row[pos.col + 1] = cont;
    }
}

int TerminalEmulator::Impl::onMoveCursor(VTermPos pos, VTermPos oldpos, int visible, void *user)
{
    auto *d = static_cast<Impl *>(user);
    d->cursorVisible = visible;
    // The engine moved its cursor itself: off a pending wrap, that ends it.
    if (d->wrapMayBePending && (pos.row != d->wrapGlyph.row || pos.col != d->wrapGlyph.col))
        d->wrapMayBePending = false;
    d->cursorMoved(pos, oldpos);
    return 1;
}

void TerminalEmulator::Impl::cursorMoved(VTermPos pos, VTermPos oldpos)
{
    markDirty(oldpos.row);
    markDirty(pos.row);
    cursor = QPoint(pos.col, pos.row);
    if (cursorOnLast) {
        // The engine reports the cursor at the end of each run of text: on the last glyph when it
        // ended its row, right after it otherwise.
        cursorOnLast = pos.row >= 0 && pos.row < screen->rows() && screen->physical(pos.row) == last.physicalRow
                       && (pos.col == last.column || pos.col == last.column + last.width);
    }
}

void TerminalEmulator::Impl::scrollUp(int top, int bottom, int count)
{
    cachedRow = -1;
    terminal::ScreenGrid &g = *screen;
    const int height = bottom - top;
    count = std::min(count, height);
    if (!altScreen && top == 0) {
        for (int i = 0; i < count; ++i)
            history.push(g.row(i), g.columns(), g.info(i));
        scrolledIntoHistory += count;
    }
    if (count < height)
        g.rotate(top, bottom, count);
    const TerminalCell blank = eraseCell();
    for (int r = bottom - count; r < bottom; ++r) {
        if (g.physical(r) == last.physicalRow)
            cursorOnLast = false;
        g.clearRow(r, blank);
    }
    std::fill(dirty.begin() + top, dirty.begin() + bottom, uint8_t(1));
    changed = true;
}

void TerminalEmulator::Impl::scrollDown(int top, int bottom, int count)
{
    cachedRow = -1;
    terminal::ScreenGrid &g = *screen;
    const int height = bottom - top;
    count = std::min(count, height);
    if (count < height)
        g.rotate(top, bottom, -count);
    const TerminalCell blank = eraseCell();
    for (int r = top; r < top + count; ++r) {
        if (g.physical(r) == last.physicalRow)
            cursorOnLast = false;
        g.clearRow(r, blank);
    }
    std::fill(dirty.begin() + top, dirty.begin() + bottom, uint8_t(1));
    changed = true;
}

int TerminalEmulator::Impl::onScrollRect(VTermRect rect, int downward, int rightward, void *user)
{
    auto *d = static_cast<Impl *>(user);
    if (!d->clampRect(rect))
        return 1;
    const bool fullWidth = rect.start_col == 0 && rect.end_col == d->screen->columns();
    if (rightward != 0 || !fullWidth)
        return 0; // libvterm falls back to moverect + erase for partial scrolls
    if (downward > 0)
        d->scrollUp(rect.start_row, rect.end_row, downward);
    else if (downward < 0)
        d->scrollDown(rect.start_row, rect.end_row, -downward);
    return 1;
}

int TerminalEmulator::Impl::onMoveRect(VTermRect dest, VTermRect src, void *user)
{
    auto *d = static_cast<Impl *>(user);
    // Keep both rectangles inside the grid and of the same size.
    const int rows = d->screen->rows();
    const int cols = d->screen->columns();
    int height = std::min(dest.end_row - dest.start_row, src.end_row - src.start_row);
    int width = std::min(dest.end_col - dest.start_col, src.end_col - src.start_col);
    if (dest.start_row < 0 || src.start_row < 0 || dest.start_col < 0 || src.start_col < 0)
        return 1;
    height = std::min({height, rows - dest.start_row, rows - src.start_row});
    width = std::min({width, cols - dest.start_col, cols - src.start_col});
    if (height <= 0 || width <= 0)
        return 1;
    d->screen->moveRect(dest.start_row, dest.start_col, src.start_row, src.start_col, height, width);
    for (int r = dest.start_row; r < dest.start_row + height; ++r)
        d->markDirty(r);
    return 1;
}

int TerminalEmulator::Impl::onErase(VTermRect rect, int selective, void *user)
{
    (void)selective;
    auto *d = static_cast<Impl *>(user);
    if (!d->clampRect(rect))
        return 1;
    const TerminalCell blank = d->eraseCell();
    for (int r = rect.start_row; r < rect.end_row; ++r) {
        d->screen->erase(r, rect.start_col, rect.end_col, blank);
        d->markDirty(r);
    }
    return 1;
}

int TerminalEmulator::Impl::onInitPen(void *user)
{
    static_cast<Impl *>(user)->pen = TerminalCell();
    return 1;
}

int TerminalEmulator::Impl::onSetPenAttr(VTermAttr attr, VTermValue *val, void *user)
{
    TerminalCell &pen = static_cast<Impl *>(user)->pen;
    switch (attr) {
    case VTERM_ATTR_BOLD: setFlag(pen.attrs, CellAttr::Bold, val->boolean); break;
    case VTERM_ATTR_ITALIC: setFlag(pen.attrs, CellAttr::Italic, val->boolean); break;
    case VTERM_ATTR_BLINK: setFlag(pen.attrs, CellAttr::Blink, val->boolean); break;
    case VTERM_ATTR_REVERSE: setFlag(pen.attrs, CellAttr::Inverse, val->boolean); break;
    case VTERM_ATTR_STRIKE: setFlag(pen.attrs, CellAttr::Strike, val->boolean); break;
    case VTERM_ATTR_UNDERLINE:
        setFlag(pen.attrs, CellAttr::Underline | CellAttr::DoubleUnderline | CellAttr::CurlyUnderline, false);
        if (val->number == VTERM_UNDERLINE_SINGLE)
            setFlag(pen.attrs, CellAttr::Underline, true);
        else if (val->number == VTERM_UNDERLINE_DOUBLE)
            setFlag(pen.attrs, CellAttr::DoubleUnderline, true);
        else if (val->number == VTERM_UNDERLINE_CURLY)
            setFlag(pen.attrs, CellAttr::CurlyUnderline, true);
        break;
    case VTERM_ATTR_FOREGROUND: pen.fg = colorOf(val->color, true); break;
    case VTERM_ATTR_BACKGROUND: pen.bg = colorOf(val->color, false); break;
#if VTERM_VERSION_MAJOR > 0 || VTERM_VERSION_MINOR >= 3
    case VTERM_ATTR_CONCEAL: setFlag(pen.attrs, CellAttr::Hidden, val->boolean); break;
#endif
    default: break;
    }
    return 1;
}

int TerminalEmulator::Impl::onSetTermProp(VTermProp prop, VTermValue *val, void *user)
{
    auto *d = static_cast<Impl *>(user);
    switch (prop) {
    case VTERM_PROP_CURSORVISIBLE:
        d->cursorVisible = val->boolean;
        d->markDirty(d->cursor.y());
        break;
    case VTERM_PROP_ALTSCREEN: d->switchScreen(val->boolean); break;
    case VTERM_PROP_MOUSE: d->mouseMode = val->number; break;
    default: break; // titles arrive through our own OSC handling, never through here
    }
    return 1;
}

int TerminalEmulator::Impl::onBell(void *user)
{
    static_cast<Impl *>(user)->pendingBell = true;
    return 1;
}

int TerminalEmulator::Impl::onSetLineInfo(int, const VTermLineInfo *, const VTermLineInfo *, void *)
{
    return 1; // double-width and double-height lines are drawn as ordinary ones
}

int TerminalEmulator::Impl::onResize(int rows, int cols, VTermPos *delta, void *user)
{
    static_cast<Impl *>(user)->resizeGrids(rows, cols, *delta);
    return 1;
}

void TerminalEmulator::Impl::onOutput(const char *s, size_t len, void *user)
{
    static_cast<Impl *>(user)->pendingOutput.append(s, qsizetype(len));
}

void TerminalEmulator::Impl::switchScreen(bool toAlternate)
{
    if (toAlternate == altScreen)
        return;
    altScreen = toAlternate;
    screen = toAlternate ? &alternate : &primary;
    cachedRow = -1;
    if (toAlternate)
        alternate.clearAll(TerminalCell());
    cursorOnLast = false;
    damageAll = true;
    markAllDirty();
}

void TerminalEmulator::Impl::resizeGrids(int rows, int cols, VTermPos &delta)
{
    cachedRow = -1;
    const int oldRows = primary.rows();
    const int cursorRow = clampInt(cursor.y(), 0, oldRows - 1);
    const TerminalCell blank;

    // The active screen keeps its cursor row in view: rows above it go to the history when the
    // screen gets shorter, and come back from it when the screen gets taller.
    int primaryFirst = 0;
    if (rows < oldRows && !altScreen) {
        primaryFirst = std::max(0, cursorRow - rows + 1);
        for (int i = 0; i < primaryFirst; ++i)
            history.push(primary.row(i), primary.columns(), primary.info(i));
        scrolledIntoHistory += primaryFirst;
    } else if (rows > oldRows && !altScreen) {
        primaryFirst = -std::min(rows - oldRows, history.count());
    }
    primary.resize(cols, rows, primaryFirst, blank);
    if (primaryFirst < 0) {
        std::vector<TerminalCell> cells;
        terminal::RowInfo info;
        for (int r = -primaryFirst - 1; r >= 0; --r) {
            if (!history.popNewest(cols, blank, cells, info))
                break;
            std::copy(cells.begin(), cells.end(), primary.row(r));
            primary.info(r) = std::move(info);
            primary.touchRow(r);
            info = terminal::RowInfo();
        }
    }

    const int alternateFirst = altScreen && rows < oldRows ? std::max(0, cursorRow - rows + 1) : 0;
    alternate.resize(cols, rows, alternateFirst, blank);

    delta.row = altScreen ? -alternateFirst : -primaryFirst;
    cursorOnLast = false;
    // libvterm keeps a pending wrap across some resizes, its cursor moving with the rows: until
    // the engine next moves its cursor, assume it does.
    wrapMayBePending = true;
    wrapGlyph = VTermPos{-1, -1};
    dirty.assign(size_t(rows), 1);
    damageAll = true;
    changed = true;
}

void TerminalEmulator::Impl::flushEvents()
{
    // Most writes have nothing to report but damage: no guard is made for them.
    if (pendingOutput.isEmpty() && !pendingTitle && pendingOscs.empty() && !pendingBell) {
        if (changed) {
            changed = false;
            emit q->damaged();
        }
        return;
    }
    QPointer<TerminalEmulator> alive(q);
    if (!pendingOutput.isEmpty()) {
        QByteArray bytes;
        bytes.swap(pendingOutput);
        emit q->output(bytes);
        if (!alive)
            return;
    }
    if (pendingTitle) {
        const QString title = *pendingTitle;
        pendingTitle.reset();
        emit q->titleChanged(title);
        if (!alive)
            return;
    }
    if (!pendingOscs.empty()) {
        std::vector<std::pair<QString, QStringList>> oscs;
        oscs.swap(pendingOscs);
        for (const auto &[code, args] : oscs) {
            emit q->privateOsc(code, args);
            if (!alive)
                return;
        }
    }
    if (pendingBell) {
        pendingBell = false;
        // A flood of bells rings once per interval.
        if (!bellClock.isValid() || bellClock.elapsed() >= kBellIntervalMs) {
            bellClock.start();
            emit q->bell();
            if (!alive)
                return;
        }
    }
    if (changed) {
        changed = false;
        emit q->damaged();
    }
}

// ---- public interface ------------------------------------------------------------------------

TerminalEmulator::TerminalEmulator(int scrollbackLimit, QObject *parent)
    : QObject(parent), d(std::make_unique<Impl>(this, scrollbackLimit))
{
    d->changed = false;
}

TerminalEmulator::~TerminalEmulator() = default;

void TerminalEmulator::write(QByteArrayView bytes)
{
    if (!bytes.isEmpty())
        d->filter.feed(bytes.data(), size_t(bytes.size()));
    d->flushEvents();
}

void TerminalEmulator::setDirectTextPlacement(bool enabled)
{
    d->catchEngineUpOnPen();
    d->directTextPlacement = enabled;
}

int TerminalEmulator::columns() const { return d->screen->columns(); }
int TerminalEmulator::rows() const { return d->screen->rows(); }

void TerminalEmulator::resize(int columns, int rows)
{
    // Two columns at least: a double-width line holds half the columns, and libvterm 0.1.4 puts
    // the cursor of an empty one at column -1.
    columns = clampInt(columns, 2, kMaxColumns);
    rows = clampInt(rows, 1, kMaxRows);
    if (columns == this->columns() && rows == this->rows())
        return;
    const bool rowsChanged = rows != this->rows();
    d->catchEngineUpOnPen();
    vterm_set_size(d->vt, rows, columns);
    if (rowsChanged) {
        // libvterm 0.1 keeps a scroll region that no longer fits the screen and then writes past
        // its line table; xterm resets the region on resize, and so do we. The filter guarantees
        // that the parser rests in its ground state between writes.
        VTermPos pos;
        vterm_state_get_cursorpos(d->state, &pos);
        char reset[48];
        const int n = std::snprintf(reset, sizeof reset, "\x1b[r\x1b[%d;%dH", pos.row + 1, pos.col + 1);
        vterm_input_write(d->vt, reset, size_t(n));
    }
    QPointer<TerminalEmulator> alive(this);
    emit sizeChanged(columns, rows);
    if (alive)
        d->flushEvents();
}

int TerminalEmulator::scrollbackCount() const { return d->history.count(); }
int TerminalEmulator::scrollbackLimit() const { return d->history.limit(); }
size_t TerminalEmulator::scrollbackBytes() const { return d->history.memoryUsage(); }

void TerminalEmulator::lineCells(int line, std::vector<TerminalCell> &out) const
{
    const int cols = columns();
    if (line >= 0 && line < rows()) {
        const TerminalCell *row = d->screen->row(line);
        out.assign(row, row + cols);
    } else if (line < 0 && -line <= d->history.count()) {
        d->history.read(d->history.count() + line, cols, TerminalCell(), out);
    } else {
        out.assign(size_t(cols), TerminalCell());
    }
}

QString TerminalEmulator::cellText(int line, int column) const
{
    if (column < 0 || column >= columns())
        return {};
    if (line >= 0 && line < rows()) {
        const TerminalCell &cell = d->screen->row(line)[column];
        return textOfCell(cell.ch, cell.combining ? d->screen->marksAt(line, column) : nullptr);
    }
    if (line < 0 && -line <= d->history.count()) {
        const std::u32string text = d->history.cellText(d->history.count() + line, column);
        return QString::fromUcs4(text.data(), qsizetype(text.size()));
    }
    return {};
}

QString TerminalEmulator::lineText(int line) const
{
    std::vector<TerminalCell> cells;
    // A history line is decoded once, with its marks, rather than once per marked cell.
    terminal::RowInfo historyInfo;
    const bool history = line < 0 && -line <= d->history.count();
    if (history)
        d->history.read(d->history.count() + line, columns(), TerminalCell(), cells, historyInfo);
    else
        lineCells(line, cells);
    const auto marksAt = [&](int column) -> const std::u32string * {
        if (!history)
            return d->screen->marksAt(line, column);
        for (const terminal::CombiningMarks &m : historyInfo.marks)
            if (m.column == column)
                return &m.marks;
        return nullptr;
    };
    QString text;
    text.reserve(qsizetype(cells.size()));
    for (size_t c = 0; c < cells.size(); ++c) {
        const TerminalCell &cell = cells[c];
        if (cell.ch == TerminalCell::kWideContinuation)
            continue;
        if (cell.ch == 0)
            text += QLatin1Char(' ');
        else if (cell.combining)
            text += textOfCell(cell.ch, marksAt(int(c)));
        else
            text += QString::fromUcs4(&cell.ch, 1);
    }
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1) == QLatin1Char(' '))
        --end;
    text.truncate(end);
    return text;
}

bool TerminalEmulator::lineWrapped(int line) const
{
    if (line >= 0 && line < rows())
        return d->screen->info(line).wrapped;
    if (line < 0 && -line <= d->history.count())
        return d->history.wrapped(d->history.count() + line);
    return false;
}

QPoint TerminalEmulator::cursor() const { return d->cursor; }
bool TerminalEmulator::cursorVisible() const { return d->cursorVisible; }
bool TerminalEmulator::altScreenActive() const { return d->altScreen; }
bool TerminalEmulator::mouseReportingEnabled() const { return d->mouseMode != 0; }
bool TerminalEmulator::mouseSgrEncoding() const { return d->mouseSgr; }

TerminalEmulator::MouseTracking TerminalEmulator::mouseTracking() const
{
    switch (d->mouseMode) {
    case VTERM_PROP_MOUSE_CLICK: return MouseTracking::Clicks;
    case VTERM_PROP_MOUSE_DRAG: return MouseTracking::Drags;
    case VTERM_PROP_MOUSE_MOVE: return MouseTracking::Motion;
    default: return MouseTracking::Off;
    }
}
bool TerminalEmulator::bracketedPasteEnabled() const { return d->bracketedPaste; }
bool TerminalEmulator::focusReportingEnabled() const { return d->focusReporting; }

void TerminalEmulator::sendText(const QString &text)
{
    if (text.isEmpty())
        return;
    emit output(text.toUtf8());
}

void TerminalEmulator::sendKey(TerminalKey key, TerminalKeyModifiers mods)
{
    terminal::encodeKey(d->vt, key, mods);
    d->flushEvents();
}

void TerminalEmulator::sendChar(char32_t ch, TerminalKeyModifiers mods)
{
    terminal::encodeChar(d->vt, ch, mods);
    d->flushEvents();
}

void TerminalEmulator::paste(const QString &text)
{
    if (text.isEmpty())
        return;
    // Line ends go as Return presses, as a terminal that types the text would send them.
    QString body = text;
    body.replace(QStringLiteral("\r\n"), QStringLiteral("\r"));
    body.replace(QLatin1Char('\n'), QLatin1Char('\r'));
    QByteArray bytes;
    if (d->bracketedPaste) {
        // A pasted end marker would let the text leave the bracket and run as typed commands.
        // Removing the marker alone is not enough (ESC[20 ESC[201~ 1~ leaves one behind): no
        // escape and no C1 control of the text reaches the program.
        body.removeIf([](QChar c) { return c.unicode() == 0x1b || (c.unicode() >= 0x80 && c.unicode() <= 0x9f); });
        bytes = QByteArrayLiteral("\x1b[200~") + body.toUtf8() + QByteArrayLiteral("\x1b[201~");
    } else {
        bytes = body.toUtf8();
    }
    emit output(bytes);
}

void TerminalEmulator::sendFocus(bool focused)
{
    if (!d->focusReporting)
        return;
    emit output(focused ? QByteArrayLiteral("\x1b[I") : QByteArrayLiteral("\x1b[O"));
}

TerminalEmulator::Damage TerminalEmulator::takeDamage()
{
    Damage damage;
    damage.rows.assign(d->dirty.begin(), d->dirty.end());
    damage.scrolledIntoHistory = d->scrolledIntoHistory;
    damage.all = d->damageAll;
    std::fill(d->dirty.begin(), d->dirty.end(), uint8_t(0));
    d->scrolledIntoHistory = 0;
    d->damageAll = false;
    return damage;
}
