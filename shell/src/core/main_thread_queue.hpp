#pragma once
// The main thread's task queue: any thread posts, the backend wakes the main thread, which drains it.
// Once closed (the loop has ended) a task is dropped at once and its `on_drop` runs instead.
#include <deque>
#include <functional>
#include <mutex>

#include "shell/error.hpp"
#include "support/result/result.hpp"

namespace shell::detail {

class Backend;

class MainThreadQueue {
public:
    explicit MainThreadQueue(Backend& backend) : backend_(backend) {}
    ~MainThreadQueue() { close(); }
    MainThreadQueue(const MainThreadQueue&) = delete;
    MainThreadQueue& operator=(const MainThreadQueue&) = delete;

    [[nodiscard]] bool is_main_thread() const;
    // Queues a task for the main thread. `on_drop` runs instead when the loop has ended and the task never
    // will.
    void post(std::function<void()> task, std::function<void()> on_drop = {});
    // Inline on the main thread, otherwise posted and waited for.
    sirm::Result<void, Error> call_on_main(const std::function<void()>& task);
    // Backends call this on the main thread when woken.
    void drain();
    [[nodiscard]] bool has_queued_tasks() const;
    // Nothing posted from now on can run: the queued tasks are dropped and waiting threads released.
    void close();

private:
    struct Task {
        std::function<void()> run;
        std::function<void()> on_drop;
    };

    Backend& backend_;
    mutable std::mutex mutex_;
    std::deque<Task> queue_;
    bool closed_ = false;
};

}  // namespace shell::detail
