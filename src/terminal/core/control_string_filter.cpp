#include "terminal/core/control_string_filter.h"

#include <cstring>

namespace terminal {

namespace {
constexpr unsigned char kEsc = 0x1b;
constexpr unsigned char kBel = 0x07;
constexpr unsigned char kCan = 0x18;
constexpr unsigned char kSub = 0x1a;
constexpr int kMaxModeValue = 1000000;

bool isCancel(unsigned char c) { return c == kCan || c == kSub; }
bool isControl(unsigned char c) { return c < 0x20 || c == 0x7f; }

// Length of the UTF-8 tail cut by the end of the buffer (0 when the buffer ends on a boundary).
size_t incompleteUtf8Tail(const char *data, size_t from, size_t length)
{
    for (size_t k = 1; k <= 3 && k <= length - from; ++k) {
        const auto b = static_cast<unsigned char>(data[length - k]);
        if ((b & 0xC0) == 0x80)
            continue;
        if (b < 0xC0)
            return 0;
        const size_t need = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
        return need > k ? k : 0;
    }
    return 0;
}
} // namespace

ControlStringFilter::ControlStringFilter(ControlStringSink &sink, size_t stringLimit)
    : m_sink(sink), m_stringLimit(stringLimit)
{
}

void ControlStringFilter::feed(const char *data, size_t length)
{
    m_spanStart = 0;
    size_t pos = 0;
    if (m_state == State::Ground && !m_held.empty()) {
        // Complete the character that the previous write cut.
        const auto lead = static_cast<unsigned char>(m_held[0]);
        const size_t need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
        while (m_held.size() < need && pos < length && (static_cast<unsigned char>(data[pos]) & 0xC0) == 0x80)
            m_held.push_back(data[pos++]);
        if (m_held.size() < need && pos == length)
            return; // still incomplete: keep waiting
        m_sink.passThrough(m_held.data(), m_held.size());
        m_held.clear();
        m_spanStart = pos;
    } else if (m_state == State::Escape || m_state == State::Csi) {
        m_sequenceStart = 0; // the sequence continues at the start of this write
    }

    while (pos < length) {
        switch (m_state) {
        case State::Ground: pos = scanGround(data, pos, length); break;
        case State::Escape: pos = stepEscape(data, pos, length); break;
        case State::Csi: pos = stepCsi(data, pos, length); break;
        case State::String:
        case State::StringEscape: pos = stepString(data, pos, length); break;
        }
    }

    switch (m_state) {
    case State::Ground: {
        const size_t tail = incompleteUtf8Tail(data, m_spanStart, length);
        flushSpan(data, length - tail);
        if (tail)
            m_held.assign(data + length - tail, tail);
        break;
    }
    case State::Escape:
    case State::Csi:
        holdTail(data, length);
        break;
    case State::String:
    case State::StringEscape:
        break;
    }
}

size_t ControlStringFilter::scanGround(const char *data, size_t pos, size_t length)
{
    for (;;) {
        const void *esc = std::memchr(data + pos, kEsc, length - pos);
        if (!esc)
            return length;
        const size_t at = static_cast<const char *>(esc) - data;
        const size_t end = scanPlainCsi(data, at, length);
        if (end == 0) {
            startSequence(at);
            return at + 1;
        }
        pos = end;
    }
}

// The common case, in one tight loop: a whole CSI with only numeric parameters (SGR, cursor
// movement, erasing) inside this write. Returns where it ends, or 0 to leave it to the state
// machine (leaders, intermediates, controls inside, or cut by the end of the write).
size_t ControlStringFilter::scanPlainCsi(const char *data, size_t at, size_t length)
{
    if (at + 2 >= length || data[at + 1] != '[')
        return 0;
    m_csiPrivate = m_csiBang = m_csiOther = false;
    m_csiParamCount = 0;
    m_csiParams[0] = 0;
    m_csiSub[0] = false;
    for (size_t j = at + 2; j < length; ++j) {
        const auto c = static_cast<unsigned char>(data[j]);
        if (c >= '0' && c <= '9') {
            if (m_csiParamCount < 16) {
                int &p = m_csiParams[m_csiParamCount];
                p = p >= kMaxModeValue ? kMaxModeValue : p * 10 + (c - '0');
            }
        } else if (c == ';' || c == ':') {
            if (m_csiParamCount < 16 && ++m_csiParamCount < 16) {
                m_csiParams[m_csiParamCount] = 0;
                m_csiSub[m_csiParamCount] = c == ':';
            }
        } else if (c >= 0x40 && c <= 0x7e) {
            if (c == 'J' || (c == 'm' && (m_faint || m_concealed || mentionsFaintOrConcealed())))
                finishCsi(data, j);
            return j + 1;
        } else {
            return 0;
        }
    }
    return 0;
}

void ControlStringFilter::startSequence(size_t pos)
{
    m_state = State::Escape;
    m_sequenceStart = pos;
    m_sequenceInHeld = false;
    m_escIntermediates = 0;
}

void ControlStringFilter::holdTail(const char *data, size_t length)
{
    if (!m_sequenceInHeld)
        flushSpan(data, m_sequenceStart);
    m_held.append(data + m_sequenceStart, length - m_sequenceStart);
    m_sequenceInHeld = true;
    if (m_held.size() > kHoldLimit) {
        // Not a sequence any program sends: stop holding it and let the engine deal with it.
        m_sink.passThrough(m_held.data(), m_held.size());
        m_held.clear();
        m_sequenceInHeld = false;
        m_forwardedPartialSequence = true;
    }
}

void ControlStringFilter::flushSpan(const char *data, size_t end)
{
    if (end > m_spanStart)
        m_sink.passThrough(data + m_spanStart, end - m_spanStart);
    m_spanStart = end;
}

size_t ControlStringFilter::stepEscape(const char *data, size_t pos, size_t length)
{
    (void)length;
    const auto c = static_cast<unsigned char>(data[pos]);
    auto toEngine = [this] {
        if (m_sequenceInHeld) {
            m_sink.passThrough(m_held.data(), m_held.size());
            m_held.clear();
            m_sequenceInHeld = false;
        }
        m_forwardedPartialSequence = false;
    };
    if (c == kEsc) {
        toEngine();
        startSequence(pos);
        return pos + 1;
    }
    if (isCancel(c)) {
        toEngine();
        m_state = State::Ground;
        return pos + 1;
    }
    if (isControl(c) || c >= 0x80)
        return pos + 1; // the engine runs controls inside an escape and stays in it
    if (c >= 0x20 && c <= 0x2f) {
        ++m_escIntermediates;
        return pos + 1;
    }
    // Like the engine, ']' 'P' and '[' start their sequence whatever intermediates came first.
    switch (c) {
    case ']': beginString(ControlStringKind::Osc, data, pos + 1); return pos + 1;
    case 'P': beginString(ControlStringKind::Dcs, data, pos + 1); return pos + 1;
    case '[':
        m_state = State::Csi;
        m_csiPrivate = m_csiBang = m_csiOther = false;
        m_csiFirst = true;
        m_csiParamCount = 0;
        m_csiHasDigit = false;
        m_csiParams[0] = 0;
        m_csiSub[0] = false;
        return pos + 1;
    case 'X':
    case '^':
    case '_':
        if (m_escIntermediates == 0) {
            beginString(ControlStringKind::Ignored, data, pos + 1);
            return pos + 1;
        }
        break;
    case 'c':
        if (m_escIntermediates == 0) {
            forwardThrough(data, pos + 1);
            m_state = State::Ground;
            m_faint = m_concealed = false;
            m_sink.terminalReset();
            return pos + 1;
        }
        break;
    default: break;
    }
    toEngine();
    m_state = State::Ground;
    return pos + 1;
}

size_t ControlStringFilter::stepCsi(const char *data, size_t pos, size_t length)
{
    for (; pos < length; ++pos) {
        const auto c = static_cast<unsigned char>(data[pos]);
        if (c >= '0' && c <= '9') {
            if (m_csiParamCount < 16) {
                int &p = m_csiParams[m_csiParamCount];
                p = p >= kMaxModeValue ? kMaxModeValue : p * 10 + (c - '0');
                m_csiHasDigit = true;
            }
            m_csiFirst = false;
            continue;
        }
        if (c == ';' || c == ':') {
            if (m_csiParamCount < 16) {
                ++m_csiParamCount;
                if (m_csiParamCount < 16) {
                    m_csiParams[m_csiParamCount] = 0;
                    m_csiSub[m_csiParamCount] = c == ':';
                }
            }
            m_csiHasDigit = false;
            m_csiFirst = false;
            continue;
        }
        if (c >= 0x40 && c <= 0x7e) {
            finishCsi(data, pos);
            break;
        }
        if (c == kEsc) {
            if (m_sequenceInHeld) {
                m_sink.passThrough(m_held.data(), m_held.size());
                m_held.clear();
                m_sequenceInHeld = false;
            }
            m_forwardedPartialSequence = false;
            startSequence(pos);
            return pos + 1;
        }
        if (isControl(c) && !isCancel(c))
            continue;
        if (c >= 0x3c && c <= 0x3f && m_csiFirst) {
            if (c == '?')
                m_csiPrivate = true;
            else
                m_csiOther = true;
            continue;
        }
        if (c >= 0x20 && c <= 0x2f) {
            if (c == '!' && !m_csiPrivate)
                m_csiBang = true;
            else
                m_csiOther = true;
            m_csiFirst = false;
            continue;
        }
        break; // cancel or invalid byte: the engine drops the sequence here
    }
    if (pos == length)
        return length;
    if (m_sequenceInHeld) {
        m_sink.passThrough(m_held.data(), m_held.size());
        m_held.clear();
        m_sequenceInHeld = false;
    }
    m_forwardedPartialSequence = false;
    m_state = State::Ground;
    return pos + 1;
}

void ControlStringFilter::finishCsi(const char *data, size_t finalPos)
{
    const char finalByte = data[finalPos];
    if (m_csiPrivate && !m_csiOther && !m_csiBang && (finalByte == 'h' || finalByte == 'l')) {
        // The engine applies the sequence first, so that both sides agree on the order of events.
        forwardThrough(data, finalPos + 1);
        const int count = m_csiParamCount < 16 ? m_csiParamCount + 1 : 16;
        for (int i = 0; i < count; ++i)
            m_sink.privateMode(m_csiParams[i], finalByte == 'h');
    } else if (m_csiBang && !m_csiPrivate && !m_csiOther && finalByte == 'p') {
        forwardThrough(data, finalPos + 1);
        m_faint = m_concealed = false;
        m_sink.terminalReset();
    } else if (finalByte == 'm' && !m_csiPrivate && !m_csiOther && !m_csiBang) {
        applyRendition(data, finalPos);
    } else if (finalByte == 'J' && !m_csiPrivate && !m_csiOther && !m_csiBang && m_csiParamCount == 0
               && m_csiParams[0] == 3) {
        forwardThrough(data, finalPos + 1);
        m_sink.eraseScrollback();
    }
}

// Whether a parameter reads 2 or 8 (perhaps as a colour argument): only then can SGR turn on
// faint or concealed text.
bool ControlStringFilter::mentionsFaintOrConcealed() const
{
    const int count = m_csiParamCount < 16 ? m_csiParamCount + 1 : 16;
    for (int i = 0; i < count; ++i)
        if (m_csiParams[i] == 2 || m_csiParams[i] == 8)
            return true;
    return false;
}

void ControlStringFilter::applyRendition(const char *data, size_t finalPos)
{
    bool faint = m_faint;
    bool concealed = m_concealed;
    const int count = m_csiParamCount < 16 ? m_csiParamCount + 1 : 16;
    for (int i = 0; i < count; ++i) {
        if (m_csiSub[i])
            continue;
        switch (m_csiParams[i]) {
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
                i += m_csiParams[i + 1] == 5 ? 2 : m_csiParams[i + 1] == 2 ? 4 : 0;
            break;
        default: break;
        }
    }
    if (faint == m_faint && concealed == m_concealed)
        return; // nothing changes: the common colour sequences stay in one piece for the engine
    m_faint = faint;
    m_concealed = concealed;
    forwardThrough(data, finalPos + 1);
    m_sink.faintAndConcealed(faint, concealed);
}

void ControlStringFilter::forwardThrough(const char *data, size_t end)
{
    if (m_sequenceInHeld) {
        m_sink.passThrough(m_held.data(), m_held.size());
        m_held.clear();
        m_sequenceInHeld = false;
    }
    flushSpan(data, end);
    m_forwardedPartialSequence = false;
}

void ControlStringFilter::beginString(ControlStringKind kind, const char *data, size_t afterIntroducer)
{
    if (m_sequenceInHeld) {
        m_held.clear();
        m_sequenceInHeld = false;
    } else {
        flushSpan(data, m_sequenceStart);
    }
    if (m_forwardedPartialSequence) {
        // The engine saw the start of this escape: cancel it so that it returns to ground.
        const char cancel = kCan;
        m_sink.passThrough(&cancel, 1);
        m_forwardedPartialSequence = false;
    }
    m_spanStart = afterIntroducer;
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
            m_held.assign(1, static_cast<char>(kEsc));
            m_state = State::Escape;
            m_sequenceInHeld = true;
            m_sequenceStart = pos;
            m_escIntermediates = 0;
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
