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
//
//   { HeldWakeups held; ...; tx.send(v); ... }   // the receiver is woken here, when `held` ends
//   { HeldWakeups held(1ms); ... }                // ... or a millisecond after, by a timer of its executor
//
// While a HeldWakeups lives on a thread, the notifies made on that thread wait until it ends: the data is
// already there for anyone who looks, only the wake-up comes later. The UI thread holds them while it
// handles a page call, and lets them go a moment after it, so that the call's answer reaches the page
// before the threads it woke compete with the delivery for the processors. A delayed scope that ends while
// an earlier one of its thread still waits for its timer joins it: its notifies are made with that one's,
// no later than its own delay. Never wait on that thread, inside the scope or within the delay, for a task
// that one of its held notifies would wake.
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

class HeldWakeups {
  public:
    // release_delay: how long after the scope the held notifies are made (zero: as it ends). Only the
    // outermost scope of a thread holds, so only its delay counts.
    explicit HeldWakeups(std::chrono::steady_clock::duration release_delay = {});
    ~HeldWakeups();  // makes the held notifies, in the order they were made (inner scopes leave it to the outer)
    HeldWakeups(const HeldWakeups&) = delete;
    HeldWakeups& operator=(const HeldWakeups&) = delete;

    struct Held;  // what the scope holds; defined with Notifier

  private:
    std::unique_ptr<Held> held_;  // null for a scope inside another
};

}  // namespace sirm::async
