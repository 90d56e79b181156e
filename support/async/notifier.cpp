#include "support/async/notifier.hpp"

#include <boost/asio/deferred.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/experimental/parallel_group.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace sirm::async {

namespace asio = boost::asio;

// A channel with room for one empty message: a pending message is the pending notification, and a full
// channel means a notification is already on its way, so try_send failing is fine.
struct Notifier::Impl {
    explicit Impl(asio::any_io_executor executor) : signal(std::move(executor), 1) {}
    asio::experimental::concurrent_channel<void(boost::system::error_code)> signal;
};

Notifier::Notifier(asio::any_io_executor executor) : impl_(std::make_unique<Impl>(std::move(executor))) {}

Notifier::~Notifier() = default;

void Notifier::notify() {
    impl_->signal.try_send(boost::system::error_code{});
}

asio::awaitable<void> Notifier::wait() {
    boost::system::error_code ignored;
    co_await impl_->signal.async_receive(asio::redirect_error(asio::use_awaitable, ignored));
}

asio::awaitable<bool> Notifier::wait_for(std::chrono::steady_clock::duration timeout) {
    asio::steady_timer timer(co_await asio::this_coro::executor, timeout);
    auto [order, signal_error, timer_error] =
        co_await asio::experimental::make_parallel_group(impl_->signal.async_receive(asio::deferred),
                                                         timer.async_wait(asio::deferred))
            .async_wait(asio::experimental::wait_for_one(), asio::use_awaitable);
    (void)order;
    (void)timer_error;
    // The receive may have completed even when the timer finished first; count it as a wake-up then.
    co_return !signal_error;
}

}  // namespace sirm::async
