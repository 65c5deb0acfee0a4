#pragma once
// Time as the workspace model sees it: a monotonic "now" and timers. The model takes a clock so
// that its time rules (quiet periods, debounces, confirmation delays) can be driven by a clock that
// tests advance by hand; the program uses the system's.

#include <chrono>
#include <functional>
#include <memory>

class ClockTimer {
public:
    virtual ~ClockTimer() = default; // destroying the handle cancels the timer
};

class Clock {
public:
    using Duration = std::chrono::milliseconds;
    // Monotonic, from an arbitrary origin.
    using TimePoint = std::chrono::milliseconds;

    virtual ~Clock() = default;
    virtual TimePoint now() const = 0;
    // Calls `action` once `delay` has passed, and again every `delay` when `repeat`, until the handle
    // is destroyed. Actions run on the thread's event loop (the system clock) or inside `advance`
    // (a manual clock), never inside `schedule` itself.
    virtual std::unique_ptr<ClockTimer> schedule(Duration delay, bool repeat, std::function<void()> action) = 0;

    // Steady time and QTimer.
    static Clock &system();
};
