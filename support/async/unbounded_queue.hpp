#pragma once
// UnboundedQueue<T>: a FIFO without a size limit, many senders and one receiver.
//
//   auto [tx, rx] = async::UnboundedQueue<Event>::create();
//   tx.send(event);                   // never waits; ChannelError::closed once the receiver is gone
//   auto copy = tx;                   // senders are copyable handles
//   std::optional<Event> e = co_await rx.recv();   // empty once every sender is gone and the rest is read
//
// The queue closes when its last sender handle is released; the receiver still reads what is left.
#include "support/async/mpsc_core.hpp"

namespace sirm::async {

template <class T>
class UnboundedQueue {
  public:
    class Sender {
      public:
        Result<void, ChannelError> send(T value) const { return (*ref_).try_send(value); }

      private:
        friend class UnboundedQueue;
        explicit Sender(std::shared_ptr<detail::MpscCore<T>> core) : ref_(std::move(core)) {}
        detail::SenderRef<T> ref_;
    };

    class Receiver {
      public:
        boost::asio::awaitable<std::optional<T>> recv() { return (*ref_).recv(); }
        Result<T, ChannelError> try_recv() { return (*ref_).try_recv(); }

      private:
        friend class UnboundedQueue;
        explicit Receiver(std::shared_ptr<detail::MpscCore<T>> core) : ref_(std::move(core)) {}
        detail::ReceiverRef<T> ref_;
    };

    static std::pair<Sender, Receiver> create() {
        auto core = std::make_shared<detail::MpscCore<T>>(0);
        return {Sender(core), Receiver(core)};
    }
};

}  // namespace sirm::async
