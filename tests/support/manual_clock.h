#pragma once
// A clock that stands still until the test moves it: `advance` runs, in time order, every timer
// that falls due on the way, each seeing `now()` at its own due time.

#include "util/clock.h"

#include <memory>
#include <vector>

class ManualClock : public Clock {
public:
    TimePoint now() const override { return _now; }
    std::unique_ptr<ClockTimer> schedule(Duration delay, bool repeat, std::function<void()> action) override;

    void advance(Duration by);
    // Timers armed and not yet cancelled or spent.
    int pendingTimers() const;

private:
    struct Entry {
        TimePoint due;
        Duration interval;
        bool repeat = false;
        bool done = false;
        unsigned long order = 0;
        std::function<void()> action;
    };
    class Handle;

    TimePoint _now{0};
    unsigned long _armed = 0;
    std::vector<std::shared_ptr<Entry>> _entries;
};
