/*
 * Implements the system clock. now() reads a QElapsedTimer, and schedule() wraps a QTimer whose
 * timeout runs the action. Each handle owns a parentless QTimer. Destroying the handle stops that
 * timer and leaves its deletion to the event loop.
 */
#include "util/clock.h"

#include <QElapsedTimer>
#include <QTimer>

namespace {

class SystemTimer : public ClockTimer {
public:
    SystemTimer(Clock::Duration delay, bool repeat, std::function<void()> action) : _timer(new QTimer)
    {
        _timer->setSingleShot(!repeat);
        _timer->setInterval(delay);
        QObject::connect(_timer, &QTimer::timeout, std::move(action));
        _timer->start();
    }

    // The handle is often dropped by the timer's own action: the QTimer goes once its signal is over.
    ~SystemTimer() override
    {
        _timer->stop();
        _timer->deleteLater();
    }

private:
    QTimer *_timer;
};

class SystemClock : public Clock {
public:
    SystemClock() { _elapsed.start(); }

    TimePoint now() const override { return TimePoint(_elapsed.elapsed()); }

    std::unique_ptr<ClockTimer> schedule(Duration delay, bool repeat, std::function<void()> action) override
    {
        return std::make_unique<SystemTimer>(delay, repeat, std::move(action));
    }

private:
    QElapsedTimer _elapsed;
};

} // namespace

// A function-local static, built on its first call, so elapsed time counts from then.
Clock &Clock::system()
{
    static SystemClock clock;
    return clock;
}
