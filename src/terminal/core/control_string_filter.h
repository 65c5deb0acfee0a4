#pragma once
// Splits the child's byte stream before the escape-sequence engine sees it.
//
// libvterm 0.1.4 keeps only the last fragment of an OSC or DCS string that arrives in several
// writes, so every such string is collected here, whole and bounded, and handed over once. The
// filter also holds back an escape sequence or a UTF-8 character cut by the end of a write, so
// that between two writes the engine's parser always rests in its ground state: the emulator can
// then inject its own sequences (on resize) without breaking the child's. Last, it watches the
// DEC private modes that the engine keeps to itself (bracketed paste, focus reporting, SGR mouse).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace terminal {

enum class ControlStringKind : uint8_t { Osc, Dcs, Ignored /* SOS, PM, APC */ };

class ControlStringSink {
public:
    virtual ~ControlStringSink() = default;
    // Bytes for the escape-sequence engine, in order.
    virtual void passThrough(const char *data, size_t length) = 0;
    // A complete OSC or DCS body (between introducer and terminator, C0 controls removed).
    virtual void controlString(ControlStringKind kind, std::string_view body) = 0;
    // CSI ? Pm h / l, one call per parameter.
    virtual void privateMode(int mode, bool enabled) = 0;
    // RIS (ESC c) or DECSTR (CSI ! p): the engine resets its modes.
    virtual void terminalReset() = 0;
    // ED 3 (CSI 3 J): the program asks for the scroll-back to be erased (as `clear` does).
    virtual void eraseScrollback() = 0;
    // Faint (SGR 2) and concealed (SGR 8) text, which libvterm 0.1 does not keep: reported each
    // time they change, after the engine has taken everything before the SGR sequence.
    virtual void faintAndConcealed(bool faint, bool concealed) = 0;
};

class ControlStringFilter {
public:
    // Larger strings are dropped whole (never truncated); memory stays bounded meanwhile.
    static constexpr size_t kDefaultStringLimit = 8u << 20;
    // A sequence longer than this is forwarded as it comes instead of being held back.
    static constexpr size_t kHoldLimit = 256;

    explicit ControlStringFilter(ControlStringSink &sink, size_t stringLimit = kDefaultStringLimit);

    void feed(const char *data, size_t length);
    // Whether the engine's parser has been left in its ground state (nothing half-forwarded).
    bool engineAtGround() const { return !m_forwardedPartialSequence; }
    size_t stringLimit() const { return m_stringLimit; }
    // Bytes kept for a string being collected (for tests of the bound).
    size_t pendingStringBytes() const { return m_string.size(); }

private:
    enum class State : uint8_t { Ground, Escape, Csi, String, StringEscape };

    size_t scanGround(const char *data, size_t pos, size_t length);
    size_t scanPlainCsi(const char *data, size_t at, size_t length);
    size_t stepEscape(const char *data, size_t pos, size_t length);
    size_t stepCsi(const char *data, size_t pos, size_t length);
    size_t stepString(const char *data, size_t pos, size_t length);
    void startSequence(size_t pos);
    void beginString(ControlStringKind kind, const char *data, size_t afterIntroducer);
    void endString(bool deliver, size_t resumeAt);
    void finishCsi(const char *data, size_t finalPos);
    void applyRendition(const char *data, size_t finalPos);
    bool mentionsFaintOrConcealed() const;
    void forwardThrough(const char *data, size_t end);
    void flushSpan(const char *data, size_t end);
    void holdTail(const char *data, size_t length);
    void appendString(const char *data, size_t length);

    ControlStringSink &m_sink;
    size_t m_stringLimit;
    State m_state = State::Ground;

    // Pass-through span of the current feed and the sequence being watched.
    size_t m_spanStart = 0;
    size_t m_sequenceStart = 0;
    bool m_sequenceInHeld = false; // the sequence began in an earlier write (its bytes are in m_held)
    std::string m_held;
    bool m_forwardedPartialSequence = false;

    // Escape and CSI details.
    int m_escIntermediates = 0;
    bool m_csiPrivate = false;
    bool m_csiBang = false;
    bool m_csiOther = false; // intermediates or leaders that make the sequence not a mode switch
    bool m_csiFirst = true;
    int m_csiParamCount = 0;
    int m_csiParams[16] = {};
    bool m_csiSub[16] = {}; // the parameter followed a ':' (a sub-parameter of the one before)
    bool m_csiHasDigit = false;
    bool m_faint = false;
    bool m_concealed = false;

    // String collection.
    ControlStringKind m_stringKind = ControlStringKind::Osc;
    std::string m_string;
    bool m_stringOverflow = false;
};

} // namespace terminal
