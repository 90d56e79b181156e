#include "support/async/notifier.hpp"

#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace sirm::async {

namespace asio = boost::asio;

// A channel with room for one empty message: a pending message is the pending notification, and a full
// channel means a notification is already on its way, so try_send failing is fine.
using Signal = asio::experimental::concurrent_channel<void(boost::system::error_code)>;

struct Notifier::Impl {
    explicit Impl(asio::any_io_executor executor)
        : signal(std::make_shared<Signal>(std::move(executor), 1)) {}
    std::shared_ptr<Signal> signal;  // shared with timers that may fire after a wait has ended
};

struct HeldWakeups::Held {
    std::chrono::steady_clock::duration release_delay{};
    std::vector<std::shared_ptr<Signal>> signals;
};

namespace {

// The outermost HeldWakeups of this thread, if any.
thread_local HeldWakeups::Held* held_on_this_thread = nullptr;

void wake(Signal& signal) { signal.try_send(boost::system::error_code{}); }

}  // namespace

Notifier::Notifier(asio::any_io_executor executor) : impl_(std::make_unique<Impl>(std::move(executor))) {}

Notifier::~Notifier() = default;

void Notifier::notify() {
    if (held_on_this_thread != nullptr) {
        try {
            held_on_this_thread->signals.push_back(impl_->signal);
            return;
        } catch (...) {
            // No memory to hold it: wake now.
        }
    }
    wake(*impl_->signal);
}

HeldWakeups::HeldWakeups(std::chrono::steady_clock::duration release_delay) {
    if (held_on_this_thread != nullptr) return;
    held_ = std::make_unique<Held>();
    held_->release_delay = release_delay;
    held_on_this_thread = held_.get();
}

HeldWakeups::~HeldWakeups() {
    if (!held_) return;
    held_on_this_thread = nullptr;
    if (held_->release_delay > std::chrono::steady_clock::duration::zero() && !held_->signals.empty()) {
        try {
            // Arming the timer rewrites the reactor's timer descriptor; it wakes no thread now.
            auto timer = std::make_shared<asio::steady_timer>(held_->signals.front()->get_executor(),
                                                              held_->release_delay);
            timer->async_wait([timer, signals = held_->signals](boost::system::error_code) {
                for (const auto& signal : signals) wake(*signal);
            });
            return;
        } catch (...) {
            // No timer to be had: wake now.
        }
    }
    for (const auto& signal : held_->signals) wake(*signal);
}

asio::awaitable<void> Notifier::wait() {
    boost::system::error_code ignored;
    co_await impl_->signal->async_receive(asio::redirect_error(asio::use_awaitable, ignored));
}

// The timer wakes the wait through the signal itself, like a notification that says "time is up". This
// keeps one pending operation per wait: racing two operations in a parallel group lets the losing one be
// cancelled on one pool thread while the winner has already resumed the task on another.
asio::awaitable<bool> Notifier::wait_for(std::chrono::steady_clock::duration timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    asio::steady_timer timer(co_await asio::this_coro::executor, deadline);
    timer.async_wait([signal = impl_->signal](boost::system::error_code error) {
        if (!error) signal->try_send(boost::system::error_code{});
    });
    co_await wait();
    timer.cancel();
    co_return std::chrono::steady_clock::now() < deadline;
}

}  // namespace sirm::async
