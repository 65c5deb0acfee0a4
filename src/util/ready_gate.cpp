/*
 * open signals only when the gate was closed; wait checks again after each signal and returns if
 * the gate is destroyed.
 */
#include "util/ready_gate.h"

#include <QPointer>
#include <qcoro/qcorosignal.h>

void ReadyGate::open()
{
    if (_open)
        return;
    _open = true;
    emit opened();
}

QCoro::Task<> ReadyGate::wait()
{
    QPointer<ReadyGate> self(this);
    while (self && !self->_open)
        co_await qCoro(self.data(), &ReadyGate::opened);
}
