/*
 * Stores terminal rows that scroll off the screen as variable-length records packed into 64 KiB
 * blocks, with a ring of records indexing them oldest first. `push` trims trailing default blanks
 * and encodes the text as UTF-8, with marker bytes for wide-character halves and combining marks.
 * It adds style runs only when the line is not all in the default style, and `decode` rebuilds the
 * cells at any width. At the limit, the oldest record is dropped and the blocks no record points
 * into are freed, with one full-sized block kept aside for reuse.
 */
#include "platform/terminal/scrollback.h"

#include <algorithm>
#include <cstring>

namespace terminal {

namespace {
constexpr uint32_t kBlockSize = 64u << 10;
constexpr size_t kHeaderSize = 9; // u16 cells, u16 runs, u8 flags, u32 text bytes
constexpr size_t kRunSize = 12;   // u16 length, u32 fg, u32 bg (adjacent in a cell), u16 attrs
// Neither marker byte can begin a UTF-8 sequence or continue one, so decode can tell markers from
// text.
constexpr uint8_t kContinuationByte = 0xFF;
constexpr uint8_t kMarkByte = 0xFE;
constexpr uint8_t kFlagWrapped = 1;

template <typename T> void put(uint8_t *p, T v) { std::memcpy(p, &v, sizeof v); }
template <typename T> T get(const uint8_t *p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Writes 1 to 4 bytes. A value past U+10FFFF is written as U+FFFD, so 0x110000 becomes EF BF BD.
uint8_t *encodeUtf8(uint8_t *p, char32_t ch)
{
    if (ch < 0x80) {
        *p++ = uint8_t(ch);
    } else if (ch < 0x800) {
        *p++ = uint8_t(0xC0 | (ch >> 6));
        *p++ = uint8_t(0x80 | (ch & 0x3F));
    } else if (ch < 0x10000) {
        *p++ = uint8_t(0xE0 | (ch >> 12));
        *p++ = uint8_t(0x80 | ((ch >> 6) & 0x3F));
        *p++ = uint8_t(0x80 | (ch & 0x3F));
    } else if (ch <= 0x10FFFF) {
        *p++ = uint8_t(0xF0 | (ch >> 18));
        *p++ = uint8_t(0x80 | ((ch >> 12) & 0x3F));
        *p++ = uint8_t(0x80 | ((ch >> 6) & 0x3F));
        *p++ = uint8_t(0x80 | (ch & 0x3F));
    } else {
        p = encodeUtf8(p, 0xFFFD);
    }
    return p;
}

// Decodes what encodeUtf8 wrote (always well formed).
const uint8_t *decodeUtf8(const uint8_t *p, char32_t &ch)
{
    const uint8_t b = *p;
    if (b < 0x80) {
        ch = b;
        return p + 1;
    }
    if (b < 0xE0) {
        ch = char32_t(b & 0x1F) << 6 | (p[1] & 0x3F);
        return p + 2;
    }
    if (b < 0xF0) {
        ch = char32_t(b & 0x0F) << 12 | char32_t(p[1] & 0x3F) << 6 | (p[2] & 0x3F);
        return p + 3;
    }
    ch = char32_t(b & 0x07) << 18 | char32_t(p[1] & 0x3F) << 12 | char32_t(p[2] & 0x3F) << 6 | (p[3] & 0x3F);
    return p + 4;
}

// Only such cells are trimmed from a line's end; a space with a colour or attributes is kept.
bool isDefaultBlank(const TerminalCell &c)
{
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

Scrollback::Scrollback(int limit) : m_limit(std::max(limit, 0)) {}

const Scrollback::Record &Scrollback::record(size_t index) const
{
    return m_records[(m_head + index) % m_records.size()];
}

const uint8_t *Scrollback::lineData(size_t index) const
{
    const Record &r = record(index);
    // Block numbers keep growing until clear. Subtracting m_firstBlock gives the position in
    // m_blocks after older blocks were popped.
    return m_blocks[r.block - m_firstBlock].data.get() + r.offset;
}

uint8_t *Scrollback::reserve(size_t bytes, Record &where)
{
    // Reserves room for the worst case but commits nothing: `used` grows only when push adds what
    // it actually wrote. A request larger than 64 KiB gets a block of its own size, and the spare
    // is reused only if it is big enough.
    if (m_blocks.empty() || m_blocks.back().size - m_blocks.back().used < bytes) {
        Block block;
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
    // With no record left, only the newest block survives, so it can keep filling.
    const uint32_t keepFrom = m_count ? record(0).block : m_firstBlock + uint32_t(m_blocks.size() - 1);
    while (m_blocks.size() > 1 && m_firstBlock != keepFrom) {
        Block &front = m_blocks.front();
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
    // For example, with 80 columns, an extent of 12, and only cells 10 and 11 blank, 10 cells are
    // stored.
    int n = std::min<int>(columns, info.extent);
    while (n > 0 && isDefaultBlank(cells[n - 1]))
        --n;
    size_t markBytes = 0;
    // Each mark takes a marker byte plus up to four UTF-8 bytes. Marks on trimmed cells are
    // dropped with those cells.
    for (const CombiningMarks &m : info.marks)
        if (m.column < n)
            markBytes += 5 * m.marks.size();

    // Dropping before reserving lets a freed block become the spare that reserve can reuse.
    if (m_count == size_t(m_limit))
        dropOldest();

    Record rec;
    // Four bytes per cell is the UTF-8 maximum. A line of 10 cells with one mark reserves 9 + 40 +
    // 5 + 120 = 174 bytes.
    const size_t maxText = 4 * size_t(n) + markBytes;
    uint8_t *base = reserve(kHeaderSize + maxText + kRunSize * size_t(n), rec);

    // One pass: the text goes right after the header; the style runs are written past the
    // longest possible text and moved down behind it at the end. A line in the default style
    // stores no run at all.
    uint8_t *p = base + kHeaderSize;
    uint8_t *const runsArea = p + maxText;
    uint8_t *runOut = runsArea;
    uint64_t runColors = 0;
    uint16_t runAttrs = 0;
    int runStart = 0;
    const auto closeRun = [&](int end) {
        put<uint16_t>(runOut, uint16_t(end - runStart));
        std::memcpy(runOut + 2, &runColors, sizeof runColors);
        put<uint16_t>(runOut + 10, runAttrs);
        runOut += kRunSize;
    };
    for (int i = 0; i < n; ++i) {
        const TerminalCell &c = cells[i];
        uint64_t colors;
        std::memcpy(&colors, &c.fg, sizeof colors);
        // The style starts as all zeros, the default, so a line in the default style never enters
        // this branch. A change at cell 0 only starts the first run, since nothing comes before
        // it.
        if (colors != runColors || c.attrs != runAttrs) [[unlikely]] {
            if (i > runStart)
                closeRun(i);
            runStart = i;
            runColors = colors;
            runAttrs = c.attrs;
        }
        if (c.ch < 0x80) [[likely]] {
            *p++ = uint8_t(c.ch);
            continue;
        }
        // The right half of a wide character is one marker byte, so the text keeps one entry per
        // column.
        if (c.ch == TerminalCell::kWideContinuation) {
            *p++ = kContinuationByte;
            continue;
        }
        p = encodeUtf8(p, c.ch);
        if (c.combining) {
            if (const std::u32string *marks = marksFor(info, i)) {
                for (char32_t m : *marks) {
                    *p++ = kMarkByte;
                    p = encodeUtf8(p, m);
                }
            }
        }
    }
    const uint32_t textBytes = uint32_t(p - (base + kHeaderSize));
    // Closes the last run unless the whole line stayed in the default style. For example, a line
    // that turns red at cell 3 stores two runs: a default run of 3 cells and a red run to the end.
    if (runOut != runsArea || runColors != 0 || runAttrs != 0)
        closeRun(n);
    const size_t runBytes = size_t(runOut - runsArea);
    // Moves the runs down to sit right after the actual text, where decode looks for them at
    // header + textBytes.
    std::memmove(p, runsArea, runBytes);
    p += runBytes;

    put<uint16_t>(base, uint16_t(n));
    put<uint16_t>(base + 2, uint16_t(runBytes / kRunSize));
    base[4] = info.wrapped ? kFlagWrapped : 0;
    put<uint32_t>(base + 5, textBytes);
    m_blocks.back().used += uint32_t(p - base);

    const size_t slot = m_head + m_count;
    // The ring grows by appending until it reaches the limit, then reuses its slots modulo its
    // size.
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
    const uint32_t textBytes = get<uint32_t>(line + 5);
    const uint8_t *p = line + kHeaderSize;
    const uint8_t *end = p + textBytes;
    const uint8_t *runData = end;

    // Cells past the stored text keep `blank`, so trimmed trailing blanks come back in the
    // caller's blank style.
    out.assign(size_t(columns), blank);
    if (info) {
        info->wrapped = line[4] & kFlagWrapped;
        info->marks.clear();
    }
    int col = 0;
    while (p < end) {
        const uint8_t b = *p;
        // A continuation makes the previous cell two wide, even when only that cell fits in
        // `columns`.
        if (b == kContinuationByte) {
            if (col > 0 && col <= columns)
                out[size_t(col - 1)].width = 2;
            if (col < columns)
                out[size_t(col)].ch = TerminalCell::kWideContinuation;
            ++col;
            ++p;
            continue;
        }
        if (b == kMarkByte) {
            char32_t mark;
            p = decodeUtf8(p + 1, mark);
            // Marks are kept per column in the order they were written; a mark on a cell outside
            // the width is skipped.
            if (col > 0 && col <= columns) {
                out[size_t(col - 1)].combining = 1;
                if (info) {
                    if (info->marks.empty() || info->marks.back().column != col - 1)
                        info->marks.push_back({uint16_t(col - 1), {}});
                    info->marks.back().marks.push_back(mark);
                }
            }
            continue;
        }
        char32_t ch;
        p = decodeUtf8(p, ch);
        if (col < columns)
            out[size_t(col)].ch = ch;
        ++col;
    }
    int pos = 0;
    for (int r = 0; r < runs && pos < columns; ++r) {
        const uint8_t *run = runData + kRunSize * size_t(r);
        const int length = get<uint16_t>(run);
        const TerminalColor fg{get<uint32_t>(run + 2)};
        const TerminalColor bg{get<uint32_t>(run + 6)};
        const uint16_t attrs = get<uint16_t>(run + 10);
        // Runs are clipped to the width, and the loop stops once a run reaches it.
        const int stop = std::min(pos + length, columns);
        for (int i = pos; i < stop; ++i) {
            out[size_t(i)].fg = fg;
            out[size_t(i)].bg = bg;
            out[size_t(i)].attrs = attrs;
        }
        pos += length;
    }
    // With no runs, the stored cells take the default style, while the cells after them keep the
    // style of `blank`.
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
    if (index < 0 || size_t(index) >= m_count) {
        out.assign(size_t(std::max(columns, 0)), blank);
        return;
    }
    decode(lineData(size_t(index)), columns, blank, out, nullptr);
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
    if (column >= n)
        return {};
    std::vector<TerminalCell> cells;
    RowInfo info;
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
    // The record is copied first, because shrinking m_count frees its ring slot for the next push.
    const Record rec = record(m_count - 1);
    decode(m_blocks[rec.block - m_firstBlock].data.get() + rec.offset, columns, blank, out, &info);
    --m_count;
    m_blocks[rec.block - m_firstBlock].used = rec.offset;
    return true;
}

void Scrollback::clear()
{
    m_records.clear();
    m_head = 0;
    m_count = 0;
    m_blocks.clear();
    m_firstBlock = 0;
}

size_t Scrollback::memoryUsage() const
{
    // Counts allocated size, not what is used: whole blocks, the spare and the ring's reserved
    // slots.
    size_t bytes = m_records.capacity() * sizeof(Record) + (m_spare.data ? m_spare.size : 0);
    for (const Block &b : m_blocks)
        bytes += b.size;
    return bytes;
}

} // namespace terminal
