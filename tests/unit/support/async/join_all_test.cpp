/*
 * Checks that join_all lets its tasks overlap, returns results in list order and holds back a
 * failure until the other tasks have ended. The helper tasks sleep for different times, so they
 * finish in another order than they are listed, and they share state through references to locals
 * that outlive the join.
 */
#include "support/async/join_all.hpp"
#include "support/async/timer.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace sirm::async {
namespace {

using namespace std::chrono_literals;

Task<int> after(Clock::duration delay, int value) {
    co_await sleep(delay);
    co_return value;
}

Task<void> count_after(Clock::duration delay, int& finished, bool throws) {
    co_await sleep(delay);
    ++finished;  // the tasks share one strand, so this needs no lock
    if (throws) throw std::runtime_error("download failed");
}

// Finishes only if a later task of the same join runs while it waits.
Task<int> wait_for_flag(const bool& flag) {
    // Gives up after 2000 sleeps, so a join that ran its tasks one after another would yield -1
    // here instead of hanging.
    for (int i = 0; i < 2000 && !flag; ++i) co_await sleep(1ms);
    co_return flag ? 10 : -1;
}

Task<int> raise_flag(bool& flag) {
    co_await sleep(2ms);
    flag = true;
    co_return 20;
}

Task<std::vector<int>> gather() {
    bool flag = false;
    std::vector<Task<int>> tasks;
    // The first task in the list sleeps longest, so results gathered in finishing order would not
    // start with 1.
    tasks.push_back(after(30ms, 1));
    tasks.push_back(wait_for_flag(flag));
    tasks.push_back(after(1ms, 2));
    tasks.push_back(raise_flag(flag));
    co_return co_await join_all(std::move(tasks));
}

TEST(JoinAll, TasksOverlapAndResultsComeBackInTaskOrder) {
    Runtime rt(2, 1);
    EXPECT_EQ(rt.block_on(gather()), (std::vector<int>{1, 10, 2, 20}));
}

Task<void> run_all(int& finished) {
    std::vector<Task<void>> tasks;
    // The failing task has the shortest sleep, so the others are still waiting when it throws. It
    // counts itself before throwing, which is why the total is 3.
    tasks.push_back(count_after(1ms, finished, true));
    tasks.push_back(count_after(20ms, finished, false));
    tasks.push_back(count_after(5ms, finished, false));
    co_await join_all(std::move(tasks));
}

TEST(JoinAll, EveryTaskRunsToItsEndBeforeAFailureIsRethrown) {
    Runtime rt(2, 1);
    int finished = 0;
    EXPECT_THROW(rt.block_on(run_all(finished)), std::runtime_error);
    EXPECT_EQ(finished, 3);
    // An empty list has no task whose end could complete the join, so it must complete by itself
    // or block_on would hang.
    rt.block_on(join_all(std::vector<Task<void>>{}));
}

}  // namespace
}  // namespace sirm::async
