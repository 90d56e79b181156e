#include "support/async/timer.hpp"
#include "support/async/runtime.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace sirm::async {
namespace {

using namespace std::chrono_literals;

TEST(Timer, SleepWaitsAtLeastItsDuration) {
    Runtime rt(2, 1);
    const auto start = Clock::now();
    rt.block_on(sleep(20ms));
    EXPECT_GE(Clock::now() - start, 20ms);
}

struct Tick {
    Clock::time_point due;
    Clock::time_point returned;
};

// Ticks once, stalls for `stall`, then ticks `after` more times.
Task<std::vector<Tick>> ticks_around_a_stall(Clock::duration period, Clock::duration stall, int after) {
    Interval interval(period);
    std::vector<Tick> ticks;
    auto due = co_await interval.tick();
    ticks.push_back({due, Clock::now()});
    co_await sleep(stall);
    for (int i = 0; i < after; ++i) {
        due = co_await interval.tick();
        ticks.push_back({due, Clock::now()});
    }
    co_return ticks;
}

TEST(Interval, FirstTickIsImmediateAndMissedTicksComeBackToBack) {
    Runtime rt(2, 1);
    constexpr auto period = 100ms;
    const auto created = Clock::now();
    // A stall of 2.2 periods: ticks 1 and 2 are overdue, tick 3 is due on the original grid.
    auto ticks = rt.block_on(ticks_around_a_stall(period, 220ms, 3));
    ASSERT_EQ(ticks.size(), 4u);

    const auto start = ticks[0].due;
    EXPECT_LT(ticks[0].returned - created, period / 2);
    for (std::size_t k = 0; k < ticks.size(); ++k) EXPECT_EQ(ticks[k].due, start + k * period);

    EXPECT_LT(ticks[1].returned, start + 3 * period) << "overdue tick waited";
    EXPECT_LT(ticks[2].returned, start + 3 * period) << "overdue tick waited";
    EXPECT_GE(ticks[3].returned, start + 3 * period) << "caught-up tick came early";
}

}  // namespace
}  // namespace sirm::async
