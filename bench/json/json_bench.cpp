// Reading and writing a large window session (the state file is rewritten whole after every change).
#include "records.hpp"

#include <benchmark/benchmark.h>

namespace {

// Gives the same session for the same arguments: ids come from counters and the save time is
// fixed. The counters start at 10 so that each id ends in two digits, and keeps its length, up to
// index 89.
json_test::Session make_session(int windows, int tabs) {
    json_test::Session session;
    for (int w = 0; w < windows; ++w) {
        // The second string ends in 16, the id of tab t = 6 (10 + 6), so it matches a tab of this
        // window only when tabs is at least 7; the benchmarks pass 10.
        json_test::Window window{"5b0e2c7a-91d4-4f63-8a2e-3c7d9f1b6e" + std::to_string(10 + w),
                                 "c81f4a2d-06b7-4e95-b3c1-7a9e5d2f8b16", 1280, 720, 100, -100, false, true, false, {}};
        for (int t = 0; t < tabs; ++t)
            window.tabs.push_back({"c81f4a2d-06b7-4e95-b3c1-7a9e5d2f8b" + std::to_string(10 + t),
                                   {"http://localhost:5000/qelt-tessik-site/page/" + std::to_string(t) + "?q=1"}});
        session.windows.push_back(std::move(window));
    }
    session.last_saved = 1765700000;
    return session;
}

void BM_WritePretty(benchmark::State& state) {
    const auto session = make_session(static_cast<int>(state.range(0)), 10);
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto text = sirm::json::write_pretty(session);
        // Adds up over the iterations, so the sum is already the total that SetBytesProcessed
        // wants.
        bytes += text->size();
        benchmark::DoNotOptimize(text);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_WritePretty)->Arg(1)->Arg(20);

void BM_WriteCompact(benchmark::State& state) {
    const auto session = make_session(static_cast<int>(state.range(0)), 10);
    for (auto _ : state) benchmark::DoNotOptimize(sirm::json::write_compact(session));
}
BENCHMARK(BM_WriteCompact)->Arg(1)->Arg(20);

void BM_Read(benchmark::State& state) {
    // The input is made once, before timing; its size stays fixed, so the byte total is size times
    // iterations.
    const std::string text = *sirm::json::write_pretty(make_session(static_cast<int>(state.range(0)), 10));
    for (auto _ : state) {
        auto session = sirm::json::read<json_test::Session>(text);
        benchmark::DoNotOptimize(session);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(text.size() * state.iterations()));
}
BENCHMARK(BM_Read)->Arg(1)->Arg(20);

}  // namespace

BENCHMARK_MAIN();
