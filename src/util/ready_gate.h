#pragma once
#include <QObject>
#include <qcoro/qcorotask.h>

// A completion signal that can be closed and opened again: a connection's `ready` is closed while
// its session-name migration runs, and opening a tab on it waits until it is open.
class ReadyGate : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    bool isOpen() const { return _open; }
    void close() { _open = false; }
    void open();
    QCoro::Task<> wait();

signals:
    void opened();

private:
    bool _open = true;
};
