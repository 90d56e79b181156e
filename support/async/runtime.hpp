#pragma once
// The async runtime: a multi-thread task pool for coroutines plus a separate pool of threads for blocking
// work (waiting on the UI thread, the disk).
//
//   async::spawn(my_task(args));                          // detached task on the default runtime
//   int n = co_await async::spawn_blocking([] { return read_file_size(); });
//   auto r = co_await async::spawn_blocking_checked(fn);  // Result<R, TaskError>: a throwing fn becomes an
//   error auto v = runtime.block_on(compute());                 // sync callers and tests; never from a pool
//   thread
//
// Tasks are `boost::asio::awaitable<void>`. Pass coroutine functions their data as parameters by value:
// a capturing lambda coroutine dies with the lambda object. Every spawned task catches its own exceptions
// and logs them; nothing escapes into a pool thread.
//
// g++ 12 destroys the captures of a lambda written inside a co_await expression twice (a shared_ptr
// captured by value is released twice). Name such a lambda first:
//   auto save = [saver] { saver->save(); };
//   co_await async::spawn_blocking(std::move(save));
// Lambdas that capture only references are unaffected.
//
// Tests make private runtimes (`Runtime rt(2, 2)`); destroying one waits for its blocking work, then stops
// its task pool and drops the tasks that have not finished. Channels, queues and broadcasts that a task of a
// private runtime has waited on must be gone before that runtime is destroyed.
#include "support/async/runtime_fwd.hpp"
#include "support/result/result.hpp"

#include <boost/asio/awaitable.hpp>

#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace sirm::async {

template <class T>
using Task = boost::asio::awaitable<T>;

// A blocking function that ended with an exception instead of a value.
struct TaskError {
    std::string message;  // "task failed: " + the exception's text
};

class Runtime {
  public:
    // `workers` threads run tasks; `blocking_threads` threads run blocking work. Zero means a default
    // (the number of cores, at least 2; 16 blocking threads).
    explicit Runtime(std::size_t workers = 0, std::size_t blocking_threads = 0);
    ~Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    boost::asio::any_io_executor executor() const;

    // Starts `task` detached; a failure is logged with `name`.
    void spawn(Task<void> task, std::string_view name = "task");

    template <class F>
    Task<std::invoke_result_t<F&>> spawn_blocking(F fn);

    template <class F>
    Task<Result<std::invoke_result_t<F&>, TaskError>> spawn_blocking_checked(F fn);

    // Runs `task` on the pool and waits for it on the calling thread; rethrows the task's exception.
    template <class T>
    T block_on(Task<T> task);

    // True on the runtime's own task threads, where block_on would deadlock.
    bool in_worker_thread() const;

  private:
    // Runs `work` on the blocking pool and resumes the awaiting task when it has returned.
    Task<void> run_blocking(std::move_only_function<void()> work);
    void block_on_void(Task<void> task);

    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Starts `task` detached on the default runtime.
void spawn(Task<void> task, std::string_view name = "task");

// Blocking work goes to the pool of the runtime the calling task runs on (the default runtime's from any
// other thread): a runtime's end waits for its own pool only, and work in another pool could still be
// resuming one of its tasks.
Runtime& calling_runtime();

template <class F>
Task<std::invoke_result_t<F&>> spawn_blocking(F fn) {
    return calling_runtime().spawn_blocking(std::move(fn));
}

template <class F>
Task<Result<std::invoke_result_t<F&>, TaskError>> spawn_blocking_checked(F fn) {
    return calling_runtime().spawn_blocking_checked(std::move(fn));
}

// ---- implementation ----

template <class F>
Task<std::invoke_result_t<F&>> Runtime::spawn_blocking(F fn) {
    using R = std::invoke_result_t<F&>;
    std::exception_ptr failure;
    if constexpr (std::is_void_v<R>) {
        // The work writes into this frame, which stays suspended until the work has finished.
        co_await run_blocking([&fn, &failure] {
            try {
                fn();
            } catch (...) {
                failure = std::current_exception();
            }
        });
        if (failure) std::rethrow_exception(failure);
    } else {
        std::optional<R> value;
        co_await run_blocking([&fn, &failure, &value] {
            try {
                value.emplace(fn());
            } catch (...) {
                failure = std::current_exception();
            }
        });
        if (failure) std::rethrow_exception(failure);
        co_return std::move(*value);
    }
}

// The text of a caught exception, for messages ("unknown exception" when it is not a std::exception).
std::string describe_exception(const std::exception_ptr& failure);

template <class F>
Task<Result<std::invoke_result_t<F&>, TaskError>> Runtime::spawn_blocking_checked(F fn) {
    using R = std::invoke_result_t<F&>;
    std::exception_ptr failure;
    std::optional<Result<R, TaskError>> outcome;
    co_await run_blocking([&fn, &failure, &outcome] {
        try {
            if constexpr (std::is_void_v<R>) {
                fn();
                outcome.emplace();
            } else {
                outcome.emplace(fn());
            }
        } catch (...) {
            failure = std::current_exception();
        }
    });
    if (failure) co_return fail(TaskError{"task failed: " + describe_exception(failure)});
    co_return std::move(*outcome);
}

template <class T>
T Runtime::block_on(Task<T> task) {
    if constexpr (std::is_void_v<T>) {
        block_on_void(std::move(task));
    } else {
        std::optional<T> value;
        block_on_void([](Task<T> inner, std::optional<T>& out) -> Task<void> {
            out.emplace(co_await std::move(inner));
        }(std::move(task), value));
        return std::move(*value);
    }
}

}  // namespace sirm::async
