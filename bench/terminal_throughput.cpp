// Throughput of the terminal emulator component against libvterm, on the workloads a coding
// agent's terminal sees. Each workload (about 30 MB) is written in 4 KB pieces into a 120x40
// terminal through:
//   (a) libvterm's parser and state layer with callbacks that do nothing (the floor);
//   (b) libvterm's own screen layer, scroll-back callback copying each line (the naive design);
//   (c) Kestrune's TerminalEmulator with 10000 lines of scroll-back;
//   (d) the same with every character through libvterm (no direct placement of plain text).
// Before timing, (b) and (c) must end with the same screen and history (a checksum of every
// cell's text, width, colours and attributes).
// Each figure is the best of --repeats runs (5), interleaved, in thread CPU time. Then the memory of a full
// scroll-back, per line. See bench/README.md.

#include "terminal/core/terminal_emulator.h"

#include <QCoreApplication>

#include <algorithm>
#include <ctime>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>
#include <memory>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

namespace {
constexpr int kColumns = 120;
constexpr int kRows = 40;
constexpr size_t kWriteSize = 4096;
constexpr size_t kTargetBytes = 30u << 20;
constexpr int kScrollback = 10000;
int repeats = 5;

const char *const kLatinWords[] = {"café", "naïve", "résumé", "élève", "garçon", "forêt", "où", "déjà",
                                   "façade", "über", "señor", "crème", "brûlée", "hôtel", "noël", "année"};
const char *const kCjkWords[] = {"日本語", "漢字", "中文", "한국어", "東京", "世界", "文字化け", "終了"};
const char *const kAsciiWords[] = {"the", "quick", "brown", "fox", "jumps", "over", "lazy", "dog", "build",
                                   "compile", "error:", "warning", "src/main.cpp:42:", "return", "void", "int"};

// Display width of a word: CJK characters take two columns, everything else here one.
int widthOf(const std::string &word)
{
    int width = 0;
    for (size_t i = 0; i < word.size();) {
        const auto b = static_cast<unsigned char>(word[i]);
        const size_t len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        width += len == 3 ? 2 : 1;
        i += len;
    }
    return width;
}

std::string asciiWorkload(bool withColours)
{
    std::mt19937 rng(42);
    std::string out;
    out.reserve(kTargetBytes + 4096);
    while (out.size() < kTargetBytes) {
        int col = 0;
        int wordCount = 0;
        while (true) {
            std::string word = kAsciiWords[rng() % std::size(kAsciiWords)];
            const int room = kColumns - col - (col ? 1 : 0);
            if (room <= 0)
                break;
            if (int(word.size()) > room)
                word = std::string(size_t(room), 'x');
            if (col) {
                out += ' ';
                ++col;
            }
            if (withColours && ++wordCount % 3 == 0) {
                out += "\x1b[38;5;" + std::to_string(rng() % 256) + "m";
                if (rng() % 2)
                    out += "\x1b[1m";
            }
            out += word;
            col += int(word.size());
            if (withColours && wordCount % 3 == 0)
                out += "\x1b[0m";
        }
        out += "\r\n";
    }
    return out;
}

std::string seqWorkload()
{
    std::string out;
    out.reserve(24u << 20);
    for (int i = 1; i <= 3000000; ++i) {
        out += std::to_string(i);
        out += "\r\n";
    }
    return out;
}

std::string unicodeWorkload()
{
    std::mt19937 rng(7);
    std::string out;
    out.reserve(kTargetBytes + 4096);
    while (out.size() < kTargetBytes) {
        int col = 0;
        while (true) {
            const bool cjk = rng() % 3 == 0;
            const std::string word = cjk ? kCjkWords[rng() % std::size(kCjkWords)] : kLatinWords[rng() % std::size(kLatinWords)];
            const int width = widthOf(word) + (col ? 1 : 0);
            if (col + width > kColumns)
                break;
            if (col)
                out += ' ';
            out += word;
            col += width;
        }
        out += "\r\n";
    }
    return out;
}

// ---- (a) parser and state layer, callbacks doing nothing --------------------------------------

int nothingGlyph(VTermGlyphInfo *, VTermPos, void *) { return 1; }
int nothingCursor(VTermPos, VTermPos, int, void *) { return 1; }
int nothingScroll(VTermRect, int, int, void *) { return 1; }
int nothingMove(VTermRect, VTermRect, void *) { return 1; }
int nothingErase(VTermRect, int, void *) { return 1; }
int nothingPen(void *) { return 1; }
int nothingPenAttr(VTermAttr, VTermValue *, void *) { return 1; }
int nothingProp(VTermProp, VTermValue *, void *) { return 1; }
int nothingResize(int, int, VTermPos *, void *) { return 1; }
int nothingLineInfo(int, const VTermLineInfo *, const VTermLineInfo *, void *) { return 1; }

void runStateLayer(const std::string &data)
{
    VTerm *vt = vterm_new(kRows, kColumns);
    vterm_set_utf8(vt, 1);
    VTermState *state = vterm_obtain_state(vt);
    VTermStateCallbacks cb;
    std::memset(&cb, 0, sizeof cb);
    cb.putglyph = nothingGlyph;
    cb.movecursor = nothingCursor;
    cb.scrollrect = nothingScroll;
    cb.moverect = nothingMove;
    cb.erase = nothingErase;
    cb.initpen = nothingPen;
    cb.setpenattr = nothingPenAttr;
    cb.settermprop = nothingProp;
    cb.bell = nothingPen;
    cb.resize = nothingResize;
    cb.setlineinfo = nothingLineInfo;
    vterm_state_set_callbacks(state, &cb, nullptr);
    vterm_state_reset(state, 1);
    for (size_t i = 0; i < data.size(); i += kWriteSize)
        vterm_input_write(vt, data.data() + i, std::min(kWriteSize, data.size() - i));
    vterm_free(vt);
}

// ---- (b) libvterm's screen layer with a copying scroll-back ------------------------------------

struct CopyingScrollback {
    std::vector<std::vector<VTermScreenCell>> lines = std::vector<std::vector<VTermScreenCell>>(kScrollback);
    size_t next = 0;
};

int pushLine(int cols, const VTermScreenCell *cells, void *user)
{
    auto *sb = static_cast<CopyingScrollback *>(user);
    std::vector<VTermScreenCell> &line = sb->lines[sb->next++ % sb->lines.size()];
    line.assign(cells, cells + cols);
    return 1;
}
int screenDamage(VTermRect, void *) { return 1; }

// FNV-1a over what a cell shows.
struct CellHash {
    uint64_t value = 1469598103934665603ull;
    void add(uint64_t v)
    {
        for (int i = 0; i < 8; ++i) {
            value ^= (v >> (8 * i)) & 0xff;
            value *= 1099511628211ull;
        }
    }
    void cell(const uint32_t *chars, int count, int width, uint32_t fg, uint32_t bg, uint32_t attrs)
    {
        for (int i = 0; i < count && chars[i]; ++i)
            add(chars[i]);
        add(uint64_t(width) << 56 | uint64_t(attrs) << 32 | 0xfffe);
        add(uint64_t(fg) << 32 | bg);
    }
};

uint32_t packed(const VTermColor &c, bool foreground)
{
    if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c))
        return TerminalColor::defaultColor().packed;
    if (VTERM_COLOR_IS_INDEXED(&c))
        return TerminalColor::indexed(c.indexed.idx).packed;
    return TerminalColor::rgb(c.rgb.red, c.rgb.green, c.rgb.blue).packed;
}

void hashScreenLine(CellHash &hash, const VTermScreenCell *cells, int cols)
{
    for (int c = 0; c < cols; ++c) {
        const VTermScreenCell &cell = cells[c];
        const uint32_t attrs = uint32_t(cell.attrs.bold) | uint32_t(cell.attrs.italic) << 1
                               | uint32_t(cell.attrs.underline) << 2 | uint32_t(cell.attrs.reverse) << 3
                               | uint32_t(cell.attrs.strike) << 4;
        // The right half of a wide character: only its first code point means anything.
        const int count = cell.chars[0] == TerminalCell::kWideContinuation ? 1 : VTERM_MAX_CHARS_PER_CELL;
        hash.cell(cell.chars, count, cell.width, packed(cell.fg, true), packed(cell.bg, false), attrs);
    }
    hash.add(0x0a0a0a0a);
}

void runScreenLayer(const std::string &data, uint64_t *checksum = nullptr)
{
    CopyingScrollback scrollback;
    VTerm *vt = vterm_new(kRows, kColumns);
    vterm_set_utf8(vt, 1);
    VTermScreen *screen = vterm_obtain_screen(vt);
    VTermScreenCallbacks cb;
    std::memset(&cb, 0, sizeof cb);
    cb.damage = screenDamage;
    cb.sb_pushline = pushLine;
    vterm_screen_set_callbacks(screen, &cb, &scrollback);
    vterm_screen_set_damage_merge(screen, VTERM_DAMAGE_SCROLL);
    vterm_screen_enable_altscreen(screen, 1);
    vterm_screen_reset(screen, 1);
    for (size_t i = 0; i < data.size();) {
        size_t n = std::min(kWriteSize, data.size() - i);
        // libvterm loses a UTF-8 character cut by the end of a write (the emulator's filter holds
        // it back): for the screen to compare, the writes end between characters.
        while (checksum && i + n < data.size() && (static_cast<unsigned char>(data[i + n]) & 0xc0) == 0x80)
            --n;
        vterm_input_write(vt, data.data() + i, n);
        vterm_screen_flush_damage(screen);
        i += n;
    }
    if (checksum) {
        // The history as the ring kept it (oldest first), then the screen.
        CellHash hash;
        const size_t kept = std::min(scrollback.next, scrollback.lines.size());
        for (size_t i = scrollback.next - kept; i < scrollback.next; ++i)
            hashScreenLine(hash, scrollback.lines[i % scrollback.lines.size()].data(), kColumns);
        std::vector<VTermScreenCell> line(kColumns);
        for (int r = 0; r < kRows; ++r) {
            for (int c = 0; c < kColumns; ++c)
                vterm_screen_get_cell(screen, VTermPos{r, c}, &line[size_t(c)]);
            hashScreenLine(hash, line.data(), kColumns);
        }
        *checksum = hash.value;
    }
    vterm_free(vt);
}

// ---- (c) Kestrune ------------------------------------------------------------------------------

uint64_t checksumOf(const TerminalEmulator &terminal)
{
    CellHash hash;
    std::vector<TerminalCell> cells;
    for (int line = -terminal.scrollbackCount(); line < terminal.rows(); ++line) {
        terminal.lineCells(line, cells);
        for (int c = 0; c < int(cells.size()); ++c) {
            const TerminalCell &cell = cells[size_t(c)];
            std::u32string chars;
            if (cell.ch == TerminalCell::kWideContinuation)
                chars = std::u32string(1, TerminalCell::kWideContinuation);
            else
                chars = terminal.cellText(line, c).toStdU32String();
            const uint32_t attrs = uint32_t(bool(cell.attrs & CellAttr::Bold))
                                   | uint32_t(bool(cell.attrs & CellAttr::Italic)) << 1
                                   | uint32_t(cell.attrs & CellAttr::DoubleUnderline ? 2
                                              : cell.attrs & CellAttr::CurlyUnderline ? 3
                                              : cell.attrs & CellAttr::Underline ? 1 : 0) << 2
                                   | uint32_t(bool(cell.attrs & CellAttr::Inverse)) << 3
                                   | uint32_t(bool(cell.attrs & CellAttr::Strike)) << 4;
            const int width = cell.ch == TerminalCell::kWideContinuation ? 1 : cell.width;
            hash.cell(reinterpret_cast<const uint32_t *>(chars.data()), int(chars.size()), width, cell.fg.packed,
                      cell.bg.packed, attrs);
        }
        hash.add(0x0a0a0a0a);
    }
    return hash.value;
}

void runEmulator(const std::string &data, bool directText = true, uint64_t *checksum = nullptr)
{
    TerminalEmulator terminal(kScrollback);
    terminal.setDirectTextPlacement(directText);
    terminal.resize(kColumns, kRows);
    for (size_t i = 0; i < data.size(); i += kWriteSize) {
        terminal.write(QByteArrayView(data.data() + i, qsizetype(std::min(kWriteSize, data.size() - i))));
        terminal.takeDamage(); // as the view does once per frame; here after every read
    }
    if (checksum)
        *checksum = checksumOf(terminal);
}

// CPU time of this thread: on a loaded machine, time spent waiting for a processor would
// otherwise count against whichever engine happened to be running.
double threadSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

double secondsOf(const std::function<void()> &run)
{
    const double start = threadSeconds();
    run();
    return threadSeconds() - start;
}

long residentKiB()
{
    FILE *f = std::fopen("/proc/self/statm", "r");
    if (!f)
        return 0;
    long pages = 0, resident = 0;
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
        resident = 0;
    std::fclose(f);
    return resident * 4;
}

// Fills `tabs` emulators with full scroll-backs in a child process (a fresh heap) and reports
// the compact size per line and the growth of resident memory per tab.
void reportScrollbackMemory(const char *name, const std::string &data, int tabs)
{
    std::fflush(stdout);
    const pid_t child = fork();
    if (child != 0) {
        int status = 0;
        waitpid(child, &status, 0);
        return;
    }
    const long before = residentKiB();
    std::vector<std::unique_ptr<TerminalEmulator>> terminals;
    for (int t = 0; t < tabs; ++t) {
        terminals.push_back(std::make_unique<TerminalEmulator>(kScrollback));
        terminals.back()->resize(kColumns, kRows);
        for (size_t i = 0; i < data.size(); i += kWriteSize)
            terminals.back()->write(QByteArrayView(data.data() + i, qsizetype(std::min(kWriteSize, data.size() - i))));
    }
    const long after = residentKiB();
    const TerminalEmulator &one = *terminals.front();
    std::printf("scroll-back %-7s %d lines x %d tabs: %.0f bytes/line, %.2f MB of lines per tab, resident +%.2f MB "
                "per tab (screen and all)\n",
                name, one.scrollbackCount(), tabs, double(one.scrollbackBytes()) / one.scrollbackCount(),
                one.scrollbackBytes() / 1e6, (after - before) / 1024.0 / tabs);
    std::fflush(stdout);
    _exit(0);
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // --workload NAME and --engine a|b|c narrow the run (for profiling one case).
    std::string onlyWorkload;
    std::string onlyEngine;
    std::string writeDir;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--workload") == 0)
            onlyWorkload = argv[++i];
        else if (std::strcmp(argv[i], "--engine") == 0)
            onlyEngine = argv[++i];
        else if (std::strcmp(argv[i], "--repeats") == 0)
            repeats = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--write-workloads") == 0)
            writeDir = argv[++i];
    }
    struct Workload {
        const char *name;
        std::function<std::string()> make;
    };
    const std::vector<Workload> workloads = {
        {"ascii", [] { return asciiWorkload(false); }},
        {"sgr", [] { return asciiWorkload(true); }},
        {"seq", seqWorkload},
        {"unicode", unicodeWorkload},
    };

    // --write-workloads DIR saves each workload as DIR/NAME.txt with plain line feeds, for `cat`
    // through a pseudo-terminal (which adds the carriage returns back) in the end-to-end runs.
    if (!writeDir.empty()) {
        for (const Workload &w : workloads) {
            std::string text = w.make();
            std::string plain;
            plain.reserve(text.size());
            for (size_t i = 0; i < text.size(); ++i) {
                if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n'))
                    plain += text[i];
            }
            const std::string path = writeDir + "/" + w.name + ".txt";
            FILE *out = std::fopen(path.c_str(), "wb");
            if (!out || std::fwrite(plain.data(), 1, plain.size(), out) != plain.size() || std::fclose(out) != 0) {
                std::fprintf(stderr, "cannot write %s\n", path.c_str());
                return 1;
            }
            std::printf("%s %zu bytes\n", path.c_str(), plain.size());
        }
        return 0;
    }

    // Memory first, while the heap is fresh: full scroll-backs of 120-column lines of ASCII and
    // of CJK wide characters.
    if (onlyWorkload.empty() && onlyEngine.empty()) {
        std::string ascii;
        std::string cjk;
        for (int i = 0; i < kScrollback + kRows + 10; ++i) {
            std::string line;
            while (line.size() < size_t(kColumns))
                line += char('a' + (line.size() + size_t(i)) % 26);
            ascii += line + "\r\n";
            std::string wide;
            for (int k = 0; k < kColumns / 2; ++k)
                wide += (k + i) % 2 ? "\xe6\x97\xa5" : "\xe4\xb8\xad"; // 日 中
            cjk += wide + "\r\n";
        }
        reportScrollbackMemory("ascii", ascii, 8);
        reportScrollbackMemory("cjk", cjk, 8);
    }

    std::printf("%-8s %8s %12s %12s %12s %12s %10s %10s %10s\n", "workload", "MB", "(a) MB/s", "(b) MB/s",
                "(c) MB/s", "(d) MB/s", "(b)/(c)", "(c)/(a)", "(d)/(c)");
    double minSpeedup = 1e9;
    bool mismatch = false;
    const auto wanted = [&](const char *engine) { return onlyEngine.empty() || onlyEngine == engine; };
    for (const Workload &w : workloads) {
        if (!onlyWorkload.empty() && onlyWorkload != w.name)
            continue;
        const std::string data = w.make();
        const double mb = data.size() / 1e6;
        if (onlyEngine.empty()) {
            uint64_t screenLayer = 0, direct = 0, engineOnly = 0;
            runScreenLayer(data, &screenLayer);
            runEmulator(data, true, &direct);
            runEmulator(data, false, &engineOnly);
            const bool same = screenLayer == direct && direct == engineOnly;
            std::printf("%-8s checksum of screen and history: (b) %016llx (c) %016llx (d) %016llx %s\n", w.name,
                        (unsigned long long)screenLayer, (unsigned long long)direct, (unsigned long long)engineOnly,
                        same ? "same" : "DIFFERENT");
            if (!same)
                mismatch = true;
        }
        // Interleaved and best of several runs: the three engines see the same machine load.
        double a = 1e9, b = 1e9, c = 1e9, e = 1e9;
        for (int r = 0; r < repeats; ++r) {
            if (wanted("a"))
                a = std::min(a, secondsOf([&] { runStateLayer(data); }));
            if (wanted("b"))
                b = std::min(b, secondsOf([&] { runScreenLayer(data); }));
            if (wanted("c"))
                c = std::min(c, secondsOf([&] { runEmulator(data); }));
            if (wanted("d"))
                e = std::min(e, secondsOf([&] { runEmulator(data, false); }));
        }
        std::printf("%-8s %8.1f %12.1f %12.1f %12.1f %12.1f %9.2fx %9.2fx %9.2fx\n", w.name, mb, mb / a, mb / b,
                    mb / c, mb / e, b / c, c / a, e / c);
        std::fflush(stdout);
        minSpeedup = std::min(minSpeedup, b / c);
    }

    std::printf("min speedup over libvterm screen layer: %.2f%s\n", minSpeedup,
                mismatch ? " (screens DIFFERENT: see the checksums)" : "");
    return mismatch ? 1 : 0;
}
