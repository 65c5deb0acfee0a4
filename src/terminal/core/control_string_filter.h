#pragma once
// Splits and cleans the child's byte stream before the escape-sequence engine sees it.
//
// The engine, libvterm 0.1.4, trusts its input further than a program's output deserves: a
// control sequence with more than 16 parameters writes past its argument array, a parameter of
// 20 digits overflows, a UTF-8 sequence left open at the end of one run of text overflows its
// decoder's buffer in the next, and it keeps only the last fragment of an OSC or DCS string that
// arrives in several writes. So the engine is only ever given well-formed input:
//  - text is valid UTF-8: each invalid sequence becomes one U+FFFD (per maximal subpart, as the
//    Unicode standard recommends); NUL, DEL and C1 controls written in UTF-8 are dropped;
//  - escape and control sequences reach it whole, in one call, rebuilt when they must be: at most
//    16 parameters (further ones are ignored) and each at most 65535, as xterm caps them;
//  - OSC and DCS strings are collected here whole and bounded, and handed over once; SOS, PM and
//    APC strings are dropped;
//  - a UTF-8 character cut by the end of a write is held back until the next one completes it.
// Between two writes the engine therefore always rests in its ground state, and the emulator may
// inject sequences of its own (on resize). The filter also reports what the engine keeps to
// itself or gets wrong: DEC private modes (bracketed paste, focus reporting, SGR mouse), resets,
// ED 3, faint and concealed text, and REP, which the emulator performs itself.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace terminal {

enum class ControlStringKind : uint8_t { Osc, Dcs, Ignored /* SOS, PM, APC */ };

class ControlStringSink {
public:
    virtual ~ControlStringSink() = default;
    // Bytes for the escape-sequence engine, in order. `continuesText`: the previous call ended in
    // text and this one begins with text, nothing in between, so for the engine the two are one
    // run of text cut in two (which matters to a combining mark at the start of this one).
    virtual void passThrough(const char *data, size_t length, bool continuesText) = 0;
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
    // REP (CSI Ps b): print the last printed character `count` times more (at least once).
    virtual void repeatLastCharacter(int count) = 0;
};

class ControlStringFilter {
public:
    // Larger strings are dropped whole (never truncated); memory stays bounded meanwhile.
    static constexpr size_t kDefaultStringLimit = 8u << 20;
    // libvterm's argument array; xterm's largest parameter value.
    static constexpr int kMaxParameters = 16;
    static constexpr int kMaxParameterValue = 65535;
    // Intermediate and leader bytes kept for a sequence, as many as libvterm keeps.
    static constexpr int kMaxIntermediates = 15;
    // libvterm decodes a run of text into a stack array sized by the rest of its input: longer
    // runs are handed over in pieces.
    static constexpr size_t kMaxEngineWrite = 64u << 10;

    explicit ControlStringFilter(ControlStringSink &sink, size_t stringLimit = kDefaultStringLimit);

    void feed(const char *data, size_t length);
    size_t stringLimit() const { return m_stringLimit; }
    // Bytes kept for a string being collected (for tests of the bound).
    size_t pendingStringBytes() const { return m_string.size(); }

private:
    enum class State : uint8_t { Ground, Escape, Csi, String, StringEscape };

    size_t completeHeldCharacter(const char *data, size_t length);
    size_t scanGround(const char *data, size_t pos, size_t length);
    size_t scanPlainCsi(const char *data, size_t at, size_t length);
    void endSingleShift(const char *data, size_t end);
    size_t stepEscape(const char *data, size_t pos);
    size_t stepCsi(const char *data, size_t pos, size_t length);
    size_t stepString(const char *data, size_t pos, size_t length);
    void startEscape();
    void finishEscape(unsigned char finalByte);
    void startCsi();
    void addCsiDigit(unsigned char c);
    void addCsiSeparator(unsigned char c);
    void finishCsi(const char *data, size_t start, size_t finalPos, bool inSpan);
    std::string_view rebuildCsi(char finalByte, char *buffer) const;
    int parameter(int i) const { return m_csiHasValue[i] ? m_csiParams[i] : 0; }
    bool renditionChanges(bool &faint, bool &concealed) const;
    bool mentionsFaintOrConcealed() const;
    int parametersBeforeUnfinishedColour() const;
    int parameterCount() const { return m_csiParamCount < kMaxParameters ? m_csiParamCount + 1 : kMaxParameters; }
    void beginString(ControlStringKind kind);
    void endString(bool deliver, size_t resumeAt);
    void appendString(const char *data, size_t length);

    // What reaches the engine: the pending span of the current write, or bytes of the filter's own.
    void flushSpan(const char *data, size_t end);
    void forward(const char *data, size_t length, bool startsWithText, bool endsWithText);
    void forwardOwn(std::string_view bytes) { forward(bytes.data(), bytes.size(), false, false); }

    ControlStringSink &m_sink;
    size_t m_stringLimit;
    State m_state = State::Ground;

    // Pass-through span of the current write.
    size_t m_spanStart = 0;
    // The last element scanned was text (a character, not a control or a sequence), and it was
    // not ASCII; the engine's last input ended in text.
    bool m_lastWasText = false;
    bool m_lastTextWasMultibyte = false;
    bool m_textOpen = false;
    // A character set was designated: libvterm then decodes ASCII with that set's table, which
    // stops at the first byte past ASCII, and a run that begins past ASCII with UTF-8, which goes
    // on through ASCII. Text is handed over in runs of one kind, so that ASCII is always decoded
    // by its set and the cuts are the same however the writes fall.
    bool m_charsetDesignated = false;
    // A single shift (SS2, SS3) makes libvterm decode the next character alone.
    bool m_singleShift = false;
    // A UTF-8 character cut by the end of the previous write.
    char m_heldChar[4] = {};
    size_t m_heldLength = 0;

    // Escape and CSI being read.
    char m_intermediates[kMaxIntermediates] = {};
    int m_intermediateCount = 0;
    char m_leader[kMaxIntermediates] = {};
    int m_leaderCount = 0;
    enum class CsiPart : uint8_t { Leader, Parameters, Intermediates };
    CsiPart m_csiPart = CsiPart::Leader;
    int m_csiParamCount = 0;
    int m_csiParams[kMaxParameters] = {};
    bool m_csiHasValue[kMaxParameters] = {};
    bool m_csiSub[kMaxParameters] = {}; // the parameter followed a ':' (a sub-parameter of the one before)
    bool m_faint = false;
    bool m_concealed = false;

    // String collection.
    ControlStringKind m_stringKind = ControlStringKind::Osc;
    std::string m_string;
    bool m_stringOverflow = false;
};

} // namespace terminal
