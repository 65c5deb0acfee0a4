#include "terminal/core/engine_marks.h"

#include "terminal/core/utf8.h"

#include <bitset>
#include <cstring>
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
            m_known[codePoint] = true;
            m_joins[codePoint] = m_joined;
        }
        return m_joins[codePoint];
    }

private:
    static int onPutGlyph(VTermGlyphInfo *info, VTermPos, void *user)
    {
        auto *probe = static_cast<MarkProbe *>(user);
        probe->m_joined = info->chars[0] == 'a' && info->chars[1] == probe->m_probed;
        return 1;
    }

    VTerm *m_vt = nullptr;
    VTermStateCallbacks m_callbacks;
    char32_t m_probed = 0;
    bool m_joined = false;
    std::bitset<kCodePoints> m_known;
    std::bitset<kCodePoints> m_joins;
};
} // namespace

bool engineJoinsToPrevious(char32_t codePoint)
{
    thread_local MarkProbe probe;
    return probe.joins(codePoint);
}

} // namespace terminal
