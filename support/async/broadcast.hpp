#pragma once
// Broadcast<T>: every receiver gets its own copy of every value sent after it subscribed.
//
//   auto [tx, rx] = async::Broadcast<TabEvent>::create(100);   // holds the 128 most recent values
//   Result<std::size_t, BroadcastError> n = tx.send(event);    // never waits; n = receivers that will read
//   it auto rx2 = tx.subscribe();                                 // sees only values sent from now on auto
//   got = co_await rx.recv();                             // a copy, or an error:
//     BroadcastError::lagged  - more than `capacity` values were unread; `missed` says how many were lost
//                               and the receiver continues at the oldest value still held
//     BroadcastError::closed  - every sender is gone and this receiver has read everything
//
// The capacity is rounded up to a power of two. A send fails (no_receivers) only when no receiver exists;
// the value is then dropped. Senders are copyable handles; the broadcast closes when the last is released.
// Slots are released as soon as every receiver that had to read them has read them. Sends are ordered: all
// receivers see them in one order. The lock is held only while a value is stored or copied.
#include "support/async/notifier.hpp"
#include "support/result/result.hpp"

#include <boost/asio/this_coro.hpp>

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace sirm::async {

struct BroadcastError {
    enum class Kind { closed, lagged, empty, no_receivers };
    Kind kind;
    std::uint64_t missed = 0;  // for lagged: how many values this receiver lost

    friend bool operator==(const BroadcastError&, const BroadcastError&) = default;
};

namespace detail {

template <class T>
class BroadcastCore {
  public:
    explicit BroadcastCore(std::size_t capacity)
        : slots_(std::bit_ceil(std::max<std::size_t>(capacity, 1))), mask_(slots_.size() - 1) {}

    std::size_t capacity() const { return slots_.size(); }

    std::size_t receivers() const {
        std::lock_guard lock(mutex_);
        return receivers_;
    }

    void add_sender() {
        std::lock_guard lock(mutex_);
        ++senders_;
    }

    void drop_sender() {
        std::vector<std::shared_ptr<Notifier>> waiting;
        {
            std::lock_guard lock(mutex_);
            if (--senders_ == 0) waiting.swap(waiters_);
        }
        for (auto& waiter : waiting) waiter->notify();
    }

    // A new receiver's position: just after the last value sent.
    std::uint64_t add_receiver() {
        std::lock_guard lock(mutex_);
        ++receivers_;
        return tail_;
    }

    void drop_receiver(std::uint64_t next) {
        std::vector<T> released;
        std::lock_guard lock(mutex_);
        --receivers_;
        for (auto pos = std::max(next, oldest_held()); pos < tail_; ++pos) {
            auto& slot = slots_[pos & mask_];
            if (--slot.remaining == 0 && slot.value) {
                released.push_back(std::move(*slot.value));
                slot.value.reset();
            }
        }
    }

    Result<std::size_t, BroadcastError> send(T value) {
        std::vector<std::shared_ptr<Notifier>> waiting;
        std::optional<T> overwritten;
        std::size_t readers;
        {
            std::lock_guard lock(mutex_);
            if (receivers_ == 0) return fail(BroadcastError{BroadcastError::Kind::no_receivers});
            auto& slot = slots_[tail_ & mask_];
            overwritten.swap(slot.value);  // destroyed outside the lock
            slot.value.emplace(std::move(value));
            slot.remaining = receivers_;
            ++tail_;
            readers = receivers_;
            waiting.swap(waiters_);
        }
        for (auto& waiter : waiting) waiter->notify();
        return readers;
    }

    // `next` is the receiver's position, advanced by what it reads or skips.
    Result<T, BroadcastError> try_recv(std::uint64_t& next) {
        std::lock_guard lock(mutex_);
        return take(next);
    }

    boost::asio::awaitable<Result<T, BroadcastError>> recv(std::uint64_t& next,
                                                           std::shared_ptr<Notifier>& wakeup) {
        for (;;) {
            if (!wakeup) wakeup = std::make_shared<Notifier>(co_await boost::asio::this_coro::executor);
            {
                std::lock_guard lock(mutex_);
                auto got = take(next);
                if (got || got.error().kind != BroadcastError::Kind::empty) co_return got;
                waiters_.push_back(wakeup);
            }
            co_await wakeup->wait();
        }
    }

  private:
    struct Slot {
        std::optional<T> value;
        std::size_t remaining = 0;  // receivers that still have to read this value
    };

    std::uint64_t oldest_held() const { return tail_ > slots_.size() ? tail_ - slots_.size() : 0; }

    Result<T, BroadcastError> take(std::uint64_t& next) {
        if (next < oldest_held()) {
            const auto missed = oldest_held() - next;
            next = oldest_held();
            return fail(BroadcastError{BroadcastError::Kind::lagged, missed});
        }
        if (next == tail_) {
            return fail(
                BroadcastError{senders_ == 0 ? BroadcastError::Kind::closed : BroadcastError::Kind::empty});
        }
        auto& slot = slots_[next & mask_];
        ++next;
        if (--slot.remaining == 0) {
            T last = std::move(*slot.value);
            slot.value.reset();
            return last;
        }
        return T(*slot.value);
    }

    mutable std::mutex mutex_;
    std::vector<Slot> slots_;
    const std::uint64_t mask_;
    std::uint64_t tail_ = 0;  // position of the next value to send
    std::size_t senders_ = 0;
    std::size_t receivers_ = 0;
    std::vector<std::shared_ptr<Notifier>> waiters_;
};

}  // namespace detail

template <class T>
class Broadcast {
  public:
    class Receiver;

    class Sender {
      public:
        Sender(const Sender& other) : core_(other.core_) { core_->add_sender(); }
        Sender(Sender&& other) noexcept = default;
        Sender& operator=(Sender other) noexcept {
            std::swap(core_, other.core_);
            return *this;
        }
        ~Sender() {
            if (core_) core_->drop_sender();
        }

        Result<std::size_t, BroadcastError> send(T value) const { return core_->send(std::move(value)); }
        Receiver subscribe() const { return Receiver(core_); }
        std::size_t capacity() const { return core_->capacity(); }
        // How many receivers exist now; a receiver that has ended no longer counts.
        std::size_t receiver_count() const { return core_->receivers(); }

      private:
        friend class Broadcast;
        explicit Sender(std::shared_ptr<detail::BroadcastCore<T>> core) : core_(std::move(core)) {
            core_->add_sender();
        }
        std::shared_ptr<detail::BroadcastCore<T>> core_;
    };

    class Receiver {
      public:
        Receiver(Receiver&& other) noexcept
            : core_(std::move(other.core_)), next_(other.next_), wakeup_(std::move(other.wakeup_)) {}
        Receiver& operator=(Receiver&& other) noexcept {
            Receiver old(std::move(*this));
            core_ = std::move(other.core_);
            next_ = other.next_;
            wakeup_ = std::move(other.wakeup_);
            return *this;
        }
        ~Receiver() {
            if (core_) core_->drop_receiver(next_);
        }

        boost::asio::awaitable<Result<T, BroadcastError>> recv() { return core_->recv(next_, wakeup_); }
        Result<T, BroadcastError> try_recv() { return core_->try_recv(next_); }
        // Another receiver of the same broadcast, positioned after the last value sent.
        Receiver resubscribe() const { return Receiver(core_); }

      private:
        friend class Broadcast;
        explicit Receiver(std::shared_ptr<detail::BroadcastCore<T>> core)
            : core_(std::move(core)), next_(core_->add_receiver()) {}
        std::shared_ptr<detail::BroadcastCore<T>> core_;
        std::uint64_t next_;
        std::shared_ptr<Notifier> wakeup_;
    };

    // `capacity` is raised to the next power of two (at least 1).
    static std::pair<Sender, Receiver> create(std::size_t capacity) {
        auto core = std::make_shared<detail::BroadcastCore<T>>(capacity);
        Sender sender(core);
        Receiver receiver(core);
        return {std::move(sender), std::move(receiver)};
    }
};

}  // namespace sirm::async
