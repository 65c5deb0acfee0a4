// The control-string filter, fed any bytes in any chunks: what it hands the engine is well formed
// (valid UTF-8 without C1 controls, NUL or DEL; each escape or control sequence whole within one
// call, with at most 16 parameters of at most 65535; no OSC, DCS, SOS, PM or APC string), and
// neither that nor anything it reports depends on where the writes are cut.

#include "fuzz_check.h"
#include "terminal/core/control_string_filter.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {
using terminal::ControlStringFilter;
using terminal::ControlStringKind;

bool isFinal(unsigned char c) { return c >= 0x40 && c <= 0x7e; }

// The length of the valid UTF-8 character at p[0..n), 0 when it is not one.
size_t utf8Length(const unsigned char *p, size_t n)
{
    const unsigned char lead = p[0];
    size_t need = lead >= 0xc2 && lead <= 0xdf ? 2 : lead >= 0xe0 && lead <= 0xef ? 3 : lead >= 0xf0 && lead <= 0xf4 ? 4 : 0;
    if (need == 0 || need > n)
        return 0;
    const unsigned char low = lead == 0xe0 ? 0xa0 : lead == 0xf0 ? 0x90 : 0x80;
    const unsigned char high = lead == 0xed ? 0x9f : lead == 0xf4 ? 0x8f : 0xbf;
    if (p[1] < low || p[1] > high)
        return 0;
    for (size_t i = 2; i < need; ++i)
        if (p[i] < 0x80 || p[i] > 0xbf)
            return 0;
    return need;
}

// The CSI at p (after ESC [), whole and within the engine's limits, as the engine reads it:
// appended to `canonical` with its numbers without leading zeros. Returns its length, 0 if bad.
size_t readCsi(const unsigned char *p, size_t n, std::string &canonical)
{
    size_t i = 0;
    for (; i < n && p[i] >= 0x3c && p[i] <= 0x3f; ++i)
        canonical += char(p[i]);
    int parameters = 1;
    long value = -1;
    const auto endParameter = [&] {
        if (value >= 0)
            canonical += std::to_string(value);
        value = -1;
    };
    for (; i < n && ((p[i] >= '0' && p[i] <= '9') || p[i] == ';' || p[i] == ':'); ++i) {
        if (p[i] == ';' || p[i] == ':') {
            endParameter();
            canonical += char(p[i]);
            ++parameters;
        } else if ((value = std::max(value, 0L) * 10 + (p[i] - '0')) > ControlStringFilter::kMaxParameterValue) {
            return 0;
        }
    }
    endParameter();
    if (parameters > ControlStringFilter::kMaxParameters)
        return 0;
    for (; i < n && p[i] >= 0x20 && p[i] <= 0x2f; ++i)
        canonical += char(p[i]);
    if (i == n || !isFinal(p[i]))
        return 0;
    canonical += char(p[i]);
    return i + 1;
}

// Checks what the engine receives in one call, and returns it as the engine reads it.
std::string checkedEngineInput(const char *data, size_t length)
{
    std::string canonical;
    const auto *p = reinterpret_cast<const unsigned char *>(data);
    for (size_t i = 0; i < length;) {
        const unsigned char c = p[i];
        if (c == 0x00 || c == 0x7f)
            fuzzFailure("NUL or DEL reaches the engine");
        if (c >= 0x80) {
            const size_t n = utf8Length(p + i, length - i);
            if (n == 0)
                fuzzFailure("invalid or cut UTF-8 reaches the engine");
            if (p[i] == 0xc2 && p[i + 1] < 0xa0)
                fuzzFailure("a C1 control reaches the engine");
            canonical.append(data + i, n);
            i += n;
            continue;
        }
        if (c != 0x1b) {
            canonical += char(c);
            ++i;
            continue;
        }
        size_t j = i + 1;
        while (j < length && p[j] >= 0x20 && p[j] <= 0x2f)
            ++j;
        if (j == length || p[j] < 0x30 || p[j] > 0x7e)
            fuzzFailure("an escape sequence reaches the engine cut or with a control inside");
        if (j == i + 1 && (p[j] == ']' || p[j] == 'P' || p[j] == 'X' || p[j] == '^' || p[j] == '_'))
            fuzzFailure("a control string reaches the engine");
        canonical.append(data + i, j + 1 - i);
        if (p[j] == '[') {
            const size_t n = readCsi(p + j + 1, length - j - 1, canonical);
            if (n == 0)
                fuzzFailure("a control sequence reaches the engine cut or past its limits");
            j += n;
        }
        i = j + 1;
    }
    return canonical;
}

// Everything the filter does, in order: the engine's bytes and, between them, its reports.
class RecordingSink final : public terminal::ControlStringSink {
public:
    std::string engine;
    std::vector<std::string> events;

    void passThrough(const char *data, size_t length, bool) override { engine += checkedEngineInput(data, length); }
    void controlString(ControlStringKind kind, std::string_view body) override
    {
        event(std::string(kind == ControlStringKind::Osc ? "osc " : "dcs ") + std::string(body));
    }
    void privateMode(int mode, bool enabled) override { event("mode " + std::to_string(mode) + (enabled ? " on" : " off")); }
    void terminalReset() override { event("reset"); }
    void eraseScrollback() override { event("erase history"); }
    void faintAndConcealed(bool faint, bool concealed) override
    {
        event(std::string("faint ") + (faint ? "on" : "off") + " concealed " + (concealed ? "on" : "off"));
    }
    void repeatLastCharacter(int count) override
    {
        fuzzCheck(count >= 1 && count <= ControlStringFilter::kMaxParameterValue, "repeat count out of range");
        event("repeat " + std::to_string(count));
    }

private:
    void event(const std::string &what) { events.push_back(std::to_string(engine.size()) + ": " + what); }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const char *bytes = reinterpret_cast<const char *>(data + 1);
    const size_t length = size - 1;
    constexpr size_t kStringLimit = 256; // small, so that the bound is reached too

    RecordingSink whole;
    ControlStringFilter wholeFilter(whole, kStringLimit);
    wholeFilter.feed(bytes, length);

    RecordingSink chunked;
    ControlStringFilter chunkedFilter(chunked, kStringLimit);
    FuzzRandom random(data[0]);
    for (size_t pos = 0; pos < length;) {
        const size_t piece = std::min(length - pos, size_t(1 + random.below(random.below(4) == 0 ? 64 : 4)));
        chunkedFilter.feed(bytes + pos, piece);
        fuzzCheck(chunkedFilter.pendingStringBytes() <= kStringLimit, "string collected past its bound");
        pos += piece;
    }
    fuzzCheck(whole.engine == chunked.engine, "the engine's input depends on the cuts");
    fuzzCheck(whole.events == chunked.events, "the reports depend on the cuts");
    return 0;
}
