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

struct StalledRun {
    std::vector<Tick> ticks;
    Clock::time_point stall_end;
};

// Ticks once, stalls for `stall`, then ticks `after` more times.
Task<StalledRun> ticks_around_a_stall(Clock::duration period, Clock::duration stall, int after) {
    Interval interval(period);
    StalledRun run;
    auto due = co_await interval.tick();
    run.ticks.push_back({due, Clock::now()});
    co_await sleep(stall);
    run.stall_end = Clock::now();
    for (int i = 0; i < after; ++i) {
        due = co_await interval.tick();
        run.ticks.push_back({due, Clock::now()});
    }
    co_return run;
}

TEST(Interval, FirstTickIsImmediateAndMissedTicksComeBackToBack) {
    Runtime rt(2, 1);
    constexpr auto period = 250ms;  // wide enough that a loaded machine does not blur the grid
    const auto created = Clock::now();
    // A stall of 2.2 periods: ticks 1 and 2 are overdue, tick 3 is due on the original grid.
    auto run = rt.block_on(ticks_around_a_stall(period, 550ms, 3));
    const auto& ticks = run.ticks;
    ASSERT_EQ(ticks.size(), 4u);

    const auto start = ticks[0].due;
    EXPECT_LT(ticks[0].returned - created, period / 2);
    for (std::size_t k = 0; k < ticks.size(); ++k) EXPECT_EQ(ticks[k].due, start + k * period);

    // Waiting a period after the stall (instead of catching up) would take 250 ms; catching up takes none.
    EXPECT_LT(ticks[2].returned - run.stall_end, period / 2) << "overdue ticks waited";
    EXPECT_GE(ticks[3].returned, start + 3 * period) << "caught-up tick came early";
}

}  // namespace
}  // namespace sirm::async
