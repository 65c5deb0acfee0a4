#pragma once
// A one-shot wait before the next try of something that failed, behind an interface so that
// tests fire it themselves instead of waiting for the clock.

#include <QObject>
#include <chrono>
#include <functional>

class QTimer;

class RetryTimer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~RetryTimer() override = default;

    // Fires `timeout` once after `delay`, replacing any wait under way.
    virtual void start(std::chrono::milliseconds delay) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;

signals:
    void timeout();
};

// Makes a timer owned by `parent`.
using RetryTimerFactory = std::function<RetryTimer *(QObject *parent)>;

// The clock's own timer.
class SystemRetryTimer : public RetryTimer {
    Q_OBJECT
public:
    explicit SystemRetryTimer(QObject *parent = nullptr);

    void start(std::chrono::milliseconds delay) override;
    void stop() override;
    bool isActive() const override;

private:
    QTimer *_timer;
};
