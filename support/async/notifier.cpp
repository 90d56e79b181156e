#include "support/async/notifier.hpp"

#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <algorithm>
#include <atomic>
#include <limits>
#include <mutex>
#include <vector>

namespace sirm::async {

namespace asio = boost::asio;

// A channel with room for one empty message: a pending message is the pending notification, and a full
// channel means a notification is already on its way, so try_send failing is fine.
using Signal = asio::experimental::concurrent_channel<void(boost::system::error_code)>;

struct Notifier::Impl {
    explicit Impl(asio::any_io_executor executor)
        : signal(std::make_shared<Signal>(executor, 1)), timer(std::move(executor)) {}
    std::shared_ptr<Signal> signal;  // shared with timers that may fire after a wait has ended

    // The timer of timed waits, kept armed across them (only the one waiting task touches it). A wait that
    // ends by a notification leaves it running: cancelling it would wake a thread for nothing, and a task
    // that waits again at once (a channel receiver taking one value after another) would arm a new one
    // each time. When it fires it only says "look again", which every waiter is ready for.
    asio::steady_timer timer;
    // When the armed timer fires; set by the waiter, cleared by the timer's handler, which may run after
    // the notifier is gone.
    using Ticks = std::chrono::steady_clock::rep;
    static constexpr Ticks kNotArmed = std::numeric_limits<Ticks>::max();
    std::shared_ptr<std::atomic<Ticks>> armed_until = std::make_shared<std::atomic<Ticks>>(kNotArmed);
};

struct HeldWakeups::Held {
    std::chrono::steady_clock::duration release_delay{};
    std::vector<std::shared_ptr<Signal>> signals;
};

namespace {

// The outermost HeldWakeups of this thread, if any.
thread_local HeldWakeups::Held* held_on_this_thread = nullptr;

void wake(Signal& signal) { signal.try_send(boost::system::error_code{}); }

// The notifies that delayed scopes of one thread let go of, waiting for their timer. A scope that ends while
// one waits adds its notifies to it rather than arming a timer of its own: page calls one after another
// then wake the tasks once for a run of calls, not once for each. Owned by the timer's handler; the thread
// only looks at it.
struct DelayedRelease {
    std::mutex mutex;
    bool made = false;  // the timer has fired: too late to join
    std::vector<std::shared_ptr<Signal>> signals;
};
thread_local std::weak_ptr<DelayedRelease> waiting_release;

bool join_waiting_release(const std::vector<std::shared_ptr<Signal>>& signals) {
    const auto release = waiting_release.lock();
    if (!release) return false;
    const std::lock_guard lock(release->mutex);
    if (release->made) return false;
    for (const auto& signal : signals) {
        // The same task woken twice looks once: one notify of each is enough.
        if (std::find(release->signals.begin(), release->signals.end(), signal) == release->signals.end()) {
            release->signals.push_back(signal);
        }
    }
    return true;
}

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
            if (join_waiting_release(held_->signals)) return;
            auto release = std::make_shared<DelayedRelease>();
            release->signals = held_->signals;
            // Arming the timer rewrites the reactor's timer descriptor; it wakes no thread now.
            auto timer = std::make_shared<asio::steady_timer>(held_->signals.front()->get_executor(),
                                                              held_->release_delay);
            timer->async_wait([timer, release](boost::system::error_code) {
                std::vector<std::shared_ptr<Signal>> signals;
                {
                    const std::lock_guard lock(release->mutex);
                    release->made = true;
                    signals.swap(release->signals);
                }
                for (const auto& signal : signals) wake(*signal);
            });
            waiting_release = release;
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
// cancelled on one pool thread while the winner has already resumed the task on another. A timer still
// armed from an earlier wait is kept when it fires no later than this wait's deadline: firing early, it
// ends this wait as a notification would, and the caller, who looks again, waits on for the rest.
asio::awaitable<bool> Notifier::wait_for(std::chrono::steady_clock::duration timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    Impl& impl = *impl_;
    const Impl::Ticks at = deadline.time_since_epoch().count();
    if (impl.armed_until->load() > at) {
        impl.armed_until->store(at);
        impl.timer.expires_at(deadline);
        impl.timer.async_wait([signal = impl.signal, armed = impl.armed_until, at](boost::system::error_code error) {
            if (error) return;  // moved to an earlier deadline, or the notifier is going
            // Only the wait that armed it disarms it: a later arming has stored its own time.
            auto expected = at;
            armed->compare_exchange_strong(expected, Impl::kNotArmed);
            signal->try_send(boost::system::error_code{});
        });
    }
    co_await wait();
    co_return std::chrono::steady_clock::now() < deadline;
}

}  // namespace sirm::async
