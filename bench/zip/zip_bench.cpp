// The local server's hot path over a bundle of 5,000 entries: open (map + index), lookups of present and
// missing names, and reads of typical files by method.
#include "support/zip/archive.hpp"
#include "tests/fixtures/zip/zip_writer.hpp"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

using sirm::zip::Archive;
using namespace sirm::zip::fixtures;

constexpr int kEntries = 5000;

std::string entry_name(int i) { return "assets/chunk-" + std::to_string(i) + (i % 5 == 0 ? ".png" : ".js"); }

// A bundle written once per process: every fifth entry stored (like images), the rest deflated, with a few
// bzip2 and zstd entries; files of 2 to 10 KB.
const std::string& bundle_path() {
    static const std::string path = [] {
        std::vector<FixtureEntry> entries;
        entries.reserve(kEntries);
        for (int i = 0; i < kEntries; ++i) {
            const std::uint16_t method = i % 5 == 0 ? 0 : i % 97 == 1 ? 12 : i % 89 == 2 ? 93 : 8;
            entries.push_back({.name = entry_name(i),
                               .content = sample_text(2000 + static_cast<std::size_t>(i % 9) * 1000),
                               .method = method});
        }
        const auto bytes = write_archive(entries);
        std::string name = "/tmp/sirm-zip-bench-" + std::to_string(getpid()) + ".zip";
        std::ofstream(name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
        std::atexit([] { std::remove(bundle_path().c_str()); });
        return name;
    }();
    return path;
}

const Archive& bundle() {
    static const Archive archive = std::move(*Archive::open(bundle_path()));
    return archive;
}

void BM_Open(benchmark::State& state) {
    const std::string& path = bundle_path();  // written before timing starts
    for (auto _ : state) {
        auto archive = Archive::open(path);
        if (!archive) state.SkipWithError(archive.error().text().c_str());
        benchmark::DoNotOptimize(archive);
    }
}
BENCHMARK(BM_Open)->Unit(benchmark::kMillisecond);

void BM_FindPresent(benchmark::State& state) {
    const Archive& archive = bundle();
    const std::string name = entry_name(4321);
    for (auto _ : state) benchmark::DoNotOptimize(archive.find(name));
}
BENCHMARK(BM_FindPresent);

void BM_FindMissing(benchmark::State& state) {
    const Archive& archive = bundle();
    const std::string name = "assets/missing-file.js";
    for (auto _ : state) benchmark::DoNotOptimize(archive.find(name));
}
BENCHMARK(BM_FindMissing);

// Reads entry `state.range(0)`: 1000 is stored, 1001 deflated, 98 bzip2, 91 zstd.
void BM_Read(benchmark::State& state) {
    const Archive& archive = bundle();
    const auto index = static_cast<std::size_t>(state.range(0));
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto read = archive.read_shared(index);
        if (!read) state.SkipWithError(read.error().text().c_str());
        bytes += read->size();
        benchmark::DoNotOptimize(read);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
    state.SetLabel(std::to_string(archive.entry(index).method));
}
BENCHMARK(BM_Read)->Arg(1000)->Arg(1001)->Arg(98)->Arg(91);

// Looks up and reads every entry once, as a page load of the whole bundle would.
void BM_ReadAll(benchmark::State& state) {
    const Archive& archive = bundle();
    for (auto _ : state) {
        for (int i = 0; i < kEntries; ++i) {
            auto read = archive.read_shared(*archive.find(entry_name(i)));
            benchmark::DoNotOptimize(read);
        }
    }
}
BENCHMARK(BM_ReadAll)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
