#pragma once
// Retry timers that never follow the clock: the test reads the wait asked for and fires it.

#include "workspace/retry_timer.h"

#include <QList>
#include <QPointer>

class ManualRetryTimer : public RetryTimer {
public:
    using RetryTimer::RetryTimer;

    void start(std::chrono::milliseconds delay) override
    {
        _delay = delay;
        _active = true;
    }
    void stop() override { _active = false; }
    bool isActive() const override { return _active; }

    // The wait last asked for.
    std::chrono::milliseconds delay() const { return _delay; }
    // The wait is over now (only when one is under way).
    void fire()
    {
        if (!_active)
            return;
        _active = false;
        emit timeout();
    }

private:
    std::chrono::milliseconds _delay{0};
    bool _active = false;
};

// Hands out manual timers and keeps them at hand for the test.
class ManualRetryTimers {
public:
    RetryTimerFactory factory()
    {
        return [this](QObject *parent) -> RetryTimer * {
            auto *timer = new ManualRetryTimer(parent);
            _made << timer;
            return timer;
        };
    }
    // The timer made last (a server that starts reconnecting gets a new one); null when gone.
    ManualRetryTimer *last() const { return _made.isEmpty() ? nullptr : _made.last().data(); }
    int count() const { return int(_made.size()); }

private:
    QList<QPointer<ManualRetryTimer>> _made;
};
