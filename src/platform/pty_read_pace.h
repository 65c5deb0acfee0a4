#pragma once
// How fast a pty's output may be read once a burst has been taken: a bucket that holds `burst`
// bytes and refills at `bytesPerSecond`. Output beyond it waits in the kernel, which holds the
// child back. For a child that drops what it cannot send (a terminal multiplexer's client, whose
// server skips the updates a slow terminal would never show), a flood then costs the child far
// less; interactive bursts smaller than the bucket are never delayed, and a read after a quiet
// spell is always made at once.

#include <QtGlobal>

#include <chrono>
#include <functional>

struct PtyReadPace {
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    qsizetype burst = 0;
    qsizetype bytesPerSecond = 0; // 0: output is read as fast as it comes
    Clock clock;                  // std::chrono::steady_clock when empty

    bool paced() const { return bytesPerSecond > 0; }
};
