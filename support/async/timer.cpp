/*
 * Suspends coroutines on steady-clock timers; sleep and Interval::tick both wait through
 * sleep_until, which builds its timer on the awaiting coroutine's own executor.
 */
#include "support/async/timer.hpp"

#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <cassert>

namespace sirm::async {

namespace asio = boost::asio;

asio::awaitable<void> sleep_until(Clock::time_point deadline) {
    asio::steady_timer timer(co_await asio::this_coro::executor, deadline);
    // A cancelled sleep simply ends early.
    boost::system::error_code ignored;
    co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, ignored));
}

asio::awaitable<void> sleep(Clock::duration duration) {
    co_await sleep_until(Clock::now() + duration);
}

Interval::Interval(Clock::duration period) : period_(period), next_(Clock::now()) {
    assert(period > Clock::duration::zero());
}

// One tick at a time: next_ moves on only after the wait, so a second call started meanwhile would
// get the same due time.
asio::awaitable<Clock::time_point> Interval::tick() {
    const auto due = next_;
    if (Clock::now() < due) co_await sleep_until(due);
    next_ = due + period_;
    co_return due;
}

}  // namespace sirm::async
