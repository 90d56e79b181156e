// Parsing the kinds of URLs the program handles all the time: its own page URLs on the local server,
// configured endpoints, and pages the user visits. Reported per URL.
#include <benchmark/benchmark.h>

#include <array>
#include <string_view>

#include "support/url/url.hpp"

namespace {

using sirm::url::Url;

// All ASCII, and varied on purpose of coverage: with and without a port, a numeric host, user
// information, query and fragment, a URL without a host, and a path with dot segments.
constexpr std::array<std::string_view, 10> page_urls = {
    "http://localhost/qelt-tessik-site/",
    "http://localhost:49152/qelt-sirm-bezel/",
    "http://localhost:49152/qelt-sirm-menu/assets/index.js",
    "https://updates.example.com/releases/latest.json",
    "https://www.example.org/search?q=url+parser&lang=en#results",
    "https://news.example.com/2026/12/16/a-rather-long-article-title-with-words.html?utm_source=feed",
    "http://127.0.0.1:8080/app/index.html",
    "https://user@git.example.com:8443/group/project/-/merge_requests/42/diffs",
    "about:blank",
    "https://docs.example.net/guide/../reference/./api.html",
};

// One iteration parses the whole table, so the time per iteration covers ten URLs; counting
// iterations times ten items makes the item rate per URL.
void BM_ParsePageUrl(benchmark::State& state) {
    for (auto _ : state) {
        for (std::string_view text : page_urls) {
            auto url = Url::parse(text);
            benchmark::DoNotOptimize(url);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(page_urls.size()));
}
BENCHMARK(BM_ParsePageUrl);

// Host, path and query each hold a non-ASCII letter, which the table above never does, so this
// times the conversion work that those URLs skip.
void BM_ParseInternationalHost(benchmark::State& state) {
    for (auto _ : state) {
        auto url = Url::parse("https://bücher.example/straße?q=größe");
        benchmark::DoNotOptimize(url);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ParseInternationalHost);

// The base is parsed once, outside the loop. The reference replaces the base's last segment,
// giving /qelt-sirm-menu/assets/index.css?v=2 on the same host and port.
void BM_ParseRelative(benchmark::State& state) {
    const Url base = *Url::parse("http://localhost:49152/qelt-sirm-menu/index.html");
    for (auto _ : state) {
        auto url = Url::parse("assets/index.css?v=2", base);
        benchmark::DoNotOptimize(url);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ParseRelative);

void BM_SetPort(benchmark::State& state) {
    const Url configured = *Url::parse("http://localhost/qelt-sirm-menu/");
    for (auto _ : state) {
        // A fresh copy for each pass, so that set_port starts from a URL without a port; reusing
        // one object would set 49152 over 49152 from the second pass on. The copy is part of the
        // measured time.
        Url url = configured;
        benchmark::DoNotOptimize(url.set_port(49152));
        benchmark::DoNotOptimize(url);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SetPort);

}  // namespace

BENCHMARK_MAIN();
