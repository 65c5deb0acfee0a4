#pragma once
// Kestrune's terminal emulator component. The rest of Kestrune talks to this class only; the
// escape-sequence engine behind it (libvterm's parser and state layer today) never leaks out of
// the platform folder, so it can be replaced without touching a caller.

#include <QByteArray>
#include <QObject>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <vector>

// A colour as the program set it: the default colour, one of the 256 palette entries, or RGB.
// Packed in 32 bits: the top byte is the kind, the low 24 bits the index or 0xRRGGBB.
struct TerminalColor {
    enum Kind : uint8_t { Default = 0, Indexed = 1, Rgb = 2 };
    uint32_t packed = 0;

    static constexpr TerminalColor defaultColor() { return {}; }
    static constexpr TerminalColor indexed(uint8_t i) { return {uint32_t(Indexed) << 24 | i}; }
    static constexpr TerminalColor rgb(uint8_t r, uint8_t g, uint8_t b)
    {
        return {uint32_t(Rgb) << 24 | uint32_t(r) << 16 | uint32_t(g) << 8 | b};
    }
    constexpr Kind kind() const { return Kind(packed >> 24); }
    constexpr uint8_t index() const { return uint8_t(packed & 0xff); }
    constexpr uint32_t rgbValue() const { return packed & 0xffffff; }
    friend constexpr bool operator==(TerminalColor, TerminalColor) = default;
};

namespace CellAttr {
enum : uint16_t {
    Bold = 1 << 0,
    Italic = 1 << 1,
    Underline = 1 << 2,       // single
    DoubleUnderline = 1 << 3,
    CurlyUnderline = 1 << 4,
    Strike = 1 << 5,
    Inverse = 1 << 6,
    Dim = 1 << 7,
    Hidden = 1 << 8,
    Blink = 1 << 9,
};
}

// One screen cell. `ch` is the first code point (0 for an empty cell); a wide character sets
// `width` 2 and the cell to its right is a continuation cell with `ch` == kWideContinuation,
// which is never drawn. Combining marks are reached through TerminalEmulator::cellText.
struct TerminalCell {
    static constexpr char32_t kWideContinuation = 0xFFFFFFFF;
    char32_t ch = 0;
    TerminalColor fg;
    TerminalColor bg;
    uint16_t attrs = 0;
    uint8_t width = 1;
    uint8_t combining = 0; // non-zero when the cell carries combining marks
};

struct TerminalKeyModifiers {
    bool shift = false;
    bool alt = false;
    bool ctrl = false;
};

enum class TerminalKey {
    Enter, Tab, Backspace, Escape, Up, Down, Left, Right, Insert, Delete, Home, End, PageUp, PageDown,
    F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
    KeypadEnter,
};

class TerminalEmulator : public QObject {
    Q_OBJECT
public:
    // scrollbackLimit: lines kept above the screen (10000 for tabs, 2000 for the login dialog).
    explicit TerminalEmulator(int scrollbackLimit, QObject *parent = nullptr);
    ~TerminalEmulator() override;

    // Output of the child, in any chunking: UTF-8 and escape sequences may be split anywhere.
    void write(QByteArrayView bytes);
    // Runs of plain text go straight into the grid (the default); off, every character takes the
    // escape-sequence engine's path, which must give the same screen (for comparisons).
    void setDirectTextPlacement(bool enabled);

    int columns() const;
    int rows() const;
    // Emits sizeChanged when the size really changes; the screen's content is kept (reflow not required).
    void resize(int columns, int rows);

    // Lines are addressed from -scrollbackCount() (oldest history line) to rows() - 1 (bottom of the screen).
    int scrollbackCount() const;
    int scrollbackLimit() const;
    // Memory held by the scroll-back lines (their compact form and index), for measurements.
    size_t scrollbackBytes() const;
    // Cells of one line, always exactly columns() long for screen lines; history lines are padded
    // or cut to the current width.
    void lineCells(int line, std::vector<TerminalCell> &out) const;
    // The full text of the cell (its code point plus combining marks); empty for an empty cell.
    QString cellText(int line, int column) const;
    // The text of a line, trailing blanks removed; wide continuation cells contribute nothing.
    QString lineText(int line) const;
    // Whether the line continues on the next one because the text wrapped (not a hard newline).
    bool lineWrapped(int line) const;

    QPoint cursor() const; // x = column, y = screen row
    bool cursorVisible() const;
    bool altScreenActive() const;

    // Modes the running program set.
    bool mouseReportingEnabled() const; // any of the mouse tracking modes (1000/1002/1003)
    enum class MouseTracking { Off, Clicks, Drags, Motion }; // 1000, 1002, 1003
    MouseTracking mouseTracking() const;
    bool mouseSgrEncoding() const; // 1006: reports as CSI < b;x;y M/m
    bool bracketedPasteEnabled() const;
    bool focusReportingEnabled() const;

    // Input toward the child. All of these emit `output` with the encoded bytes.
    void sendText(const QString &text);                  // typed text, input-method commits
    void sendKey(TerminalKey key, TerminalKeyModifiers mods);
    void sendChar(char32_t ch, TerminalKeyModifiers mods); // Ctrl/Alt combinations of a character
    void paste(const QString &text);                     // wraps in bracketed paste when the program asked
    void sendFocus(bool focused);                        // only when focus reporting is on

    // Damage since the last call: which screen rows changed and how many lines scrolled into the
    // history. The view calls this once per frame.
    struct Damage {
        std::vector<bool> rows; // size rows(); true = changed
        int scrolledIntoHistory = 0;
        bool all = false;       // resize, screen switch, clear
    };
    Damage takeDamage();

signals:
    void output(const QByteArray &bytes);       // bytes toward the child
    void sizeChanged(int columns, int rows);
    void bell();
    void titleChanged(const QString &title);
    // Private OSC sequences (52 clipboard, ...): code and the ';'-separated arguments, whole.
    void privateOsc(const QString &code, const QStringList &args);
    // Something on screen changed; emitted at most once per write().
    void damaged();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
