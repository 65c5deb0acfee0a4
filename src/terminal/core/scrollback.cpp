/*
 * Packs each stored line into bytes and keeps the lines as a ring of records that point into a
 * deque of large byte blocks. push trims a row to its used cells and writes a 9-byte header, then
 * the cell codes at one to three bytes each plus any combining marks, then the style runs, all
 * appended to the newest block; decode turns those bytes back into cells. A record holds a block
 * sequence number and an offset, so blocks can be popped off the front as their oldest lines go
 * while the other records stay valid. One emptied standard-size block is kept as a spare for the
 * next block that is needed.
 */
#include "terminal/core/scrollback.h"

#include <algorithm>
#include <cstring>

namespace terminal {

namespace {
constexpr uint32_t kBlockSize = 64u << 10;
constexpr size_t kHeaderSize = 9; // u16 cells, u16 runs, u8 flags, u32 text bytes
constexpr size_t kRunSize = 12;   // u16 length, u32 fg, u32 bg (adjacent in a cell), u16 attrs
constexpr uint8_t kFlagWrapped = 1;
constexpr uint8_t kFlagMarks = 2;
constexpr int kCodeWidthShift = 2; // flags bits 2-3: bytes per cell code (1, 2 or 3)

template <typename T> void put(uint8_t *p, T v) { std::memcpy(p, &v, sizeof v); }
template <typename T> T get(const uint8_t *p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Each cell's code point is stored in as few bytes as the widest one of its line needs: one for
// ASCII and Latin-1 lines, two for the rest of the basic plane (CJK), three otherwise. The all-ones
// code of that width marks the second cell of a wide character; it is no character.
int codeWidthFor(const TerminalCell *cells, int n, bool &hasMarks)
{
    char32_t widest = 0;
    bool continuation = false;
    hasMarks = false;
    for (int i = 0; i < n; ++i) {
        const char32_t ch = cells[i].ch;
        if (ch == TerminalCell::kWideContinuation)
            continuation = true;
        else
            widest = std::max(widest, ch);
        hasMarks |= cells[i].combining != 0;
    }
    if (widest < 0x100 && !continuation)
        return 1;
    // Strictly below 0xFFFF: a real U+FFFF would read back as a continuation in two-byte codes, so
    // it takes three. A continuation forces at least two bytes, because at width one the all-ones
    // value 0xFF is the real character U+00FF.
    return widest < 0xFFFF ? 2 : 3;
}

template <int W> uint8_t *storeCodes(uint8_t *p, const TerminalCell *cells, int n)
{
    constexpr uint32_t all = W == 1 ? 0xFFu : W == 2 ? 0xFFFFu : 0xFFFFFFu;
    for (int i = 0; i < n; ++i) {
        const char32_t ch = cells[i].ch;
        // Code points past 0x10FFFF are stored as U+FFFD, so no real code can equal the three-byte
        // all-ones value.
        const uint32_t code = ch == TerminalCell::kWideContinuation ? all : ch > 0x10FFFF ? 0xFFFD : uint32_t(ch);
        p[0] = uint8_t(code);
        if constexpr (W >= 2)
            p[1] = uint8_t(code >> 8);
        if constexpr (W >= 3)
            p[2] = uint8_t(code >> 16);
        p += W;
    }
    return p;
}

// Combining marks after the codes: (column, count, three-byte codes) entries.
uint8_t *storeMarks(uint8_t *p, const TerminalCell *cells, int n, const RowInfo &info)
{
    // The entry count is known only after the loop, so two bytes are held for it here and filled
    // in at the end. Marks on columns at or past n, or on cells no longer flagged combining, are
    // skipped, so the count can be lower than info.marks.size().
    uint8_t *countAt = p;
    p += 2;
    uint16_t entries = 0;
    for (const CombiningMarks &m : info.marks) {
        if (m.column >= n || !cells[m.column].combining)
            continue;
        put<uint16_t>(p, m.column);
        p[2] = uint8_t(m.marks.size());
        p += 3;
        for (char32_t mark : m.marks) {
            p[0] = uint8_t(mark);
            p[1] = uint8_t(mark >> 8);
            p[2] = uint8_t(mark >> 16);
            p += 3;
        }
        ++entries;
    }
    put<uint16_t>(countAt, entries);
    return p;
}

template <int W> void loadCodes(const uint8_t *p, int n, int columns, std::vector<TerminalCell> &out)
{
    constexpr uint32_t all = W == 1 ? 0xFFu : W == 2 ? 0xFFFFu : 0xFFFFFFu;
    const int stop = std::min(n, columns);
    for (int i = 0; i < stop; ++i, p += W) {
        uint32_t code = p[0];
        if constexpr (W >= 2)
            code |= uint32_t(p[1]) << 8;
        if constexpr (W >= 3)
            code |= uint32_t(p[2]) << 16;
        // Only widths above one carry a continuation code; at width one 0xFF is always a
        // character.
        if (W > 1 && code == all) {
            out[size_t(i)].ch = TerminalCell::kWideContinuation;
            // The first half of a wide character gets its width from the continuation after it; a
            // continuation at column 0 has no first half to mark.
            if (i > 0)
                out[size_t(i - 1)].width = 2;
        } else {
            out[size_t(i)].ch = char32_t(code);
        }
    }
}

bool isDefaultBlank(const TerminalCell &c)
{
    // Packed colours of 0 count as the default; the same zero test in push decides whether a line
    // needs style runs at all.
    return (c.ch == 0 || c.ch == U' ') && c.fg.packed == 0 && c.bg.packed == 0 && c.attrs == 0 && !c.combining;
}

const std::u32string *marksFor(const RowInfo &info, int column)
{
    for (const CombiningMarks &m : info.marks)
        if (m.column == column)
            return &m.marks;
    return nullptr;
}
} // namespace

// A negative limit counts as 0, and push then stores nothing.
Scrollback::Scrollback(int limit) : m_limit(std::max(limit, 0)) {}

const Scrollback::Record &Scrollback::record(size_t index) const
{
    // m_head is the ring slot of the oldest line: with 100 slots and m_head 40, index 70 reads
    // slot 10.
    return m_records[(m_head + index) % m_records.size()];
}

const uint8_t *Scrollback::lineData(size_t index) const
{
    const Record &r = record(index);
    // Record.block is a sequence number; subtracting m_firstBlock gives the block's place in the
    // deque.
    return m_blocks[r.block - m_firstBlock].data.get() + r.offset;
}

uint8_t *Scrollback::reserve(size_t bytes, Record &where)
{
    // used is not advanced here: push adds the bytes it actually wrote, which are usually far
    // fewer than it reserved.
    if (m_blocks.empty() || m_blocks.back().size - m_blocks.back().used < bytes) {
        Block block;
        // A single line larger than 64 KiB gets a block of its own size, which the spare can never
        // serve.
        const size_t size = std::max<size_t>(kBlockSize, bytes);
        if (m_spare.data && m_spare.size >= size) {
            block = std::move(m_spare);
            m_spare = Block();
        } else {
            block.data.reset(new uint8_t[size]);
            block.size = uint32_t(size);
        }
        block.used = 0;
        m_blocks.push_back(std::move(block));
    }
    where.block = m_firstBlock + uint32_t(m_blocks.size() - 1);
    where.offset = m_blocks.back().used;
    return m_blocks.back().data.get() + where.offset;
}

void Scrollback::releaseUnusedBlocks()
{
    if (m_blocks.empty())
        return;
    // With lines stored, blocks before the oldest line's block go; with none, all but the newest
    // do, so one block always stays for the next push.
    const uint32_t keepFrom = m_count ? record(0).block : m_firstBlock + uint32_t(m_blocks.size() - 1);
    while (m_blocks.size() > 1 && m_firstBlock != keepFrom) {
        Block &front = m_blocks.front();
        // At most one spare is kept, and only of the standard size; every other popped block is
        // freed with it.
        if (front.size == kBlockSize && !m_spare.data)
            m_spare = std::move(front);
        m_blocks.pop_front();
        ++m_firstBlock;
    }
}

void Scrollback::dropOldest()
{
    m_head = (m_head + 1) % m_records.size();
    --m_count;
    releaseUnusedBlocks();
}

void Scrollback::push(const TerminalCell *cells, int columns, const RowInfo &info)
{
    if (m_limit <= 0)
        return;
    // A line is cut at its extent and then at its trailing default blanks: a 120-column row
    // holding "ls" stores n = 2, and a blank row stores n = 0, only a header.
    int n = std::min<int>(columns, info.extent);
    while (n > 0 && isDefaultBlank(cells[n - 1]))
        --n;
    // An upper bound on what storeMarks writes: 2 bytes for the entry count, then 3 per entry and
    // 3 per mark.
    size_t markBytes = 2;
    for (const CombiningMarks &m : info.marks)
        if (m.column < n)
            markBytes += 3 + 3 * m.marks.size();

    // Dropping before reserving lets a block freed by the drop become the spare that reserve picks
    // up.
    if (m_count == size_t(m_limit))
        dropOldest();

    Record rec;
    // Worst case: 3 bytes per code plus marks, and one 12-byte run per cell; for n = 80 without
    // marks that is 9 + 242 + 960 bytes.
    const size_t maxText = 3 * size_t(n) + markBytes;
    uint8_t *base = reserve(kHeaderSize + maxText + kRunSize * size_t(n), rec);
    uint8_t *const text = base + kHeaderSize;

    // Style runs are gathered past the longest possible text and moved behind the real one at
    // the end; a line in the default style stores none.
    uint8_t *const runsArea = text + maxText;
    uint8_t *runOut = runsArea;
    uint64_t runColors = 0;
    uint16_t runAttrs = 0;
    int runStart = 0;
    // fg and bg are copied as one 8-byte value, matching the single 8-byte colour read in styleAt.
    const auto closeRun = [&](int end) {
        put<uint16_t>(runOut, uint16_t(end - runStart));
        std::memcpy(runOut + 2, &runColors, sizeof runColors);
        put<uint16_t>(runOut + 10, runAttrs);
        runOut += kRunSize;
    };
    // A new run starts only where colours or attrs change; because the open run starts as all
    // zeros, leading default-style cells need no run until something differs.
    const auto styleAt = [&](int i) {
        uint64_t colors;
        std::memcpy(&colors, &cells[i].fg, sizeof colors);
        if (colors != runColors || cells[i].attrs != runAttrs) [[unlikely]] {
            if (i > runStart)
                closeRun(i);
            runStart = i;
            runColors = colors;
            runAttrs = cells[i].attrs;
        }
    };

    // Most lines are ASCII or Latin-1: one pass stores their one-byte codes and their runs.
    int codeWidth = 1;
    bool hasMarks = false;
    uint8_t *p = text;
    int i = 0;
    for (; i < n; ++i) {
        const TerminalCell &c = cells[i];
        if (c.ch >= 0x100 || c.combining) [[unlikely]]
            break;
        *p++ = uint8_t(c.ch);
        styleAt(i);
    }
    // The two-byte path runs only when the one-byte loop stopped at a code of 0x100 or above, not
    // at a marked cell.
    if (i < n && !cells[i].combining) {
        // The rest of the basic plane (CJK) goes on in two-byte codes, those stored so far widened
        // in place, and the runs carry on.
        codeWidth = 2;
        // The loop goes backwards because 2k is never below k, so each one-byte code is read
        // before its slot is overwritten; for i = 3, text[2] moves to text[4], text[1] to text[2],
        // and text[0] stays with text[1] set to 0.
        for (int k = i - 1; k >= 0; --k) {
            text[2 * k + 1] = 0;
            text[2 * k] = text[k];
        }
        p = text + 2 * i;
        for (; i < n; ++i) {
            const TerminalCell &c = cells[i];
            const char32_t ch = c.ch == TerminalCell::kWideContinuation ? 0xFFFF : c.ch;
            // Continuations become 0xFFFF, so a real U+FFFF, anything beyond the basic plane, or a
            // marked cell sends the line to the general path.
            if (ch > 0xFFFF || (ch == 0xFFFF && c.ch != TerminalCell::kWideContinuation) || c.combining) [[unlikely]]
                break;
            p[0] = uint8_t(ch);
            p[1] = uint8_t(ch >> 8);
            p += 2;
            styleAt(i);
        }
    }
    if (i < n) {
        // Wider codes, or marks: start again with the width the line needs.
        codeWidth = codeWidthFor(cells, n, hasMarks);
        // The general path rewrites every code and run from column 0, overwriting what the fast
        // loops stored.
        runOut = runsArea;
        runColors = 0;
        runAttrs = 0;
        runStart = 0;
        p = codeWidth == 1   ? storeCodes<1>(text, cells, n)
            : codeWidth == 2 ? storeCodes<2>(text, cells, n)
                             : storeCodes<3>(text, cells, n);
        for (int k = 0; k < n; ++k)
            styleAt(k);
        if (hasMarks)
            p = storeMarks(p, cells, n, info);
    }
    const uint32_t textBytes = uint32_t(p - text);
    // An all-default line closes no run and stores none; decode reads zero runs as the default
    // style.
    if (runOut != runsArea || runColors != 0 || runAttrs != 0)
        closeRun(n);
    const size_t runBytes = size_t(runOut - runsArea);
    // The runs move down to sit right after the real text; memmove because the two areas can
    // overlap.
    std::memmove(p, runsArea, runBytes);
    p += runBytes;

    put<uint16_t>(base, uint16_t(n));
    put<uint16_t>(base + 2, uint16_t(runBytes / kRunSize));
    base[4] = uint8_t((info.wrapped ? kFlagWrapped : 0) | (hasMarks ? kFlagMarks : 0) | codeWidth << kCodeWidthShift);
    put<uint32_t>(base + 5, textBytes);
    // Only the bytes actually written are claimed, so the next line starts right after this one.
    m_blocks.back().used += uint32_t(p - base);

    const size_t slot = m_head + m_count;
    // The ring grows by push_back until it holds m_limit records; after that, or once popNewest
    // has freed a slot, a slot is overwritten: with 3 slots, head 1 and count 2, slot 3 % 3 = 0 is
    // used.
    if (m_records.size() < size_t(m_limit) && slot == m_records.size())
        m_records.push_back(rec);
    else
        m_records[slot % m_records.size()] = rec;
    ++m_count;
}

void Scrollback::decode(const uint8_t *line, int columns, const TerminalCell &blank,
                        std::vector<TerminalCell> &out, RowInfo *info) const
{
    const int n = get<uint16_t>(line);
    const int runs = get<uint16_t>(line + 2);
    const uint8_t flags = line[4];
    const int codeWidth = (flags >> kCodeWidthShift) & 3;
    const uint32_t textBytes = get<uint32_t>(line + 5);
    const uint8_t *text = line + kHeaderSize;
    const uint8_t *runData = text + textBytes;

    // Cells past n, and every cell of a line stored with n = 0, keep blank as it was given.
    out.assign(size_t(columns), blank);
    if (info) {
        info->wrapped = flags & kFlagWrapped;
        info->marks.clear();
    }
    if (codeWidth == 1)
        loadCodes<1>(text, n, columns, out);
    else if (codeWidth == 2)
        loadCodes<2>(text, n, columns, out);
    else
        loadCodes<3>(text, n, columns, out);

    if (flags & kFlagMarks) {
        // Marks start right after the n codes, at codeWidth bytes each.
        const uint8_t *p = text + size_t(codeWidth) * size_t(n);
        const int entries = get<uint16_t>(p);
        p += 2;
        for (int e = 0; e < entries; ++e) {
            const int column = get<uint16_t>(p);
            const int count = p[2];
            p += 3;
            // Marks on columns past the requested width are dropped, but their bytes are still
            // stepped over.
            if (column < columns) {
                out[size_t(column)].combining = 1;
                if (info) {
                    CombiningMarks marks{uint16_t(column), {}};
                    for (int k = 0; k < count; ++k)
                        marks.marks.push_back(char32_t(p[3 * k] | p[3 * k + 1] << 8 | p[3 * k + 2] << 16));
                    info->marks.push_back(std::move(marks));
                }
            }
            p += 3 * count;
        }
    }

    int pos = 0;
    // Runs cover [0, n) in order; each is clipped at the requested width.
    for (int r = 0; r < runs && pos < columns; ++r) {
        const uint8_t *run = runData + kRunSize * size_t(r);
        const int length = get<uint16_t>(run);
        const TerminalColor fg{get<uint32_t>(run + 2)};
        const TerminalColor bg{get<uint32_t>(run + 6)};
        const uint16_t attrs = get<uint16_t>(run + 10);
        const int stop = std::min(pos + length, columns);
        for (int i = pos; i < stop; ++i) {
            out[size_t(i)].fg = fg;
            out[size_t(i)].bg = bg;
            out[size_t(i)].attrs = attrs;
        }
        pos += length;
    }
    // Only the stored cells are reset to the default style; cells past n keep blank's style.
    if (runs == 0) {
        for (int i = 0; i < std::min(n, columns); ++i) {
            out[size_t(i)].fg = TerminalColor();
            out[size_t(i)].bg = TerminalColor();
            out[size_t(i)].attrs = 0;
        }
    }
    // A wide character whose second half was cut by the width is not shown half.
    if (columns > 0 && out[size_t(columns - 1)].width == 2)
        out[size_t(columns - 1)] = blank;
}

void Scrollback::read(int index, int columns, const TerminalCell &blank, std::vector<TerminalCell> &out) const
{
    // An index outside the stored lines gives a row of blanks instead of failing.
    if (index < 0 || size_t(index) >= m_count) {
        out.assign(size_t(std::max(columns, 0)), blank);
        return;
    }
    decode(lineData(size_t(index)), columns, blank, out, nullptr);
}

void Scrollback::read(int index, int columns, const TerminalCell &blank, std::vector<TerminalCell> &out,
                      RowInfo &info) const
{
    info = RowInfo();
    if (index < 0 || size_t(index) >= m_count) {
        out.assign(size_t(std::max(columns, 0)), blank);
        return;
    }
    decode(lineData(size_t(index)), columns, blank, out, &info);
}

bool Scrollback::wrapped(int index) const
{
    if (index < 0 || size_t(index) >= m_count)
        return false;
    return lineData(size_t(index))[4] & kFlagWrapped;
}

std::u32string Scrollback::cellText(int index, int column) const
{
    if (index < 0 || size_t(index) >= m_count || column < 0)
        return {};
    const uint8_t *line = lineData(size_t(index));
    const int n = get<uint16_t>(line);
    // A column at or past n was a trimmed default blank, so it has no text.
    if (column >= n)
        return {};
    std::vector<TerminalCell> cells;
    RowInfo info;
    // Decoding at the stored width n keeps every cell and mark of the line.
    decode(line, n, TerminalCell(), cells, &info);
    const TerminalCell &c = cells[size_t(column)];
    if (c.ch == 0 || c.ch == TerminalCell::kWideContinuation)
        return {};
    std::u32string text(1, c.ch);
    if (const std::u32string *marks = marksFor(info, column))
        text += *marks;
    return text;
}

bool Scrollback::popNewest(int columns, const TerminalCell &blank, std::vector<TerminalCell> &out, RowInfo &info)
{
    if (m_count == 0)
        return false;
    // The record is copied before the count drops, since its slot can then be reused.
    const Record rec = record(m_count - 1);
    decode(m_blocks[rec.block - m_firstBlock].data.get() + rec.offset, columns, blank, out, &info);
    --m_count;
    // The newest line is always the last bytes of its block, so resetting used to its offset gives
    // that space back; no block is released and m_head is unchanged.
    m_blocks[rec.block - m_firstBlock].used = rec.offset;
    return true;
}

void Scrollback::clear()
{
    // m_spare is kept, so memoryUsage still counts it after a clear.
    m_records.clear();
    m_head = 0;
    m_count = 0;
    m_blocks.clear();
    m_firstBlock = 0;
}

size_t Scrollback::memoryUsage() const
{
    // Counts the record vector's capacity, not its size, as well as the spare block.
    size_t bytes = m_records.capacity() * sizeof(Record) + (m_spare.data ? m_spare.size : 0);
    for (const Block &b : m_blocks)
        bytes += b.size;
    return bytes;
}

} // namespace terminal
