/*
 * Fixes the rules of the broadcast channel: who receives a value, when a slow receiver loses some,
 * when the channel closes and how long values are kept. All but the last test run on one thread
 * with try_recv, so each outcome is determined. To end a sender or receiver early, they move it
 * into a variable in a small block, whose end destroys it.
 */
#include "support/async/broadcast.hpp"
#include "support/async/runtime.hpp"

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace sirm::async {
namespace {

using namespace std::chrono_literals;
using Kind = BroadcastError::Kind;

// The held number is the smallest power of two not below the one asked for, and at least 1: 100
// gives 128, 129 gives 256.
TEST(Broadcast, CapacityIsRoundedUpToAPowerOfTwo) {
    const std::pair<std::size_t, std::size_t> cases[] = {{0, 1},     {1, 1},     {3, 4},
                                                         {100, 128}, {128, 128}, {129, 256}};
    for (auto [asked, held] : cases) {
        EXPECT_EQ(Broadcast<int>::create(asked).first.capacity(), held) << asked;
    }
}

TEST(Broadcast, SendFailsOnlyWithoutReceiversAndCountsThem) {
    auto [tx, rx] = Broadcast<int>::create(4);
    // A successful send returns how many receivers the value was sent to.
    EXPECT_EQ(tx.send(1).value(), 1u);
    auto second = tx.subscribe();
    EXPECT_EQ(tx.send(2).value(), 2u);
    { auto gone = std::move(rx); }
    { auto gone = std::move(second); }
    EXPECT_EQ(tx.send(3).error().kind, Kind::no_receivers);
}

TEST(Broadcast, EveryReceiverGetsEverythingSentAfterItSubscribed) {
    auto [tx, early] = Broadcast<std::string>::create(8);
    ASSERT_TRUE(tx.send("a"));
    auto late = tx.subscribe();
    ASSERT_TRUE(tx.send("b"));
    EXPECT_EQ(early.try_recv().value(), "a");
    EXPECT_EQ(early.try_recv().value(), "b");
    EXPECT_EQ(late.try_recv().value(), "b");
    // Empty rather than closed, because the sender still exists.
    EXPECT_EQ(late.try_recv().error().kind, Kind::empty);
}

TEST(Broadcast, LaggingReceiverLearnsTheCountAndResumesAtTheOldestHeld) {
    // Asking for 100 gives room for 128, so the 129th send pushes out value 0.
    auto [tx, rx] = Broadcast<int>::create(100);
    for (int i = 0; i < 129; ++i) ASSERT_TRUE(tx.send(i));
    // The report itself moves the receiver to the oldest value held, so the next call returns 1
    // and not the error again.
    EXPECT_EQ(rx.try_recv().error(), (BroadcastError{Kind::lagged, 1}));
    for (int i = 1; i < 129; ++i) ASSERT_EQ(rx.try_recv().value(), i);
    EXPECT_EQ(rx.try_recv().error().kind, Kind::empty);

    for (int i = 0; i < 300; ++i) ASSERT_TRUE(tx.send(i));
    // Of 300 new values the last 128 remain, so 172 are lost; as values count from 0, the next one
    // read is also 172.
    EXPECT_EQ(rx.try_recv().error(), (BroadcastError{Kind::lagged, 300 - 128}));
    EXPECT_EQ(rx.try_recv().value(), 300 - 128);
}

TEST(Broadcast, ClosesAfterTheLastSenderOnceTheRestIsRead) {
    auto [tx, rx] = Broadcast<int>::create(4);
    // Either sender keeps the channel open, so the copy can still send after the first is gone.
    auto copy = tx;
    ASSERT_TRUE(tx.send(1));
    { auto gone = std::move(tx); }
    ASSERT_TRUE(copy.send(2));
    { auto gone = std::move(copy); }
    EXPECT_EQ(rx.try_recv().value(), 1);
    EXPECT_EQ(rx.try_recv().value(), 2);
    EXPECT_EQ(rx.try_recv().error().kind, Kind::closed);
}

TEST(Broadcast, HeldValuesAreReleasedOnceEveryReceiverHasReadThem) {
    auto [tx, a] = Broadcast<std::shared_ptr<int>>::create(4);
    auto b = tx.subscribe();
    auto value = std::make_shared<int>(1);
    ASSERT_TRUE(tx.send(value));
    // One count is the local pointer, the other the channel's: two receivers share a single held
    // copy.
    EXPECT_EQ(value.use_count(), 2);
    { auto copy = a.try_recv().value(); }
    EXPECT_EQ(value.use_count(), 2) << "b has not read it yet";
    { auto copy = b.try_recv().value(); }
    EXPECT_EQ(value.use_count(), 1);

    ASSERT_TRUE(tx.send(value));
    { auto gone = std::move(b); }
    EXPECT_EQ(value.use_count(), 2);
    { auto gone = std::move(a); }
    EXPECT_EQ(value.use_count(), 1) << "a receiver that goes away releases what it had not read";
}

// Takes the receiver by value so that the coroutine owns it while suspended. Any error ends the
// loop, but only closing is expected, so lagging would fail the test.
Task<std::vector<int>> receive_until_closed(Broadcast<int>::Receiver rx) {
    std::vector<int> got;
    for (;;) {
        auto next = co_await rx.recv();
        if (!next) {
            EXPECT_EQ(next.error().kind, Kind::closed);
            co_return got;
        }
        got.push_back(*next);
    }
}

TEST(Broadcast, WaitingReceiversWakeForSendsFromOtherThreadsAndForTheClose) {
    Runtime rt(3, 1);
    // More room than the 1000 values sent, so no receiver can lag, however the threads are
    // scheduled.
    auto [tx, rx] = Broadcast<int>::create(1024);
    // Subscribed before the sender thread starts; otherwise it could miss the first values.
    auto other = tx.subscribe();
    std::thread sender([tx = std::move(tx)]() mutable {
        for (int i = 0; i < 1000; ++i) {
            ASSERT_TRUE(tx.send(i));
            // Ten short pauses give the receivers time to catch up and wait, so that waking is
            // exercised too.
            if (i % 100 == 0) std::this_thread::sleep_for(1ms);
        }
        // Ends the only sender when the thread's function returns; without that the receivers
        // would wait forever.
        auto last = std::move(tx);
    });
    auto first_task = std::async(std::launch::async, [&rt, r = std::move(rx)]() mutable {
        return rt.block_on(receive_until_closed(std::move(r)));
    });
    auto second = rt.block_on(receive_until_closed(std::move(other)));
    sender.join();
    auto first = first_task.get();
    ASSERT_EQ(first.size(), 1000u);
    EXPECT_EQ(first, second);
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(first[i], i);
}

}  // namespace
}  // namespace sirm::async
