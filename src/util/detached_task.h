#pragma once
#include <qcoro/qcorotask.h>

// Starts a coroutine that nobody awaits. Any exception it throws ends here: none may reach the
// event loop.
inline void startDetached(QCoro::Task<> task)
{
    [](QCoro::Task<> running) -> QCoro::Task<> {
        try {
            co_await std::move(running);
        } catch (...) {
        }
    }(std::move(task));
}
