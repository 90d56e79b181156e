#include "main_thread_queue.hpp"

#include <condition_variable>
#include <memory>

#include "backend.hpp"
#include "run_guarded.hpp"

namespace shell::detail {

bool MainThreadQueue::is_main_thread() const { return backend_.is_main_thread_impl(); }

void MainThreadQueue::post(std::function<void()> task, std::function<void()> on_drop) {
    {
        std::lock_guard lock(mutex_);
        if (!closed_) {
            queue_.push_back(Task{std::move(task), std::move(on_drop)});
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
    if (is_main_thread()) {
        task();
        return {};
    }
    struct Wait {
        std::mutex mutex;
        std::condition_variable done_cv;
        bool done = false;
        bool ran = false;
    };
    auto wait = std::make_shared<Wait>();
    auto finish = [wait](bool ran) {
        std::lock_guard lock(wait->mutex);
        wait->done = true;
        wait->ran = ran;
        wait->done_cv.notify_all();
    };
    // The caller waits until the task has run, so referring to `task` from the main thread is safe.
    post([&task, finish] {
             struct Finish {
                 decltype(finish) f;
                 ~Finish() { f(true); }
             } on_exit{finish};
             task();
         },
         [finish] { finish(false); });
    std::unique_lock lock(wait->mutex);
    wait->done_cv.wait(lock, [&] { return wait->done; });
    if (!wait->ran) return sirm::fail(Error(ErrorKind::EventLoopGone, "the event loop has ended"));
    return {};
}

void MainThreadQueue::drain() {
    std::deque<Task> batch;
    {
        std::lock_guard lock(mutex_);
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
