/*
 * Implements ManualClock. schedule stores each timer as a shared Entry and returns a Handle whose
 * destruction marks that entry done. advance repeatedly picks the earliest due entry, moves now to
 * its due time and runs it, re-arming repeating timers as it goes. Done entries are pruned at the
 * start of each step.
 */
#include "manual_clock.h"

#include <algorithm>

class ManualClock::Handle : public ClockTimer {
public:
    explicit Handle(std::shared_ptr<Entry> entry) : _entry(std::move(entry)) {}
    ~Handle() override { _entry->done = true; }

private:
    std::shared_ptr<Entry> _entry;
};

std::unique_ptr<ClockTimer> ManualClock::schedule(Duration delay, bool repeat, std::function<void()> action)
{
    auto entry = std::make_shared<Entry>();
    entry->due = _now + delay;
    entry->interval = delay;
    entry->repeat = repeat;
    // The arming counter breaks ties, so two timers due at the same time run in the order they
    // were armed.
    entry->order = _armed++;
    entry->action = std::move(action);
    _entries.push_back(entry);
    return std::make_unique<Handle>(std::move(entry));
}

void ManualClock::advance(Duration by)
{
    const TimePoint target = _now + by;
    for (;;) {
        std::erase_if(_entries, [](const std::shared_ptr<Entry> &e) { return e->done; });
        auto next = std::min_element(_entries.begin(), _entries.end(), [](const auto &a, const auto &b) {
            return a->due != b->due ? a->due < b->due : a->order < b->order;
        });
        if (next == _entries.end() || (*next)->due > target)
            break;
        const std::shared_ptr<Entry> entry = *next;
        _now = entry->due;
        if (entry->repeat) {
            entry->due += entry->interval;
            // A repeat takes a fresh order, so at an equal due time it runs after timers armed
            // before it fired. For example, a 10 ms repeating timer advanced by 25 ms runs at 10
            // and at 20, then now settles at 25.
            entry->order = _armed++;
        } else {
            entry->done = true;
        }
        // A copy: the action may cancel its own timer, or arm others.
        const std::function<void()> action = entry->action;
        action();
    }
    _now = target;
}

int ManualClock::pendingTimers() const
{
    return int(std::count_if(_entries.begin(), _entries.end(), [](const auto &e) { return !e->done; }));
}
