#pragma once
// Timers of the async runtime.
//
//   co_await async::sleep(2s);            // a one-shot delay
//
//   async::Interval every(period);        // ticks due at creation + k * period, k = 0, 1, 2, ...
//   for (;;) { co_await every.tick(); check(); }
//
// The first tick is immediate. Ticks that fell due while the caller was busy are not skipped: each call
// returns at once until the schedule has caught up, so a check that outlasted two periods is followed by
// two back-to-back ticks, and the next one is due on the original grid.
#include <boost/asio/awaitable.hpp>

#include <chrono>

namespace sirm::async {

using Clock = std::chrono::steady_clock;

boost::asio::awaitable<void> sleep(Clock::duration duration);
boost::asio::awaitable<void> sleep_until(Clock::time_point deadline);

class Interval {
  public:
    // `period` must be positive.
    explicit Interval(Clock::duration period);

    // Waits until the next tick is due and returns the instant it was due.
    boost::asio::awaitable<Clock::time_point> tick();

    Clock::duration period() const { return period_; }

  private:
    Clock::duration period_;
    Clock::time_point next_;
};

}  // namespace sirm::async
