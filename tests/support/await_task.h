#pragma once
// Waits for a coroutine in a test, running the event loop meanwhile. Unlike QCoro::waitFor of
// QCoro 0.8, an exception thrown by the task reaches the test instead of leaving the loop running.

#include <QEventLoop>
#include <exception>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <type_traits>

namespace test_detail {

template<typename T>
struct Outcome {
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> result;
    std::exception_ptr error;
    bool done = false;
    QEventLoop loop;
};

// The outcome is shared, not referenced: the coroutine keeps it alive whatever happens to the caller.
template<typename T>
QCoro::Task<> capture(QCoro::Task<T> task, std::shared_ptr<Outcome<T>> outcome)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            outcome->result = true;
        } else {
            outcome->result = co_await std::move(task);
        }
    } catch (...) {
        outcome->error = std::current_exception();
    }
    outcome->done = true;
    outcome->loop.quit();
}

} // namespace test_detail

template<typename T>
T awaitTask(QCoro::Task<T> task)
{
    auto outcome = std::make_shared<test_detail::Outcome<T>>();
    test_detail::capture(std::move(task), outcome);
    if (!outcome->done)
        outcome->loop.exec();
    if (outcome->error)
        std::rethrow_exception(outcome->error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*outcome->result);
}
