#include "support/async/notifier.hpp"
#include "support/async/runtime.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace sirm::async {
namespace {

using namespace std::chrono_literals;

Task<void> wait_then_report(Notifier* notifier, std::atomic<bool>* woke, std::promise<void>* done) {
    co_await notifier->wait();
    woke->store(true);
    done->set_value();
}

struct Waiter {
    explicit Waiter(Runtime& rt) : notifier(rt.executor()) {
        rt.spawn(wait_then_report(&notifier, &woke, &done));
    }
    bool woken_within(std::chrono::milliseconds time) {
        return finished.wait_for(time) == std::future_status::ready;
    }
    Notifier notifier;
    std::atomic<bool> woke{false};
    std::promise<void> done;
    std::future<void> finished = done.get_future();
};

TEST(HeldWakeups, NotifiesOfThisThreadWaitForTheOutermostScopeToEnd) {
    Runtime rt(2, 1);
    Waiter waiter(rt);
    {
        HeldWakeups held;
        waiter.notifier.notify();
        {
            HeldWakeups inner;
            waiter.notifier.notify();
        }
        // Whether or not the task is already parked in its wait, the signal has not been sent.
        EXPECT_FALSE(waiter.woken_within(50ms));
    }
    EXPECT_TRUE(waiter.woken_within(10s));
}

TEST(HeldWakeups, ADelayedScopeWakesItsWaitersOnceTheDelayIsOverAndNotBefore) {
    Runtime rt(2, 1);
    Waiter first(rt);
    Waiter second(rt);
    {
        HeldWakeups held(300ms);
        first.notifier.notify();
        second.notifier.notify();
        {
            HeldWakeups inner(0ms);  // only the outermost scope's delay counts
            first.notifier.notify();
        }
    }
    // A timer never fires early, however loaded the machine.
    EXPECT_FALSE(first.woken_within(100ms));
    EXPECT_TRUE(first.woken_within(10s));
    EXPECT_TRUE(second.woken_within(10s));
}

// Page calls one after another: a delayed scope that ends while an earlier one's notifies still wait goes
// out with them, at the earlier deadline, rather than with a timer of its own.
TEST(HeldWakeups, ADelayedScopeEndingWhileAnEarlierOneWaitsGoesOutWithIt) {
    Runtime rt(2, 1);
    Waiter first(rt);
    Waiter second(rt);
    Waiter third(rt);
    {
        HeldWakeups held(3s);
        first.notifier.notify();
    }
    std::this_thread::sleep_for(1s);
    {
        HeldWakeups held(3s);
        second.notifier.notify();
        third.notifier.notify();
        second.notifier.notify();
    }
    // Two seconds from here with the first scope's notifies; three (never earlier) with a timer of its own.
    EXPECT_FALSE(second.woken_within(1s));
    EXPECT_TRUE(second.woken_within(1800ms));
    EXPECT_TRUE(third.woken_within(10s));
    EXPECT_TRUE(first.woken_within(10s));
}

TEST(HeldWakeups, NotifiesOfOtherThreadsAndAfterTheScopeGoOutAtOnce) {
    Runtime rt(2, 1);
    Waiter other_thread(rt);
    Waiter after(rt);
    {
        HeldWakeups held;
        std::thread([&] { other_thread.notifier.notify(); }).join();
        EXPECT_TRUE(other_thread.woken_within(10s));
    }
    after.notifier.notify();
    EXPECT_TRUE(after.woken_within(10s));
}

}  // namespace
}  // namespace sirm::async
