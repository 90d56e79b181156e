/*
 * Exercises the bounded channel and the unbounded queue through their non-waiting calls and, on
 * small runtimes, their awaited ones. Coroutine helpers take a handle by value or by reference,
 * and that choice decides when a side closes: a handle held by value goes with the coroutine,
 * while one held by reference stays with the test. Tests close a side by moving its handle into a
 * local of an inner block, so the checks that follow see the closure at a known point.
 */
#include "support/async/channel.hpp"
#include "support/async/runtime.hpp"
#include "support/async/timer.hpp"
#include "support/async/unbounded_queue.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace sirm::async {
namespace {

using namespace std::chrono_literals;

// Capacity 2 takes 1 and 2 and refuses 3 as full; receiving the 1 frees a slot, so the same 3 is
// then accepted. The channel is full again with 2 and 3 when the receiver goes, so the last check
// also shows that closed is reported ahead of full.
TEST(Channel, TrySendReportsFullThenClosed) {
    auto [tx, rx] = Channel<int>::create(2);
    EXPECT_TRUE(tx.try_send(1));
    EXPECT_TRUE(tx.try_send(2));
    EXPECT_EQ(tx.try_send(3).error(), ChannelError::full);
    EXPECT_EQ(rx.try_recv().value(), 1);
    EXPECT_TRUE(tx.try_send(3));
    { auto gone = std::move(rx); }
    EXPECT_EQ(tx.try_send(4).error(), ChannelError::closed);
}

// Stops at the first failed recv, which comes once the channel is both closed and empty. A sender
// still alive anywhere would keep this waiting for ever.
Task<std::vector<int>> drain(Channel<int>::Receiver rx) {
    std::vector<int> got;
    while (auto value = co_await rx.recv()) got.push_back(*value);
    co_return got;
}

TEST(Channel, ReceiverDrainsQueuedValuesAfterTheLastSenderIsGone) {
    Runtime rt(2, 1);
    auto [tx, rx] = Channel<int>::create(4);
    {
        // Both live senders, copy and last, end with this block, before anything has been
        // received. The moved-from tx outlives it and must not count as a sender, or drain would
        // never finish.
        auto copy = tx;
        ASSERT_TRUE(copy.try_send(1));
        ASSERT_TRUE(tx.try_send(2));
        auto last = std::move(tx);
        ASSERT_TRUE(last.try_send(3));
    }
    EXPECT_EQ(rt.block_on(drain(std::move(rx))), (std::vector<int>{1, 2, 3}));
}

Task<Result<void, ChannelError>> send_one(Channel<int>::Sender tx, int value) {
    co_return co_await tx.send(value);
}

TEST(Channel, WaitingSendCompletesWhenRoomAppearsAndFailsWhenTheReceiverGoes) {
    Runtime rt(2, 1);
    auto [tx, rx] = Channel<int>::create(1);
    ASSERT_TRUE(tx.try_send(1));
    std::atomic<bool> sent = false;
    // The thread gets its own copy of the sender, which leaves tx usable for the second half of
    // the test.
    std::thread sender([&rt, &sent, tx = tx] {
        EXPECT_TRUE(rt.block_on(send_one(tx, 2)));
        sent = true;
    });
    std::this_thread::sleep_for(20ms);
    // Value 1 fills the only slot, so the send of 2 must still be waiting. A thread that starts
    // late can only make this check pass, not fail.
    EXPECT_FALSE(sent.load());
    EXPECT_EQ(rx.try_recv().value(), 1);
    // Joining first guarantees that 2 has been queued; without it the next try_recv could run
    // before the woken sender has put its value in.
    sender.join();
    EXPECT_EQ(rx.try_recv().value(), 2);

    // Fills the slot again so that 4 has to wait. If the thread is slower than the sleep, its send
    // meets a closed channel instead of being woken by the closing, and the error is the same.
    ASSERT_TRUE(tx.try_send(3));
    std::thread blocked(
        [&rt, tx = tx] { EXPECT_EQ(rt.block_on(send_one(tx, 4)).error(), ChannelError::closed); });
    std::this_thread::sleep_for(20ms);
    { auto gone = std::move(rx); }
    blocked.join();
}

// Borrows the receiver, so the channel stays open after each call and the same receiver can be
// waited on again.
Task<Result<int, ChannelError>> recv_within(Channel<int>::Receiver& rx, Clock::duration timeout) {
    co_return co_await rx.recv_for(timeout);
}

// Goes through the three outcomes on one receiver: nothing queued while a sender lives gives
// timeout, a queued 9 is returned, and an empty channel whose last sender is gone gives closed.
TEST(Channel, RecvForReportsTimeoutAndClosed) {
    Runtime rt(2, 1);
    auto [tx, rx] = Channel<int>::create(1);
    EXPECT_EQ(rt.block_on(recv_within(rx, 5ms)).error(), ChannelError::timeout);
    ASSERT_TRUE(tx.try_send(9));
    EXPECT_EQ(rt.block_on(recv_within(rx, 5ms)).value(), 9);
    { auto gone = std::move(tx); }
    EXPECT_EQ(rt.block_on(recv_within(rx, 5ms)).error(), ChannelError::closed);
}

// A receiver's timed waits share one timer, left running when a value ends a wait. A later, shorter wait
// must still end at its own deadline, and a longer one must not end when the earlier deadline passes.
Task<void> send_later(Channel<int>::Sender tx, int value) {
    co_await sleep(5ms);
    (void)tx.try_send(value);
}

Task<std::vector<Clock::duration>> timed_waits_after_a_value(Channel<int>::Receiver& rx, Channel<int>::Sender& tx,
                                                             Runtime& rt) {
    std::vector<Clock::duration> waited;
    // The spawned task gets a copy of the sender while the caller keeps tx, so the channel stays
    // open and the later waits end in timeout rather than closed.
    rt.spawn(send_later(tx, 1));
    EXPECT_EQ((co_await rx.recv_for(10s)).value(), 1);  // a value ends the wait: its timer fires in ten seconds
    auto start = Clock::now();
    EXPECT_EQ((co_await rx.recv_for(20ms)).error(), ChannelError::timeout);
    waited.push_back(Clock::now() - start);
    rt.spawn(send_later(tx, 2));
    EXPECT_EQ((co_await rx.recv_for(40ms)).value(), 2);  // this one's fires in 40 ms
    start = Clock::now();
    // The 40 ms timer of the wait before is still pending here. If it could end this wait, the
    // measured time would be around 35 ms instead of at least 150 ms.
    EXPECT_EQ((co_await rx.recv_for(150ms)).error(), ChannelError::timeout);
    waited.push_back(Clock::now() - start);
    co_return waited;
}

TEST(Channel, RecvForKeepsItsOwnDeadlineWhateverTheWaitBeforeIt) {
    Runtime rt(2, 1);
    auto [tx, rx] = Channel<int>::create(1);
    const auto waited = rt.block_on(timed_waits_after_a_value(rx, tx, rt));
    ASSERT_EQ(waited.size(), 2u);
    // The lower bounds are exact because a wait may not end early. The upper bound is loose, far
    // above 20 ms yet well below ten seconds, so a slow machine does not fail it.
    EXPECT_GE(waited[0], 20ms);
    EXPECT_LT(waited[0], 5s);  // not the ten seconds of the earlier wait
    EXPECT_GE(waited[1], 150ms);
}

// Values are kept per producer because only the order within one sender is checked; how the
// producers interleave is left open.
struct SelectTally {
    std::vector<std::vector<int>> per_producer;
    int timeouts = 0;
};

// The consumer side of a debounce loop: a short timer raced against every receive.
Task<SelectTally> select_until_closed(Channel<std::pair<int, int>>::Receiver rx, int producers) {
    SelectTally tally;
    tally.per_producer.resize(producers);
    for (;;) {
        // A value that arrives as the timer fires must be returned now or stay queued for the next
        // round. One lost with a timeout would leave a gap in its producer's list.
        auto got = co_await rx.recv_for(50us);
        if (got) {
            tally.per_producer[got->first].push_back(got->second);
        } else if (got.error() == ChannelError::timeout) {
            ++tally.timeouts;
        } else {
            // Closed is reported only after the queued values have been handed out, so the tally
            // is complete here.
            co_return tally;
        }
    }
}

Task<void> produce(Channel<std::pair<int, int>>::Sender tx, int producer, int count) {
    for (int i = 0; i < count; ++i) {
        co_await tx.send({producer, i});
        // The pause follows i = 99, 199 and so on, 50 times for 5000 values.
        if (i % 100 == 99) co_await sleep(1ms);  // pauses much longer than the timer, so it wins now and then
    }
}

TEST(Channel, SelectAgainstATimerLosesNoValueUnderLoad) {
    Runtime rt(3, 1);
    constexpr int kProducers = 4;
    constexpr int kEach = 5000;
    auto [tx, rx] = Channel<std::pair<int, int>>::create(8);
    // Each producer owns a copy of tx. The original must be released afterwards, or the channel
    // would stay open once they finish and select_until_closed would not return.
    for (int p = 0; p < kProducers; ++p) rt.spawn(produce(tx, p, kEach));
    { auto release = std::move(tx); }

    auto tally = rt.block_on(select_until_closed(std::move(rx), kProducers));
    for (int p = 0; p < kProducers; ++p) {
        // The size check comes first so that the indexing below stays in range. Finding i at index
        // i then rules out lost, repeated and reordered values.
        ASSERT_EQ(tally.per_producer[p].size(), static_cast<std::size_t>(kEach)) << "producer " << p;
        for (int i = 0; i < kEach; ++i) ASSERT_EQ(tally.per_producer[p][i], i) << "producer " << p;
    }
    EXPECT_GT(tally.timeouts, 0) << "the timer never won; the race was not exercised";
}

Task<std::vector<std::string>> drain_queue(UnboundedQueue<std::string>::Receiver rx) {
    std::vector<std::string> got;
    while (auto value = co_await rx.recv()) got.push_back(*value);
    co_return got;
}

TEST(UnboundedQueue, ClosesWhenTheLastSenderHandleIsGoneAfterDeliveringTheRest) {
    Runtime rt(2, 1);
    auto [tx, rx] = UnboundedQueue<std::string>::create();
    auto copy = tx;
    for (int i = 0; i < 1000; ++i) ASSERT_TRUE(tx.send(std::to_string(i)));
    { auto first = std::move(tx); }
    EXPECT_EQ(rx.try_recv().value(), "0");
    ASSERT_TRUE(copy.send("last"));
    // The receiver waits while a sender remains, and sees the end once it is released too.
    std::thread release([c = std::move(copy)]() mutable {
        std::this_thread::sleep_for(10ms);
        auto gone = std::move(c);
    });
    auto got = rt.block_on(drain_queue(std::move(rx)));
    // The join comes before the first ASSERT, since leaving the test with a joinable thread would
    // terminate the process.
    release.join();
    // 1000 numbers and "last" make 1001 values; "0" was already taken by try_recv, so 1000 remain,
    // starting at "1".
    ASSERT_EQ(got.size(), 1000u);
    EXPECT_EQ(got.front(), "1");
    EXPECT_EQ(got.back(), "last");
}

TEST(UnboundedQueue, SendFailsOnceTheReceiverIsGone) {
    auto [tx, rx] = UnboundedQueue<int>::create();
    { auto gone = std::move(rx); }
    EXPECT_EQ(tx.send(1).error(), ChannelError::closed);
}

}  // namespace
}  // namespace sirm::async
