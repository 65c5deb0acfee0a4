#include "terminal/core/control_string_filter.h"

#include "terminal/core/byte_scan.h"

#include <algorithm>
#include <cstring>

namespace terminal {

namespace {
constexpr unsigned char kEsc = 0x1b;
constexpr unsigned char kBel = 0x07;
constexpr unsigned char kCan = 0x18;
constexpr unsigned char kSub = 0x1a;
constexpr std::string_view kReplacementCharacter = "\xef\xbf\xbd";

bool isCancel(unsigned char c) { return c == kCan || c == kSub; }
bool isControl(unsigned char c) { return c < 0x20 || c == 0x7f; }
bool isIgnored(unsigned char c) { return c == 0x00 || c == 0x7f; } // NUL and DEL: the engine skips them
bool isPrintableAscii(unsigned char c) { return c >= 0x20 && c < 0x7f; }
bool isTextByte(unsigned char c) { return c >= 0x20 && c != 0x7f; }
bool isIntermediate(unsigned char c) { return c >= 0x20 && c <= 0x2f; }
bool isFinal(unsigned char c) { return c >= 0x40 && c <= 0x7e; }
bool isLeader(unsigned char c) { return c >= 0x3c && c <= 0x3f; }

enum class Utf8 { Valid, Invalid, Incomplete };

// The UTF-8 sequence at `p` (p[0] >= 0x80), checked against the standard's table of well-formed
// byte sequences (no overlong forms, surrogates or values past U+10FFFF). `length` becomes the
// sequence's length when it is valid, its maximal subpart (at least 1) when it is not, and the
// bytes available when they are a valid beginning cut short.
inline Utf8 checkUtf8(const unsigned char *p, size_t available, size_t &length)
{
    const unsigned char lead = p[0];
    size_t need = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xbf;
    if (lead >= 0xc2 && lead <= 0xdf) {
        need = 2;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        need = 3;
        low = lead == 0xe0 ? 0xa0 : 0x80;
        high = lead == 0xed ? 0x9f : 0xbf;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        need = 4;
        low = lead == 0xf0 ? 0x90 : 0x80;
        high = lead == 0xf4 ? 0x8f : 0xbf;
    } else {
        length = 1;
        return Utf8::Invalid;
    }
    for (size_t i = 1; i < need; ++i) {
        if (i == available) {
            length = i;
            return Utf8::Incomplete;
        }
        if (p[i] < (i == 1 ? low : 0x80) || p[i] > (i == 1 ? high : 0xbf)) {
            length = i;
            return Utf8::Invalid;
        }
    }
    length = need;
    return Utf8::Valid;
}

// U+0080 to U+009F, the C1 controls, written in UTF-8.
bool isC1Control(const unsigned char *p) { return p[0] == 0xc2 && p[1] < 0xa0; }

// The common case in one tight loop: printable ASCII and well-formed UTF-8 other than C1
// controls, which pass as they are. Returns where something else begins.
size_t skipPlainText(const unsigned char *bytes, size_t pos, size_t limit)
{
    while (pos < limit) {
        pos = skipPrintableAscii(bytes, pos, limit);
        if (pos == limit)
            break;
        const unsigned char c = bytes[pos];
        size_t n = 0;
        if (c < 0xc2 || checkUtf8(bytes + pos, limit - pos, n) != Utf8::Valid || isC1Control(bytes + pos))
            break;
        pos += n;
    }
    return pos;
}
} // namespace

ControlStringFilter::ControlStringFilter(ControlStringSink &sink, size_t stringLimit)
    : m_sink(sink), m_stringLimit(stringLimit)
{
}

void ControlStringFilter::feed(const char *data, size_t length)
{
    m_spanStart = 0;
    size_t pos = m_heldLength ? completeHeldCharacter(data, length) : 0;
    while (pos < length) {
        switch (m_state) {
        case State::Ground: pos = scanGround(data, pos, length); break;
        case State::Escape: pos = stepEscape(data, pos); break;
        case State::Csi: pos = stepCsi(data, pos, length); break;
        case State::String:
        case State::StringEscape: pos = stepString(data, pos, length); break;
        }
    }
    if (m_state == State::Ground)
        flushSpan(data, length);
}

// ---- what reaches the engine -------------------------------------------------------------------

void ControlStringFilter::forward(const char *data, size_t length, bool startsWithText, bool endsWithText)
{
    const bool continues = m_textOpen && startsWithText;
    m_textOpen = endsWithText;
    m_sink.passThrough(data, length, continues);
}

void ControlStringFilter::flushSpan(const char *data, size_t end)
{
    if (end > m_spanStart)
        forward(data + m_spanStart, end - m_spanStart, isTextByte(static_cast<unsigned char>(data[m_spanStart])),
                m_lastWasText);
    m_spanStart = end;
}

// ---- text --------------------------------------------------------------------------------------

size_t ControlStringFilter::completeHeldCharacter(const char *data, size_t length)
{
    size_t pos = 0;
    for (;;) {
        size_t checked = 0;
        const Utf8 result = checkUtf8(reinterpret_cast<const unsigned char *>(m_heldChar), m_heldLength, checked);
        if (result == Utf8::Incomplete) {
            if (pos == length) {
                m_spanStart = length; // still cut: keep waiting
                return length;
            }
            m_heldChar[m_heldLength++] = data[pos++];
            continue;
        }
        const bool c1 = result == Utf8::Valid && isC1Control(reinterpret_cast<const unsigned char *>(m_heldChar));
        if (result == Utf8::Invalid) {
            // The byte that broke the sequence starts whatever comes next.
            pos -= m_heldLength - checked;
            forward(kReplacementCharacter.data(), kReplacementCharacter.size(), true, true);
        } else if (c1) {
            m_textOpen = false;
        } else {
            forward(m_heldChar, m_heldLength, true, true);
        }
        m_lastWasText = m_lastTextWasMultibyte = !c1;
        m_singleShift = m_singleShift && c1; // the character went alone anyway
        m_heldLength = 0;
        m_spanStart = pos;
        return pos;
    }
}

size_t ControlStringFilter::scanGround(const char *data, size_t pos, size_t length)
{
    const auto *bytes = reinterpret_cast<const unsigned char *>(data);
    while (pos < length) {
        if (pos - m_spanStart >= kMaxEngineWrite)
            flushSpan(data, pos);
        if (!m_charsetDesignated && !m_singleShift) {
            // Without either, no run of text needs cutting, and which kind ended one matters not.
            const size_t end = skipPlainText(bytes, pos, std::min(length, m_spanStart + kMaxEngineWrite));
            if (end != pos) {
                pos = end;
                m_lastWasText = true;
                m_lastTextWasMultibyte = false;
                continue;
            }
        }
        const unsigned char c = bytes[pos];
        if (isPrintableAscii(c)) {
            if (m_lastTextWasMultibyte && m_charsetDesignated)
                flushSpan(data, pos);
            const size_t limit = m_singleShift ? pos + 1 : std::min(length, m_spanStart + kMaxEngineWrite);
            pos = skipPrintableAscii(bytes, pos, limit);
            m_lastWasText = true;
            m_lastTextWasMultibyte = false;
            if (m_singleShift)
                endSingleShift(data, pos);
            continue;
        }
        if (c >= 0x80) {
            size_t n = 0;
            const Utf8 result = checkUtf8(bytes + pos, length - pos, n);
            if (result == Utf8::Incomplete) {
                flushSpan(data, pos);
                std::memcpy(m_heldChar, data + pos, n);
                m_heldLength = n;
                m_spanStart = length;
                return length;
            }
            if (result == Utf8::Invalid) {
                flushSpan(data, pos);
                forward(kReplacementCharacter.data(), kReplacementCharacter.size(), true, true);
                m_spanStart = pos + n;
            } else if (isC1Control(bytes + pos)) {
                flushSpan(data, pos);
                m_spanStart = pos + n;
                m_textOpen = m_lastWasText = m_lastTextWasMultibyte = false;
                pos += n;
                continue;
            }
            if (m_lastWasText && !m_lastTextWasMultibyte && m_charsetDesignated && result == Utf8::Valid)
                flushSpan(data, pos);
            m_lastWasText = true;
            m_lastTextWasMultibyte = true;
            pos += n;
            if (m_singleShift)
                endSingleShift(data, pos);
            continue;
        }
        if (c == kEsc) {
            if (const size_t end = scanPlainCsi(data, pos, length)) {
                m_lastWasText = m_lastTextWasMultibyte = false;
                pos = end;
                continue;
            }
            flushSpan(data, pos);
            m_spanStart = pos + 1;
            startEscape();
            return pos + 1;
        }
        if (isIgnored(c)) {
            flushSpan(data, pos);
            m_spanStart = pos + 1;
            m_textOpen = false;
        }
        m_lastWasText = m_lastTextWasMultibyte = false;
        ++pos;
    }
    return length;
}

// After a single shift, the character decoded alone ends a run of text.
void ControlStringFilter::endSingleShift(const char *data, size_t end)
{
    m_singleShift = false;
    flushSpan(data, end);
}

// ---- escape sequences --------------------------------------------------------------------------

void ControlStringFilter::startEscape()
{
    m_state = State::Escape;
    m_intermediateCount = 0;
    m_lastWasText = m_lastTextWasMultibyte = false;
    m_textOpen = false;
}

size_t ControlStringFilter::stepEscape(const char *data, size_t pos)
{
    const auto c = static_cast<unsigned char>(data[pos]);
    m_spanStart = pos + 1;
    if (c == kEsc) {
        startEscape();
    } else if (isCancel(c)) {
        m_state = State::Ground;
    } else if (isControl(c)) {
        // The engine runs a control met inside an escape sequence and stays in the sequence.
        if (!isIgnored(c))
            forward(data + pos, 1, false, false);
    } else if (c >= 0x80) {
        // Ignored inside a sequence, as the engine does.
    } else if (isIntermediate(c)) {
        if (m_intermediateCount < kMaxIntermediates)
            m_intermediates[m_intermediateCount++] = char(c);
    } else if (c == '[') {
        startCsi(); // whatever intermediates came first, like the engine
    } else if (c == ']') {
        beginString(ControlStringKind::Osc);
    } else if (c == 'P') {
        beginString(ControlStringKind::Dcs);
    } else if ((c == 'X' || c == '^' || c == '_') && m_intermediateCount == 0) {
        beginString(ControlStringKind::Ignored);
    } else {
        finishEscape(c);
    }
    return pos + 1;
}

void ControlStringFilter::finishEscape(unsigned char finalByte)
{
    m_state = State::Ground;
    char sequence[2 + kMaxIntermediates];
    size_t length = 0;
    sequence[length++] = char(kEsc);
    std::memcpy(sequence + length, m_intermediates, size_t(m_intermediateCount));
    length += size_t(m_intermediateCount);
    sequence[length++] = char(finalByte);
    forwardOwn({sequence, length});

    if (m_intermediateCount == 0 && finalByte == 'c') {
        m_faint = m_concealed = m_charsetDesignated = m_singleShift = false;
        m_sink.terminalReset();
    } else if (m_intermediateCount == 0 && (finalByte == 'N' || finalByte == 'O')) {
        m_singleShift = true;
    } else if (m_intermediateCount == 1 && std::strchr("()*+", m_intermediates[0])
               && (finalByte == '0' || finalByte == 'A' || finalByte == 'B')) {
        m_charsetDesignated = true; // the sets libvterm knows: DEC drawing, UK, ASCII
    }
}

// ---- control sequences (CSI) -------------------------------------------------------------------

void ControlStringFilter::startCsi()
{
    m_state = State::Csi;
    m_csiPart = CsiPart::Leader;
    m_leaderCount = 0;
    m_intermediateCount = 0;
    m_csiParamCount = 0;
    m_csiParams[0] = 0;
    m_csiHasValue[0] = false;
    m_csiSub[0] = false;
}

void ControlStringFilter::addCsiDigit(unsigned char c)
{
    if (m_csiParamCount >= kMaxParameters)
        return; // parameters past the sixteenth are ignored
    int &p = m_csiParams[m_csiParamCount];
    p = std::min(p * 10 + (c - '0'), kMaxParameterValue);
    m_csiHasValue[m_csiParamCount] = true;
}

void ControlStringFilter::addCsiSeparator(unsigned char c)
{
    if (m_csiParamCount >= kMaxParameters)
        return;
    if (++m_csiParamCount < kMaxParameters) {
        m_csiParams[m_csiParamCount] = 0;
        m_csiHasValue[m_csiParamCount] = false;
        m_csiSub[m_csiParamCount] = c == ':';
    }
}

// The common case, in one tight loop: a whole CSI with at most a leader and numeric parameters
// (SGR, cursor movement, erasing, modes) inside this write, within the engine's limits. It stays
// in the pass-through span as it is. Returns where it ends, or 0 to leave it to the state machine.
size_t ControlStringFilter::scanPlainCsi(const char *data, size_t at, size_t length)
{
    if (at + 2 >= length || data[at + 1] != '[')
        return 0;
    startCsi();
    m_state = State::Ground;
    size_t j = at + 2;
    while (j < length && isLeader(static_cast<unsigned char>(data[j])) && m_leaderCount < 2)
        m_leader[m_leaderCount++] = data[j++];
    // Each parameter is read in `value` and stored when it ends. For the common SGR sequence,
    // what finishCsi would look for is noted on the way: a 2 or an 8, and the last two values
    // (-1 when missing), which tell whether a colour is left unfinished.
    int count = 0;
    int value = 0;
    bool hasValue = false;
    bool faintOrConcealed = false;
    int previous = -1;
    const auto store = [&](int i) {
        m_csiParams[i] = value;
        m_csiHasValue[i] = hasValue;
        faintOrConcealed = faintOrConcealed || (hasValue && (value == 2 || value == 8));
    };
    for (; j < length; ++j) {
        const auto c = static_cast<unsigned char>(data[j]);
        if (c >= '0' && c <= '9') {
            value = value * 10 + (c - '0');
            if (value > kMaxParameterValue)
                return 0; // past the cap: rebuilt by the state machine
            hasValue = true;
        } else if (c == ';' || c == ':') {
            if (count + 1 >= kMaxParameters)
                return 0;
            store(count);
            previous = hasValue ? value : -1;
            ++count;
            m_csiSub[count] = c == ':';
            value = 0;
            hasValue = false;
        } else if (isFinal(c)) {
            store(count);
            m_csiParamCount = count;
            const int lastValue = hasValue ? value : -1;
            const auto colour = [](int v) { return v == 38 || v == 48; };
            if (c == 'm' && m_leaderCount == 0 && !m_faint && !m_concealed && !faintOrConcealed && !colour(lastValue)
                && !(count >= 1 && colour(previous) && lastValue == 5))
                return j + 1; // a colour or rendition the engine takes as it is: nothing to report
            finishCsi(data, at, j, true);
            return j + 1;
        } else {
            return 0;
        }
    }
    return 0;
}

size_t ControlStringFilter::stepCsi(const char *data, size_t pos, size_t length)
{
    for (; pos < length; ++pos) {
        const auto c = static_cast<unsigned char>(data[pos]);
        if (c == kEsc) {
            startEscape(); // the sequence is abandoned
            m_spanStart = pos + 1;
            return pos + 1;
        }
        if (isCancel(c))
            break;
        if (isControl(c)) {
            if (!isIgnored(c))
                forward(data + pos, 1, false, false);
            continue;
        }
        if (m_csiPart == CsiPart::Leader) {
            if (isLeader(c)) {
                if (m_leaderCount < kMaxIntermediates)
                    m_leader[m_leaderCount++] = char(c);
                continue;
            }
            m_csiPart = CsiPart::Parameters;
        }
        if (m_csiPart == CsiPart::Parameters) {
            if (c >= '0' && c <= '9') {
                addCsiDigit(c);
                continue;
            }
            if (c == ';' || c == ':') {
                addCsiSeparator(c);
                continue;
            }
            m_csiPart = CsiPart::Intermediates;
        }
        if (isIntermediate(c)) {
            if (m_intermediateCount < kMaxIntermediates)
                m_intermediates[m_intermediateCount++] = char(c);
            continue;
        }
        if (isFinal(c)) {
            m_state = State::Ground;
            m_spanStart = pos + 1;
            finishCsi(data, pos, pos, false);
            return pos + 1;
        }
        break; // a byte the engine refuses: it drops the sequence there, and so do we
    }
    if (pos == length) {
        m_spanStart = length;
        return length;
    }
    m_state = State::Ground;
    m_spanStart = pos + 1;
    return pos + 1;
}

std::string_view ControlStringFilter::rebuildCsi(char finalByte, char *buffer) const
{
    size_t length = 0;
    buffer[length++] = char(kEsc);
    buffer[length++] = '[';
    std::memcpy(buffer + length, m_leader, size_t(m_leaderCount));
    length += size_t(m_leaderCount);
    for (int i = 0; i < parameterCount(); ++i) {
        if (i > 0)
            buffer[length++] = m_csiSub[i] ? ':' : ';';
        if (m_csiHasValue[i]) {
            char digits[8];
            int n = 0;
            for (int v = m_csiParams[i]; n == 0 || v > 0; v /= 10)
                digits[n++] = char('0' + v % 10);
            while (n > 0)
                buffer[length++] = digits[--n];
        }
    }
    std::memcpy(buffer + length, m_intermediates, size_t(m_intermediateCount));
    length += size_t(m_intermediateCount);
    buffer[length++] = finalByte;
    return {buffer, length};
}

void ControlStringFilter::finishCsi(const char *data, size_t start, size_t finalPos, bool inSpan)
{
    const char finalByte = data[finalPos];
    const bool plain = m_leaderCount == 0 && m_intermediateCount == 0;
    if (plain && finalByte == 'm') {
        const int kept = parametersBeforeUnfinishedColour();
        if (kept < parameterCount()) {
            if (inSpan) {
                flushSpan(data, start);
                m_spanStart = finalPos + 1;
                inSpan = false;
            }
            if (kept == 0) {
                m_textOpen = false;
                return;
            }
            m_csiParamCount = kept - 1;
        }
    }
    const bool decPrivate = m_leaderCount == 1 && m_leader[0] == '?' && m_intermediateCount == 0;
    const bool softReset = m_leaderCount == 0 && m_intermediateCount == 1 && m_intermediates[0] == '!' && finalByte == 'p';
    const bool modeSwitch = decPrivate && (finalByte == 'h' || finalByte == 'l');
    const bool eraseHistory = plain && finalByte == 'J' && parameterCount() == 1 && parameter(0) == 3;
    bool faint = m_faint;
    bool concealed = m_concealed;
    const bool renditionChange = plain && finalByte == 'm' && renditionChanges(faint, concealed);

    if (plain && finalByte == 'b') {
        // REP: libvterm loops for ever when the last character has no width; the emulator repeats it.
        if (inSpan) {
            flushSpan(data, start);
            m_spanStart = finalPos + 1;
        }
        m_textOpen = false;
        m_sink.repeatLastCharacter(std::max(parameter(0), 1));
        return;
    }
    if (!inSpan) {
        char buffer[8 + 3 * kMaxIntermediates + 6 * kMaxParameters];
        forwardOwn(rebuildCsi(finalByte, buffer));
    } else if (modeSwitch || softReset || eraseHistory || renditionChange) {
        // The engine applies the sequence first, so that both sides agree on the order of events.
        m_lastWasText = false;
        flushSpan(data, finalPos + 1);
    }

    if (modeSwitch) {
        for (int i = 0; i < parameterCount(); ++i)
            m_sink.privateMode(parameter(i), finalByte == 'h');
    } else if (softReset) {
        // libvterm 0.1.4 reads DECSTR as a leader it never receives: its character sets stay.
        m_faint = m_concealed = false;
        m_sink.terminalReset();
    } else if (eraseHistory) {
        m_sink.eraseScrollback();
    } else if (renditionChange) {
        m_faint = faint;
        m_concealed = concealed;
        m_sink.faintAndConcealed(faint, concealed);
    }
}

// libvterm 0.1 reads the palette of a colour (38, 48) and the index of a 256-colour one from
// past the end of its argument list when they are missing: numbers left there by an earlier
// sequence. Such an unfinished colour is dropped, with anything after it (nothing can follow).
// Returns how many parameters come before it (all of them when there is none).
int ControlStringFilter::parametersBeforeUnfinishedColour() const
{
    const int count = parameterCount();
    const auto value = [this](int i) { return m_csiHasValue[i] ? m_csiParams[i] : -1; };
    const auto colour = [&value](int i) { return value(i) == 38 || value(i) == 48; };
    // Only a colour among the last two parameters can be unfinished.
    if (!colour(count - 1) && !(count >= 2 && colour(count - 2) && value(count - 1) == 5))
        return count;
    for (int i = 0; i < count;) {
        if (value(i) == 38 || value(i) == 48) {
            if (i + 1 >= count || (value(i + 1) == 5 && i + 2 >= count))
                return i;
            const int palette = value(i + 1);
            i += 1 + (palette == 5 ? 1 : palette == 2 ? std::min(3, count - i - 2) : 0);
        }
        // The engine then steps past the parameter and its sub-parameters.
        while (i + 1 < count && m_csiSub[i + 1])
            ++i;
        ++i;
    }
    return count;
}

// Whether a parameter reads 2 or 8 (perhaps as a colour argument): only then can SGR turn on
// faint or concealed text.
bool ControlStringFilter::mentionsFaintOrConcealed() const
{
    for (int i = 0; i < parameterCount(); ++i)
        if (parameter(i) == 2 || parameter(i) == 8)
            return true;
    return false;
}

bool ControlStringFilter::renditionChanges(bool &faint, bool &concealed) const
{
    if (!m_faint && !m_concealed && !mentionsFaintOrConcealed())
        return false; // the common colour sequences stay in one piece for the engine
    const int count = parameterCount();
    for (int i = 0; i < count; ++i) {
        if (m_csiSub[i])
            continue;
        switch (parameter(i)) {
        case 0: faint = concealed = false; break;
        case 2: faint = true; break;
        case 22: faint = false; break;
        case 8: concealed = true; break;
        case 28: concealed = false; break;
        case 38:
        case 48:
        case 58:
            // Colour arguments in the ';' form are not renditions of their own.
            if (i + 1 < count && !m_csiSub[i + 1])
                i += parameter(i + 1) == 5 ? 2 : parameter(i + 1) == 2 ? 4 : 0;
            break;
        default: break;
        }
    }
    return faint != m_faint || concealed != m_concealed;
}

// ---- strings (OSC, DCS, SOS, PM, APC) ----------------------------------------------------------

void ControlStringFilter::beginString(ControlStringKind kind)
{
    m_state = State::String;
    m_stringKind = kind;
    m_string.clear();
    m_stringOverflow = false;
}

void ControlStringFilter::appendString(const char *data, size_t length)
{
    if (m_stringOverflow || length == 0)
        return;
    if (m_stringKind == ControlStringKind::Ignored)
        return;
    if (m_string.size() + length > m_stringLimit) {
        m_stringOverflow = true;
        std::string().swap(m_string);
        return;
    }
    m_string.append(data, length);
}

void ControlStringFilter::endString(bool deliver, size_t resumeAt)
{
    if (deliver && !m_stringOverflow && m_stringKind != ControlStringKind::Ignored)
        m_sink.controlString(m_stringKind, m_string);
    if (m_string.capacity() > (64u << 10))
        std::string().swap(m_string);
    else
        m_string.clear();
    m_stringOverflow = false;
    m_state = State::Ground;
    m_spanStart = resumeAt;
}

size_t ControlStringFilter::stepString(const char *data, size_t pos, size_t length)
{
    while (pos < length) {
        if (m_state == State::StringEscape) {
            const auto c = static_cast<unsigned char>(data[pos]);
            if (c == '\\') {
                endString(true, pos + 1);
                return pos + 1;
            }
            if (isCancel(c)) {
                endString(false, pos + 1);
                return pos + 1;
            }
            if (isControl(c) && c != kEsc) {
                ++pos;
                continue;
            }
            // Any other byte abandons the string; its ESC starts a new escape sequence.
            endString(false, pos);
            startEscape();
            return pos;
        }
        size_t end = pos;
        while (end < length && !isControl(static_cast<unsigned char>(data[end])))
            ++end;
        appendString(data + pos, end - pos);
        pos = end;
        if (pos == length)
            break;
        const auto c = static_cast<unsigned char>(data[pos]);
        if (c == kBel) {
            endString(true, pos + 1);
            return pos + 1;
        }
        if (isCancel(c)) {
            endString(false, pos + 1);
            return pos + 1;
        }
        if (c == kEsc)
            m_state = State::StringEscape;
        ++pos; // other controls inside a string are ignored, as xterm does
    }
    m_spanStart = length;
    return length;
}

} // namespace terminal
