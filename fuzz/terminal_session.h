#pragma once
// A terminal session made of a fuzzing input, for the targets that check the emulator (and for
// later ones that compare it with another implementation): the first four bytes give the screen
// size and the seed of the cuts, the rest is the program's output. The output is played in two
// ways that must give the same screen: written whole between resizes, and cut into chunks of
// 1 byte to 4 KiB at the same resizes, as a pseudo-terminal may deliver it.

#include "terminal/core/terminal_emulator.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct SessionStep {
    size_t begin = 0; // a write of output[begin, end)
    size_t end = 0;
    int columns = 0; // or, when non-zero, a resize
    int rows = 0;
};

struct TerminalSession {
    static constexpr int kScrollback = 100;
    int columns = 80;
    int rows = 24;
    std::string_view output;
    std::vector<SessionStep> whole;
    std::vector<SessionStep> chunked;

    static std::optional<TerminalSession> fromFuzzInput(const uint8_t *data, size_t size);
    // Runs the steps on an emulator of the session's first size.
    void play(TerminalEmulator &terminal, const std::vector<SessionStep> &steps) const;
};

// Everything a user can see of a terminal, and what it said back to the program: every cell of
// the history and the screen (text, colours, attributes, width), wrap marks, cursor, modes, the
// last title, private OSC sequences and answers. The bell is left out: it is rate-limited by the
// clock.
class ScreenRecorder {
public:
    explicit ScreenRecorder(TerminalEmulator &terminal);
    std::string answers;
    std::string title;
    std::vector<std::string> privateOscs;
};

struct ScreenLine {
    std::vector<TerminalCell> cells;
    QString text; // with the combining marks, which the cells only flag
    bool wrapped = false;
};

struct ScreenSnapshot {
    std::vector<ScreenLine> lines; // history first
    int columns = 0;
    int rows = 0;
    int cursorColumn = 0;
    int cursorRow = 0;
    bool cursorVisible = false;
    bool altScreen = false;
    int mouseTracking = 0;
    bool mouseSgr = false;
    bool bracketedPaste = false;
    bool focusReporting = false;
    std::string answers;
    std::string title;
    std::vector<std::string> privateOscs;

    static ScreenSnapshot of(const TerminalEmulator &terminal, const ScreenRecorder &recorder);
};

// Where two snapshots differ first, in words; empty when they are the same.
std::string firstDifference(const ScreenSnapshot &expected, const ScreenSnapshot &actual);

// Invariants of one emulator at any time: the cursor on the screen, the history within its limit.
void checkTerminalShape(const TerminalEmulator &terminal);
