#include "support/async/runtime.hpp"

#include "support/log/log.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/execution/outstanding_work.hpp>
#include <boost/asio/execution/relationship.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/prefer.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <thread>
#include <vector>

namespace sirm::async {

namespace asio = boost::asio;

namespace {

std::size_t default_workers() {
    return std::max<std::size_t>(2, std::thread::hardware_concurrency());
}

constexpr std::size_t kDefaultBlockingThreads = 16;

// The runtime whose task thread this is; null on every other thread.
thread_local Runtime* task_thread_owner = nullptr;

}  // namespace

struct Runtime::Impl {
    Impl(Runtime& owner, std::size_t worker_count, std::size_t blocking_count)
        : tasks(static_cast<int>(worker_count)),
          keep_running(tasks.get_executor()),
          blocking(blocking_count) {
        workers.reserve(worker_count);
        for (std::size_t i = 0; i < worker_count; ++i) {
            workers.emplace_back([this, &owner] {
                task_thread_owner = &owner;
                tasks.run();
            });
        }
    }

    ~Impl() {
        // Blocking work resumes tasks when it finishes, so it must end while the task pool still exists.
        blocking.join();
        keep_running.reset();
        tasks.stop();
        for (auto& worker : workers) worker.join();
    }

    // What a task is woken through. A wake-up made on a task thread (a channel's value, a finished timer
    // of another task) runs on that same thread once its current step is done, instead of waking an idle
    // thread for it: a chain of tasks that hand an event on to each other runs on one thread.
    asio::any_io_executor task_executor() {
        return asio::prefer(tasks.get_executor(), asio::execution::relationship.continuation);
    }

    asio::io_context tasks;
    asio::executor_work_guard<asio::io_context::executor_type> keep_running;
    asio::thread_pool blocking;
    std::vector<std::thread> workers;
};

Runtime::Runtime(std::size_t workers, std::size_t blocking_threads)
    : impl_(std::make_unique<Impl>(*this, workers ? workers : default_workers(),
                                   blocking_threads ? blocking_threads : kDefaultBlockingThreads)) {}

Runtime::~Runtime() = default;

asio::any_io_executor Runtime::executor() const {
    return impl_->task_executor();
}

bool Runtime::in_worker_thread() const {
    return impl_->tasks.get_executor().running_in_this_thread();
}

std::string describe_exception(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown exception";
    }
}

void Runtime::spawn(Task<void> task, std::string_view name) {
    asio::co_spawn(impl_->task_executor(), std::move(task), [label = std::string(name)](std::exception_ptr failure) {
        if (failure) SIRM_LOG_ERROR("sirm::async", "Task {} failed: {}", label, describe_exception(failure));
    });
}

Task<void> Runtime::run_blocking(std::move_only_function<void()> work) {
    auto initiate = [this](auto handler, std::move_only_function<void()> job) {
        auto guard =
            asio::make_work_guard(asio::get_associated_executor(handler, impl_->tasks.get_executor()));
        asio::post(impl_->blocking,
                   [job = std::move(job), handler = std::move(handler), guard = std::move(guard)]() mutable {
                       job();
                       job = nullptr;
                       // Once the task resumes, its context may be destroyed at any moment (a private
                       // runtime awaiting the default one's pool): let go of everything that refers to it
                       // first, and resume through an executor that does not count as work.
                       auto resume_on =
                           asio::prefer(guard.get_executor(), asio::execution::outstanding_work.untracked);
                       guard.reset();
                       asio::post(resume_on, std::move(handler));
                   });
    };
    co_await asio::async_initiate<const asio::use_awaitable_t<>&, void()>(initiate, asio::use_awaitable,
                                                                          std::move(work));
}

void Runtime::block_on_void(Task<void> task) {
    if (in_worker_thread()) {
        std::fputs("sirm::async: block_on called from a task thread\n", stderr);
        std::abort();
    }
    std::promise<void> done;
    auto finished = done.get_future();
    // The handler owns the promise, so nothing here is touched after the waiting thread wakes.
    asio::co_spawn(impl_->task_executor(), std::move(task),
                   [done = std::move(done)](std::exception_ptr failure) mutable {
                       if (failure) {
                           done.set_exception(failure);
                       } else {
                           done.set_value();
                       }
                   });
    finished.get();
}

Runtime& default_runtime() {
    // Deliberately never destroyed: tasks may run until the process exits.
    static Runtime* const runtime = new Runtime();
    return *runtime;
}

Runtime& calling_runtime() {
    return task_thread_owner != nullptr ? *task_thread_owner : default_runtime();
}

void spawn(Task<void> task, std::string_view name) {
    default_runtime().spawn(std::move(task), name);
}

}  // namespace sirm::async
