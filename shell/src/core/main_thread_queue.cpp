/*
 * Hands work from other threads to the main thread through a deque guarded by a mutex. post queues
 * a task and wakes the backend, drain swaps the deque out and runs what it held, and call_on_main
 * builds a blocking call on top of post. After close, post goes straight to on_drop, which is also
 * how a blocked caller learns that its task will not run.
 */
#include "main_thread_queue.hpp"

#include <condition_variable>
#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "backend.hpp"
#include "run_guarded.hpp"

namespace shell::detail {

bool MainThreadQueue::is_main_thread() const { return backend_.is_main_thread_impl(); }

void MainThreadQueue::post(std::function<void()> task, std::function<void()> on_drop) {
    {
        std::lock_guard lock(mutex_);
        if (!closed_) {
            queue_.push_back(Task{std::move(task), std::move(on_drop)});
            // A moved-from std::function is in an unspecified state, so it is emptied by hand: the
            // test after the lock takes an empty task as queued and a full one as refused.
            task = nullptr;
        }
    }
    if (task == nullptr) {
        backend_.post_wake_impl();
    } else if (on_drop) {
        on_drop();
    }
}

sirm::Result<void, Error> MainThreadQueue::call_on_main(const std::function<void()>& task) {
    // Waiting here for a drain on this same thread would never end, so the task runs inline; what
    // it throws passes to the caller unchanged.
    if (is_main_thread()) {
        task();
        return {};
    }
    struct Wait {
        std::mutex mutex;
        std::condition_variable done_cv;
        bool done = false;
        bool ran = false;
        std::optional<std::string> failure;  // what the task threw, for the caller
    };
    // Shared, because finish may still be unlocking the mutex when the woken caller returns and
    // gives up its own reference.
    auto wait = std::make_shared<Wait>();
    auto finish = [wait](bool ran, std::optional<std::string> failure) {
        std::lock_guard lock(wait->mutex);
        wait->done = true;
        wait->ran = ran;
        wait->failure = std::move(failure);
        wait->done_cv.notify_all();
    };
    // The caller waits until the task has run, so referring to `task` from the main thread is safe. A task
    // that throws fails the call: its caller must not take it for one that ran to its end.
    post([&task, finish] {
             std::optional<std::string> failure;
             try {
                 task();
             } catch (const std::exception& e) {
                 failure = e.what();
             } catch (...) {
                 failure = "unknown failure";
             }
             finish(true, std::move(failure));
         },
         [finish] { finish(false, std::nullopt); });
    std::unique_lock lock(wait->mutex);
    wait->done_cv.wait(lock, [&] { return wait->done; });
    if (!wait->ran) return sirm::fail(Error(ErrorKind::EventLoopGone, "the event loop has ended"));
    if (wait->failure) return sirm::fail(Error(ErrorKind::Backend, "a main-thread task failed: " + *wait->failure));
    return {};
}

void MainThreadQueue::drain() {
    std::deque<Task> batch;
    {
        std::lock_guard lock(mutex_);
        // The tasks run after the lock is released, so one may post again; what it posts lands in
        // the emptied queue_ for a later drain.
        batch.swap(queue_);
    }
    for (Task& task : batch) run_guarded("a main-thread task", task.run);
}

bool MainThreadQueue::has_queued_tasks() const {
    std::lock_guard lock(mutex_);
    return !queue_.empty();
}

void MainThreadQueue::close() {
    std::deque<Task> dropped;
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        dropped.swap(queue_);
    }
    for (Task& task : dropped) {
        if (task.on_drop) task.on_drop();
    }
}

}  // namespace shell::detail
