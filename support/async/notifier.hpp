#pragma once
// Notifier: a level-triggered wake-up signal for one waiting task at a time, the building block of the
// channels, the queue and the broadcast in this folder.
//
//   Notifier n(executor);
//   n.notify();                       // any thread, never blocks; several notifies before a wait coalesce
//   co_await n.wait();                // returns at once if a notify is pending, else waits for the next one
//   bool in_time = co_await n.wait_for(10ms);   // false when the time ran out first
//
// A notification only says "look again": users keep their data under their own lock and re-check it after
// every wake-up, so a wake-up that races a timer can never lose data.
#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <memory>

namespace sirm::async {

class Notifier {
  public:
    explicit Notifier(boost::asio::any_io_executor executor);
    ~Notifier();
    Notifier(const Notifier&) = delete;
    Notifier& operator=(const Notifier&) = delete;

    void notify();
    boost::asio::awaitable<void> wait();
    boost::asio::awaitable<bool> wait_for(std::chrono::steady_clock::duration timeout);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace sirm::async
