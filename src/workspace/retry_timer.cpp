/*
 * Implements `RetryTimer` with a single-shot `QTimer` owned by this object and relays its
 * `timeout`. Starting while active restarts it with the new delay.
 */
#include "workspace/retry_timer.h"

#include <QTimer>

SystemRetryTimer::SystemRetryTimer(QObject *parent) : RetryTimer(parent), _timer(new QTimer(this))
{
    _timer->setSingleShot(true);
    connect(_timer, &QTimer::timeout, this, &RetryTimer::timeout);
}

void SystemRetryTimer::start(std::chrono::milliseconds delay)
{
    _timer->start(delay);
}

void SystemRetryTimer::stop()
{
    _timer->stop();
}

bool SystemRetryTimer::isActive() const
{
    return _timer->isActive();
}
