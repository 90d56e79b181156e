/*
 * Keeps queued values under one mutex and lets the receiver, or senders facing a full queue, sleep
 * until something changes. The waiting calls are loops around try_send and try_recv: try, have a
 * Notifier in place, look again under the lock, then wait. A wake-up just leads to another try, so
 * a needless one does no harm. SenderRef and ReceiverRef tie the open or closed state to the
 * lifetimes of the handles.
 */
#pragma once
// The shared state behind Channel and UnboundedQueue: a FIFO with any number of senders and one receiver.
// Not used directly; see channel.hpp and unbounded_queue.hpp.
#include "support/async/channel_error.hpp"
#include "support/async/notifier.hpp"
#include "support/async/timer.hpp"
#include "support/result/result.hpp"

#include <boost/asio/this_coro.hpp>

#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace sirm::async::detail {

template <class T>
class MpscCore {
  public:
    // `capacity` 0 means unbounded.
    explicit MpscCore(std::size_t capacity) : capacity_(capacity) {}

    // The count starts at 0, and an empty queue without senders reads as closed, so a sender must
    // be added before the receiver first looks.
    void add_sender() {
        std::lock_guard lock(mutex_);
        ++senders_;
    }

    void drop_sender() {
        std::shared_ptr<Notifier> wake;
        {
            std::lock_guard lock(mutex_);
            // Null while the receiver has never had to wait; then nobody needs waking. The copy
            // keeps the Notifier alive past the unlock.
            if (--senders_ == 0) wake = receiver_wakeup_;
        }
        if (wake) wake->notify();
    }

    void drop_receiver() {
        // Declared outside the locked block so that the values' destructors run after mutex_ is
        // released.
        std::deque<T> discarded;
        std::vector<std::shared_ptr<Notifier>> waiting;
        {
            std::lock_guard lock(mutex_);
            receiver_alive_ = false;
            discarded.swap(items_);
            waiting.swap(room_waiters_);
        }
        for (auto& waiter : waiting) waiter->notify();
    }

    // Moves from `value` only when it was queued.
    Result<void, ChannelError> try_send(T& value) {
        std::shared_ptr<Notifier> wake;
        {
            std::lock_guard lock(mutex_);
            if (!receiver_alive_) return fail(ChannelError::closed);
            if (capacity_ != 0 && items_.size() >= capacity_) return fail(ChannelError::full);
            items_.push_back(std::move(value));
            wake = receiver_wakeup_;
        }
        if (wake) wake->notify();
        return {};
    }

    boost::asio::awaitable<Result<void, ChannelError>> send(T value) {
        std::shared_ptr<Notifier> room;
        for (;;) {
            auto sent = try_send(value);
            // On `full` the value is still intact in this frame, ready for the next round.
            if (sent || sent.error() == ChannelError::closed) co_return sent;
            if (!room) room = std::make_shared<Notifier>(co_await boost::asio::this_coro::executor);
            bool registered = false;
            {
                // try_recv pops and takes the waiter list under this same lock, so a pop either
                // shows up in this check or finds the registration and wakes it. An unbounded core
                // never gets here, since its try_send never reports `full`.
                std::lock_guard lock(mutex_);
                // Room may have appeared since try_send; wait only while still full.
                if (receiver_alive_ && items_.size() >= capacity_) {
                    room_waiters_.push_back(room);
                    registered = true;
                }
            }
            if (registered) co_await room->wait();
        }
    }

    Result<T, ChannelError> try_recv() {
        std::optional<T> value;
        std::vector<std::shared_ptr<Notifier>> waiting;
        {
            std::lock_guard lock(mutex_);
            // The queue is looked at before the sender count, so values left by departed senders
            // are still delivered before `closed`.
            if (items_.empty()) return fail(senders_ == 0 ? ChannelError::closed : ChannelError::empty);
            value.emplace(std::move(items_.front()));
            items_.pop_front();
            // Wakes all waiting senders for one freed place: with capacity 1 and three waiting,
            // one may queue its value and the others find the queue full and register again.
            waiting.swap(room_waiters_);
        }
        for (auto& waiter : waiting) waiter->notify();
        return std::move(*value);
    }

    boost::asio::awaitable<std::optional<T>> recv() {
        for (;;) {
            auto got = try_recv();
            if (got) co_return std::move(*got);
            if (got.error() == ChannelError::closed) co_return std::nullopt;
            auto wakeup = co_await ensure_wakeup();
            // A notify landing between this check and the wait stays pending in the Notifier, so
            // the wait returns at once.
            if (still_empty()) co_await wakeup->wait();
        }
    }

    boost::asio::awaitable<Result<T, ChannelError>> recv_for(Clock::duration timeout) {
        const auto deadline = Clock::now() + timeout;
        for (;;) {
            // A value that arrived while the timer ran out is still taken here.
            auto got = try_recv();
            if (got || got.error() == ChannelError::closed) co_return got;
            // Counted from the fixed deadline: with 5s, a fruitless wake-up after 2s leaves 3s. A
            // zero timeout still gets one try_recv above.
            const auto left = deadline - Clock::now();
            if (left <= Clock::duration::zero()) co_return fail(ChannelError::timeout);
            auto wakeup = co_await ensure_wakeup();
            if (still_empty()) co_await wakeup->wait_for(left);
        }
    }

  private:
    boost::asio::awaitable<std::shared_ptr<Notifier>> ensure_wakeup() {
        {
            std::lock_guard lock(mutex_);
            if (receiver_wakeup_) co_return receiver_wakeup_;
        }
        auto made = std::make_shared<Notifier>(co_await boost::asio::this_coro::executor);
        std::lock_guard lock(mutex_);
        // The lock was released meanwhile, so a Notifier that is already set is kept; senders may
        // hold it.
        if (!receiver_wakeup_) receiver_wakeup_ = std::move(made);
        co_return receiver_wakeup_;
    }

    // Checked after the wake-up exists, so a value sent before it existed is not waited past.
    bool still_empty() {
        std::lock_guard lock(mutex_);
        // False without senders too, so the loop goes back to try_recv and ends with `closed`
        // instead of sleeping.
        return items_.empty() && senders_ != 0;
    }

    std::mutex mutex_;
    std::deque<T> items_;
    const std::size_t capacity_;
    std::size_t senders_ = 0;
    bool receiver_alive_ = true;
    std::shared_ptr<Notifier> receiver_wakeup_;
    std::vector<std::shared_ptr<Notifier>> room_waiters_;
};

// Counts itself as one sender of `core` for as long as it exists; copies count as further senders.
template <class T>
class SenderRef {
  public:
    explicit SenderRef(std::shared_ptr<MpscCore<T>> core) : core_(std::move(core)) { core_->add_sender(); }
    SenderRef(const SenderRef& other) : core_(other.core_) {
        if (core_) core_->add_sender();
    }
    // Leaves the source null, so the count passes over unchanged.
    SenderRef(SenderRef&& other) noexcept = default;
    SenderRef& operator=(SenderRef other) noexcept {
        // The by-value parameter carries the old core away, and its destructor drops that sender.
        std::swap(core_, other.core_);
        return *this;
    }
    ~SenderRef() {
        if (core_) core_->drop_sender();
    }

    MpscCore<T>& operator*() const { return *core_; }
    explicit operator bool() const { return core_ != nullptr; }

  private:
    std::shared_ptr<MpscCore<T>> core_;
};

template <class T>
class ReceiverRef {
  public:
    explicit ReceiverRef(std::shared_ptr<MpscCore<T>> core) : core_(std::move(core)) {}
    ReceiverRef(ReceiverRef&&) noexcept = default;
    ReceiverRef& operator=(ReceiverRef&& other) noexcept {
        // Takes the current core out, so its channel closes when `old` ends, after the new core is
        // in place.
        ReceiverRef old(std::move(*this));
        core_ = std::move(other.core_);
        return *this;
    }
    ~ReceiverRef() {
        if (core_) core_->drop_receiver();
    }

    MpscCore<T>& operator*() const { return *core_; }
    explicit operator bool() const { return core_ != nullptr; }

  private:
    std::shared_ptr<MpscCore<T>> core_;
};

}  // namespace sirm::async::detail
