/*
 * Learns libvterm's own decisions about marks and widths by writing code points into a hidden
 * one-row, eight-column libvterm instance and watching its putglyph callback. Each query writes a
 * carriage return, a base character and the code point in one call. onPutGlyph then records
 * whether the glyph came out as the base 'a' carrying the code point, or as the code point alone
 * with width 1 or 2. Answers are cached per code point, and each thread builds its own instance on
 * first use.
 */
#include "terminal/core/engine_marks.h"

#include "terminal/core/utf8.h"

#include <bitset>
#include <cstdint>
#include <cstring>
#include <vector>
#include <vterm.h>

namespace terminal {

namespace {
constexpr char32_t kCodePoints = 0x110000;

class MarkProbe {
public:
    MarkProbe()
    {
        m_vt = vterm_new(1, 8);
        vterm_set_utf8(m_vt, 1);
        VTermState *state = vterm_obtain_state(m_vt);
        std::memset(&m_callbacks, 0, sizeof m_callbacks);
        m_callbacks.putglyph = &MarkProbe::onPutGlyph;
        vterm_state_set_callbacks(state, &m_callbacks, this);
        vterm_state_reset(state, 1);
    }
    ~MarkProbe() { vterm_free(m_vt); }
    MarkProbe(const MarkProbe &) = delete;
    MarkProbe &operator=(const MarkProbe &) = delete;

    bool joins(char32_t codePoint)
    {
        if (codePoint < 0xa0 || codePoint >= kCodePoints)
            return false; // controls would move the probe's cursor; no mark is ASCII
        if (!m_known[codePoint]) {
            // Back to the first column, a base character, then the code point, in one run.
            char bytes[2 + 4] = {'\r', 'a'};
            const size_t length = 2 + encodeUtf8(codePoint, bytes + 2);
            m_probed = codePoint;
            m_joined = false;
            vterm_input_write(m_vt, bytes, length);
            // Both results are cached even when no glyph was reported, so each code point is
            // written to this thread's engine at most once for joins.
            m_known[codePoint] = true;
            m_joins[codePoint] = m_joined;
        }
        return m_joins[codePoint];
    }

    int width(char32_t codePoint)
    {
        if (codePoint >= kCodePoints)
            return 0;
        if (m_widths.empty())
            m_widths.assign(kCodePoints, kUnknownWidth); // pages are touched only for the code points met
        uint8_t &known = m_widths[codePoint];
        if (known == kUnknownWidth) {
            // Back to the first column, a space, then the code point: a mark joins the space.
            char bytes[2 + 4] = {'\r', ' '};
            const size_t length = 2 + encodeUtf8(codePoint, bytes + 2);
            m_probed = codePoint;
            m_width = 0;
            vterm_input_write(m_vt, bytes, length);
            // Stays 0 when no lone glyph of width 1 or 2 came back, as when a mark joins the
            // space. 0xff is free to mean unknown because stored widths never exceed 2.
            known = uint8_t(m_width);
        }
        return known;
    }

private:
    static int onPutGlyph(VTermGlyphInfo *info, VTermPos, void *user)
    {
        auto *probe = static_cast<MarkProbe *>(user);
        // Set from every glyph the write produces; it counts as a join only when the glyph is 'a'
        // with the probed code point as its first extra character.
        probe->m_joined = info->chars[0] == 'a' && info->chars[1] == probe->m_probed;
        if (info->chars[0] == probe->m_probed && !info->chars[1] && (info->width == 1 || info->width == 2))
            probe->m_width = info->width;
        return 1;
    }

    VTerm *m_vt = nullptr;
    VTermStateCallbacks m_callbacks;
    char32_t m_probed = 0;
    bool m_joined = false;
    int m_width = 0;
    static constexpr uint8_t kUnknownWidth = 0xff;
    std::vector<uint8_t> m_widths;
    std::bitset<kCodePoints> m_known;
    std::bitset<kCodePoints> m_joins;
};

MarkProbe &probe()
{
    // thread_local: every thread gets its own instance and caches, so calls from different threads
    // never share one.
    thread_local MarkProbe probe;
    return probe;
}
} // namespace

bool engineJoinsToPrevious(char32_t codePoint)
{
    return probe().joins(codePoint);
}

int engineGlyphWidth(char32_t codePoint)
{
    return probe().width(codePoint);
}

} // namespace terminal
