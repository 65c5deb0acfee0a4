// Runs the terminal_emulator target over generated program output instead of arbitrary bytes:
// random mixes of the pieces that decide what a screen looks like (short and long runs of text,
// wide characters and marks, every form of SGR, erasing, saving and restoring the cursor, the
// alternate screen, scroll regions and scrolling, insertions and deletions, cursor moves, modes,
// character sets, status requests, repeats and resets), cut and resized as the target does.
// Its invariants hold for each: written whole or in chunks, text placed directly or through the
// engine, the same screen and answers.
//   structured_terminal_output [--count N] [--seed S] [--keep FILE]
// --keep writes each input to FILE before it runs, so that a failing one (the run aborts) is there
// to copy into corpus/terminal_emulator/.

#include "fuzz_check.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

namespace {

const char *const kWords[] = {"a", "an", "the", "quick", "brown", "fox", "jumps", "over", "lazy", "dog",
                              "terminal", "x", "yz", "colours", "emulator"};
const char *const kWide[] = {"\xe6\x97\xa5", "\xe4\xb8\xad", "\xf0\x9f\x98\x80"};
const char *const kMarks[] = {"\xcc\x81", "\xcc\xa3", "\xcc\x88"};

std::string number(FuzzRandom &r, uint32_t bound) { return std::to_string(r.below(bound)); }

std::string sgrParameter(FuzzRandom &r)
{
    static const char *const simple[] = {"0", "", "1", "2", "3", "4", "5", "7", "8", "9", "21", "22", "23", "24",
                                         "25", "27", "28", "29", "39", "49", "6", "11", "53", "4:3", "4:0"};
    switch (r.below(8)) {
    case 0: return simple[r.below(std::size(simple))];
    case 1: return std::to_string(30 + r.below(18)); // 30..47, with 38 and 48 left incomplete
    case 2: return std::to_string(90 + r.below(18)); // 90..107
    case 3: return std::string(r.below(2) ? "38" : "48") + ";5;" + number(r, 300);
    case 4: return std::string(r.below(2) ? "38" : "48") + ";2;" + number(r, 260) + ";" + number(r, 256) + ";" + number(r, 256);
    case 5: return std::string(r.below(2) ? "38" : "48") + (r.below(2) ? ":5:" + number(r, 256) : ":2::1:2:3");
    case 6: return std::string(r.below(2) ? "38" : "48") + (r.below(2) ? ";5" : ";2;1;2");
    default: return simple[r.below(4)];
    }
}

std::string sgr(FuzzRandom &r)
{
    std::string s = "\x1b[";
    const uint32_t count = r.below(10) == 0 ? 12 + r.below(10) : r.below(4);
    for (uint32_t i = 0; i < count; ++i)
        s += (i ? ";" : "") + sgrParameter(r);
    return s + "m";
}

std::string text(FuzzRandom &r)
{
    std::string s;
    const uint32_t words = 1 + (r.below(6) == 0 ? r.below(40) : r.below(4));
    for (uint32_t i = 0; i < words; ++i) {
        if (i)
            s += ' ';
        switch (r.below(12)) {
        case 0: s += kWide[r.below(std::size(kWide))]; break;
        case 1: s += std::string(kWords[r.below(std::size(kWords))]) + kMarks[r.below(std::size(kMarks))]; break;
        default: s += kWords[r.below(std::size(kWords))]; break;
        }
    }
    return s;
}

std::string sequence(FuzzRandom &r)
{
    static const char *const fixed[] = {
        "\r\n", "\r", "\n", "\t", "\b", "\x1b" "7", "\x1b" "8", "\x1b[s", "\x1b[u", "\x1b[?1049h", "\x1b[?1049l",
        "\x1b[?1048h", "\x1b[?1048l", "\x1b[?47h", "\x1b[?47l", "\x1b" "c", "\x1b[!p", "\x1bP$qm\x1b\\",
        "\x1bP$qr\x1b\\", "\x1b" "M", "\x1b" "D", "\x1b" "E", "\x1b[r", "\x1b[?6h", "\x1b[?6l", "\x1b[?7l",
        "\x1b[?7h", "\x1b[4h", "\x1b[4l", "\x1b(0", "\x1b(B", "\x1b#6", "\x1b#8", "\x1b[?69h", "\x1b[?69l", "\x1b[H"};
    static const char finals[] = "ABCDEFGHJKLMPSTXZ@`abdefr";
    switch (r.below(5)) {
    case 0:
    case 1: return fixed[r.below(std::size(fixed))];
    case 2: {
        const char final = finals[r.below(sizeof finals - 1)];
        std::string s = "\x1b[" + number(r, 6);
        if (final == 'H' || final == 'r' || final == 'f')
            s += ";" + number(r, 30);
        return s + final;
    }
    case 3: return "\x1b[" + number(r, 4) + (r.below(2) ? "J" : "K");
    default: return std::string("\x1b[?") + (r.below(2) ? "1049" : "25") + (r.below(2) ? "h" : "l");
    }
}

std::string output(FuzzRandom &r)
{
    std::string s;
    const uint32_t pieces = 5 + r.below(120);
    for (uint32_t i = 0; i < pieces; ++i) {
        switch (r.below(10)) {
        case 0: case 1: case 2: s += sgr(r); break;
        case 3: case 4: case 5: case 6: s += text(r); break;
        default: s += sequence(r); break;
        }
    }
    return s;
}

} // namespace

int main(int argc, char **argv)
{
    long count = 1000;
    uint64_t seed = 1;
    const char *keep = nullptr;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--count") == 0)
            count = std::atol(argv[i + 1]);
        else if (std::strcmp(argv[i], "--seed") == 0)
            seed = std::strtoull(argv[i + 1], nullptr, 10);
        else if (std::strcmp(argv[i], "--keep") == 0)
            keep = argv[i + 1];
    }
    FuzzRandom r(seed);
    for (long n = 0; n < count; ++n) {
        std::string input;
        // Size and the seed of the cuts, as the target reads them: mostly small screens, where
        // wrapping, scrolling and clamping happen all the time.
        input += char(r.below(4) ? r.below(30) : r.below(256));
        input += char(r.below(4) ? r.below(12) : r.below(256));
        input += char(r.next());
        input += char(r.next());
        input += output(r);
        if (keep) {
            FILE *file = std::fopen(keep, "wb");
            if (!file || std::fwrite(input.data(), 1, input.size(), file) != input.size() || std::fclose(file) != 0) {
                std::fprintf(stderr, "cannot write %s\n", keep);
                return 1;
            }
        }
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(input.data()), input.size());
    }
    std::printf("%ld generated inputs, seed %llu: every invariant held\n", count, (unsigned long long)seed);
    return 0;
}
