// The emulator, fed any bytes: nothing crashes or hangs, and the screen does not depend on where
// the writes are cut (the same output written whole, and in chunks, at the same resizes), nor on
// whether runs of plain text go straight into the grid or through the escape-sequence engine.

#include "fuzz_check.h"
#include "terminal_session.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::optional<TerminalSession> session = TerminalSession::fromFuzzInput(data, size);
    if (!session)
        return 0;
    TerminalEmulator whole(TerminalSession::kScrollback);
    ScreenRecorder wholeRecorder(whole);
    session->play(whole, session->whole);
    const ScreenSnapshot expected = ScreenSnapshot::of(whole, wholeRecorder);

    TerminalEmulator chunked(TerminalSession::kScrollback);
    ScreenRecorder chunkedRecorder(chunked);
    session->play(chunked, session->chunked);
    std::string difference = firstDifference(expected, ScreenSnapshot::of(chunked, chunkedRecorder));
    if (!difference.empty())
        fuzzFailure("written whole / in chunks: " + difference);

    TerminalEmulator engineOnly(TerminalSession::kScrollback);
    engineOnly.setDirectTextPlacement(false);
    ScreenRecorder engineOnlyRecorder(engineOnly);
    session->play(engineOnly, session->whole);
    difference = firstDifference(expected, ScreenSnapshot::of(engineOnly, engineOnlyRecorder));
    if (!difference.empty())
        fuzzFailure("text placed directly / through the engine: " + difference);
    return 0;
}
