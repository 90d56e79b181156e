// Costs of the runtime's hand-overs: broadcast fan-out, channel round trips across threads, blocking work.
#include "support/async/broadcast.hpp"
#include "support/async/channel.hpp"
#include "support/async/runtime.hpp"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

using namespace sirm::async;

// One send read by every receiver, as a window's tab event reaches its subscribers.
void BM_BroadcastFanOut(benchmark::State& state) {
    auto [tx, first] = Broadcast<std::string>::create(128);
    std::vector<Broadcast<std::string>::Receiver> receivers;
    receivers.push_back(std::move(first));
    for (int i = 1; i < state.range(0); ++i) receivers.push_back(tx.subscribe());
    const std::string event(96, 'e');
    for (auto _ : state) {
        benchmark::DoNotOptimize(tx.send(event));
        for (auto& rx : receivers) benchmark::DoNotOptimize(rx.try_recv());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BroadcastFanOut)->Arg(1)->Arg(4)->Arg(16);

Task<void> send_all(Channel<int>::Sender tx, int count) {
    for (int i = 0; i < count; ++i) co_await tx.send(i);
}

Task<int> receive_all(Channel<int>::Receiver rx) {
    int received = 0;
    while (co_await rx.recv()) ++received;
    co_return received;
}

// Values moved from one task to another through a channel of `range(0)` slots.
void BM_ChannelAcrossTasks(benchmark::State& state) {
    Runtime runtime(2, 1);
    constexpr int kValues = 10000;
    for (auto _ : state) {
        auto [tx, rx] = Channel<int>::create(static_cast<std::size_t>(state.range(0)));
        runtime.spawn(send_all(std::move(tx), kValues));
        benchmark::DoNotOptimize(runtime.block_on(receive_all(std::move(rx))));
    }
    state.SetItemsProcessed(state.iterations() * kValues);
}
BENCHMARK(BM_ChannelAcrossTasks)->Arg(1)->Arg(100)->UseRealTime()->Unit(benchmark::kMillisecond);

Task<int> blocking_round_trips(Runtime& runtime, int count) {
    int sum = 0;
    for (int i = 0; i < count; ++i) sum += co_await runtime.spawn_blocking([i] { return i & 1; });
    co_return sum;
}

// A task handing small jobs to the blocking pool and resuming after each.
void BM_SpawnBlockingRoundTrip(benchmark::State& state) {
    Runtime runtime(2, 2);
    constexpr int kJobs = 1000;
    for (auto _ : state) benchmark::DoNotOptimize(runtime.block_on(blocking_round_trips(runtime, kJobs)));
    state.SetItemsProcessed(state.iterations() * kJobs);
}
BENCHMARK(BM_SpawnBlockingRoundTrip)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
