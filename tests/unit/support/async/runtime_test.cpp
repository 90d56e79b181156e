/*
 * Checks how a runtime runs tasks to a result, spawns them unattended and hands blocking work to a
 * separate pool. Small coroutines return a value, signal, throw or report which thread they are
 * on, and the tests read the outcome through block_on, a promise or the captured log.
 */
#include "support/async/runtime.hpp"

#include "support/log/capture.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <stdexcept>
#include <thread>

namespace sirm::async {
namespace {

using namespace std::chrono_literals;

Task<int> answer() {
    co_return 42;
}

// The value is stored before the promise is set, because the waiting test reads it as soon as it
// is released.
Task<void> set_then_signal(std::atomic<int>& value, std::promise<void>& done) {
    value = 7;
    done.set_value();
    co_return;
}

Task<void> throw_task() {
    throw std::runtime_error("boom");
    // Never reached, but it makes the function a coroutine: the exception then belongs to the task
    // instead of escaping from the call that creates it.
    co_return;
}

TEST(Runtime, BlockOnReturnsTheTaskValue) {
    Runtime rt(2, 2);
    EXPECT_EQ(rt.block_on(answer()), 42);
    EXPECT_THROW(rt.block_on(throw_task()), std::runtime_error);
}

TEST(Runtime, SpawnedTaskRunsAndAFailingTaskIsLoggedWithoutStoppingThePool) {
    // Declared before the runtime and so destroyed after it, which keeps the capture in place
    // while the runtime shuts down.
    log::Capture capture;
    Runtime rt(2, 2);
    rt.spawn(throw_task(), "failing");
    std::atomic<int> value = 0;
    std::promise<void> done;
    rt.spawn(set_then_signal(value, done));
    done.get_future().wait();
    EXPECT_EQ(value.load(), 7);
    // The promise says nothing about the failing task, which may be logged later on another
    // thread. This polls for up to about two seconds.
    for (int i = 0; i < 200 && capture.records().empty(); ++i) std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(capture.contains(log::Level::error, "sirm::async", "Task failing failed: boom"));
}

Task<bool> blocking_runs_off_the_task_threads(Runtime& rt) {
    auto on_worker = co_await rt.spawn_blocking([&rt] { return rt.in_worker_thread(); });
    // The first half shows that the work left the task threads, the second that the coroutine came
    // back to one after the await.
    co_return !on_worker && rt.in_worker_thread();
}

TEST(Runtime, BlockingWorkRunsOnTheBlockingPoolAndResumesOnAWorker) {
    Runtime rt(2, 2);
    EXPECT_TRUE(rt.block_on(blocking_runs_off_the_task_threads(rt)));
}

Task<bool> blocking_without_a_runtime_stays_on_the_callers(Runtime& rt) {
    // The member call names the pool outright and the free function has to find it from the
    // calling task. Equal thread ids show that both used the one blocking thread of rt.
    const auto own = co_await rt.spawn_blocking([] { return std::this_thread::get_id(); });
    const auto calling = co_await spawn_blocking([] { return std::this_thread::get_id(); });
    co_return own == calling;
}

// A runtime's end waits for its own blocking pool only: another pool's work could still be resuming its task.
TEST(Runtime, BlockingWorkOfATaskGoesToItsOwnRuntimesPool) {
    Runtime rt(1, 1);  // one blocking thread, so the same pool means the same thread
    EXPECT_TRUE(rt.block_on(blocking_without_a_runtime_stays_on_the_callers(rt)));
    EXPECT_EQ(&calling_runtime(), &default_runtime());  // on no task thread
}

Task<void> blocking_throws(Runtime& rt) {
    co_await rt.spawn_blocking([] { throw std::runtime_error("disk gone"); });
}

// The checked form turns an exception into an error value, with "task failed: " in front of its
// text, where plain spawn_blocking rethrows it in the awaiting task.
Task<Result<int, TaskError>> checked(Runtime& rt, bool throws) {
    co_return co_await rt.spawn_blocking_checked([throws]() -> int {
        if (throws) throw std::runtime_error("disk gone");
        return 5;
    });
}

TEST(Runtime, BlockingFailuresReachTheAwaitingTask) {
    Runtime rt(2, 2);
    EXPECT_THROW(rt.block_on(blocking_throws(rt)), std::runtime_error);

    EXPECT_EQ(rt.block_on(checked(rt, false)), 5);
    auto failed = rt.block_on(checked(rt, true));
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message, "task failed: disk gone");
}

TEST(Runtime, DefaultRuntimeIsOneInstance) {
    EXPECT_EQ(&default_runtime(), &default_runtime());
    EXPECT_EQ(default_runtime().block_on(answer()), 42);
}

}  // namespace
}  // namespace sirm::async
