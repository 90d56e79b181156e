#pragma once
// Channel<T>: a bounded FIFO with many senders and one receiver.
//
//   auto [tx, rx] = async::Channel<Notice>::create(100);
//   tx.try_send(notice);              // any thread, never waits: ChannelError::full or ::closed on failure
//   co_await tx.send(notice);         // waits for room; ChannelError::closed once the receiver is gone
//   std::optional<Notice> n = co_await rx.recv();           // empty once every sender is gone and drained
//   Result<Notice, ChannelError> r = co_await rx.recv_for(5s);   // ChannelError::timeout / ::closed
//
// Senders are copyable handles; the channel closes for the receiver when the last one is gone, and the
// receiver still reads every queued value first. Dropping the receiver closes the channel for senders and
// wakes those waiting for room. recv_for never drops a value: one that arrives as the time runs out is
// returned, not left behind or lost.
#include "support/async/mpsc_core.hpp"

namespace sirm::async {

template <class T>
class Channel {
  public:
    class Sender {
      public:
        Result<void, ChannelError> try_send(T value) const { return (*ref_).try_send(value); }
        boost::asio::awaitable<Result<void, ChannelError>> send(T value) const {
            return send_as(ref_, std::move(value));
        }

      private:
        friend class Channel;
        explicit Sender(std::shared_ptr<detail::MpscCore<T>> core) : ref_(std::move(core)) {}
        // The waiting send holds a sender of its own, so the channel stays open and alive until it ends.
        static boost::asio::awaitable<Result<void, ChannelError>> send_as(detail::SenderRef<T> ref, T value) {
            co_return co_await (*ref).send(std::move(value));
        }
        detail::SenderRef<T> ref_;
    };

    class Receiver {
      public:
        boost::asio::awaitable<std::optional<T>> recv() { return (*ref_).recv(); }
        boost::asio::awaitable<Result<T, ChannelError>> recv_for(Clock::duration timeout) {
            return (*ref_).recv_for(timeout);
        }
        Result<T, ChannelError> try_recv() { return (*ref_).try_recv(); }

      private:
        friend class Channel;
        explicit Receiver(std::shared_ptr<detail::MpscCore<T>> core) : ref_(std::move(core)) {}
        detail::ReceiverRef<T> ref_;
    };

    // `capacity` is raised to at least 1.
    static std::pair<Sender, Receiver> create(std::size_t capacity) {
        auto core = std::make_shared<detail::MpscCore<T>>(capacity == 0 ? 1 : capacity);
        return {Sender(core), Receiver(core)};
    }
};

}  // namespace sirm::async
