// libFuzzer target: any bytes as the three files the program reads back, "window-state.json",
// "app-state.json" and a bundle manifest. Whatever one of them accepts must be written out again and read
// back to the same text: a value that reads but cannot be saved would be lost at the next save.
#include "window_manager_plugin/app_cache/models.hpp"
#include "window_manager_plugin/window_manager/session_file.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

namespace cache = window_manager_plugin::app_cache;
namespace windows = window_manager_plugin::window_manager;

void check_session(std::string_view text) {
    const auto snapshot = windows::parse_snapshot(text);
    if (!snapshot) return;
    const auto written = windows::serialize_snapshot(*snapshot);
    if (!written) __builtin_trap();
    const auto again = windows::parse_snapshot(*written);
    if (!again) __builtin_trap();
    const auto rewritten = windows::serialize_snapshot(*again);
    if (!rewritten || *rewritten != *written) __builtin_trap();
}

void check_app_state(std::string_view text) {
    const auto state = cache::deserialize_app_state(text);
    if (!state) return;
    const auto written = cache::serialize_app_state(*state);
    if (!written) __builtin_trap();
    const auto again = cache::deserialize_app_state(*written);
    if (!again || again->versions != state->versions || again->http_port != state->http_port)
        __builtin_trap();
}

void check_manifest(std::string_view text) {
    const auto info = cache::deserialize_version_info(text);
    if (!info) return;
    // The debug form goes into the log: it must be built for any manifest that reads.
    if (cache::fmt_version_info(*info).empty()) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    check_session(text);
    check_app_state(text);
    check_manifest(text);
    return 0;
}
