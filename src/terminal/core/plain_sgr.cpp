/*
 * Applies a plain SGR parameter list to a pen directly, or refuses it so that the engine reads the
 * sequence instead. applyPlainSgr first parses the bytes into at most 16 numbers, with an empty
 * parameter stored as kMissing. It then applies each number to a copy of the pen; 38 and 48 also
 * consume their colour arguments. A single parameter it does not know refuses the whole sequence
 * and leaves the pen untouched. The result also says whether the list begins with a reset.
 */
#include "terminal/core/plain_sgr.h"

#include "terminal/core/terminal_emulator.h"

namespace terminal {

namespace {
constexpr int kMaxParameters = 16;   // what the engine keeps
constexpr int kMissing = -1;
constexpr uint16_t kUnderlines = CellAttr::Underline | CellAttr::DoubleUnderline | CellAttr::CurlyUnderline;
constexpr uint16_t kResetByZero = CellAttr::Bold | CellAttr::Italic | kUnderlines | CellAttr::Blink
                                  | CellAttr::Inverse | CellAttr::Strike;

// The loop runs one step past the end with a virtual ';', so the last parameter is stored like the
// others. Example: "1;;31" yields 1, kMissing, 31. A 17th parameter or a value above 65535 refuses
// the sequence and leaves it to the engine.
bool readParameters(const char *params, size_t length, int *values, int &count)
{
    count = 0;
    int value = kMissing;
    for (size_t i = 0; i <= length; ++i) {
        const char c = i < length ? params[i] : ';';
        if (c >= '0' && c <= '9') {
            value = (value == kMissing ? 0 : value) * 10 + (c - '0');
            if (value > 65535)
                return false;
        } else if (c == ';') {
            if (count == kMaxParameters)
                return false;
            values[count++] = value;
            value = kMissing;
        } else {
            return false; // sub-parameters, a leader, an intermediate: the engine's
        }
    }
    return true;
}

bool isByte(int v) { return v >= 0 && v <= 255; }

// 38 / 48 followed by 5;N or 2;R;G;B, every argument given. Returns how many parameters the
// colour took (0 when it is not in such a form).
int readColour(const int *values, int count, int at, TerminalColor &colour)
{
    // Example: 38;5;196 takes 3 values and 48;2;10;20;30 takes 5. A missing argument is kMissing
    // (-1), which fails isByte, so "38;5;" is not plain.
    if (at + 2 < count && values[at + 1] == 5 && isByte(values[at + 2])) {
        colour = TerminalColor::indexed(uint8_t(values[at + 2]));
        return 3;
    }
    if (at + 4 < count && values[at + 1] == 2 && isByte(values[at + 2]) && isByte(values[at + 3])
        && isByte(values[at + 4])) {
        colour = TerminalColor::rgb(uint8_t(values[at + 2]), uint8_t(values[at + 3]), uint8_t(values[at + 4]));
        return 5;
    }
    return 0;
}

void setAttr(TerminalCell &pen, uint16_t flags, bool on)
{
    pen.attrs = on ? uint16_t(pen.attrs | flags) : uint16_t(pen.attrs & ~flags);
}

void setUnderline(TerminalCell &pen, uint16_t kind)
{
    setAttr(pen, kUnderlines, false);
    setAttr(pen, kind, true);
}

// One parameter (with its colour arguments); false when it is not one of the plain ones.
bool applyOne(const int *values, int count, int &at, TerminalCell &pen)
{
    const int v = values[at];
    if (v >= 30 && v <= 37) {
        pen.fg = TerminalColor::indexed(uint8_t(v - 30));
    } else if (v >= 40 && v <= 47) {
        pen.bg = TerminalColor::indexed(uint8_t(v - 40));
    } else if (v >= 90 && v <= 97) {
        pen.fg = TerminalColor::indexed(uint8_t(v - 90 + 8));
    } else if (v >= 100 && v <= 107) {
        pen.bg = TerminalColor::indexed(uint8_t(v - 100 + 8));
    } else if (v == 38 || v == 48) {
        const int taken = readColour(values, count, at, v == 38 ? pen.fg : pen.bg);
        if (taken == 0)
            return false;
        // Skips the colour's arguments; the loop's own increment then moves past the last one.
        at += taken - 1;
    } else {
        switch (v) {
        // An empty parameter resets like 0 does. Only the flags in kResetByZero and the two
        // colours change; any other attribute bit is kept.
        case kMissing:
        case 0:
            setAttr(pen, kResetByZero, false);
            pen.fg = pen.bg = TerminalColor::defaultColor();
            break;
        case 1: setAttr(pen, CellAttr::Bold, true); break;
        case 3: setAttr(pen, CellAttr::Italic, true); break;
        case 4: setUnderline(pen, CellAttr::Underline); break;
        case 5: setAttr(pen, CellAttr::Blink, true); break;
        case 7: setAttr(pen, CellAttr::Inverse, true); break;
        case 9: setAttr(pen, CellAttr::Strike, true); break;
        case 21: setUnderline(pen, CellAttr::DoubleUnderline); break;
        case 22: setAttr(pen, CellAttr::Bold, false); break;
        case 23: setAttr(pen, CellAttr::Italic, false); break;
        case 24: setAttr(pen, kUnderlines, false); break;
        case 25: setAttr(pen, CellAttr::Blink, false); break;
        case 27: setAttr(pen, CellAttr::Inverse, false); break;
        case 29: setAttr(pen, CellAttr::Strike, false); break;
        case 39: pen.fg = TerminalColor::defaultColor(); break;
        case 49: pen.bg = TerminalColor::defaultColor(); break;
        // Accepted without changing the pen, so a sequence that mixes them with plain parameters
        // is still applied here.
        case 2:
        case 8:
        case 28: break;
        default: return false;
        }
    }
    return true;
}
} // namespace

PlainSgr applyPlainSgr(const char *params, size_t length, TerminalCell &pen)
{
    int values[kMaxParameters];
    int count = 0;
    if (!readParameters(params, length, values, count))
        return PlainSgr::No;
    // Works on a copy so that a refusal part-way through leaves the caller's pen exactly as it
    // was.
    TerminalCell next = pen;
    for (int at = 0; at < count; ++at)
        if (!applyOne(values, count, at, next))
            return PlainSgr::No;
    pen = next;
    // values[0] always exists: even empty params yield one kMissing value, so "ESC [ m" counts as
    // FromReset.
    return values[0] == kMissing || values[0] == 0 ? PlainSgr::FromReset : PlainSgr::Applied;
}

} // namespace terminal
