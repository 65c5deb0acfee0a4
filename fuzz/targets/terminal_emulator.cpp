// The emulator, fed any bytes: nothing crashes or hangs, and the screen does not depend on where
// the writes are cut (the same output written whole, and in chunks, at the same resizes).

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
    TerminalEmulator chunked(TerminalSession::kScrollback);
    ScreenRecorder chunkedRecorder(chunked);
    session->play(chunked, session->chunked);
    const std::string difference = firstDifference(ScreenSnapshot::of(whole, wholeRecorder),
                                                   ScreenSnapshot::of(chunked, chunkedRecorder));
    if (!difference.empty())
        fuzzFailure("written whole / in chunks: " + difference);
    return 0;
}
