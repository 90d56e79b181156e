#pragma once
// The program's logging facility. Every record has a level, a target (the module path of its source, e.g.
// "window_manager_plugin::app_cache::version_manager"), a source file and line, and a one-line message.
//
//   SIRM_LOG_INFO("qelt_sirm", "Application started - version: {}", version);
//
// Placeholders follow libfmt ("{}", "{:>8}", ...). The finished message is escaped so that CR, LF and other
// control characters in the values cannot split a record or forge a second one (see escape.hpp).
// Records written before sirm::log::init (init.hpp) are dropped, unless a test capture is active.
// All functions may be called from any thread.
#include <fmt/core.h>

#include <string_view>

namespace sirm::log {

// In order of decreasing severity; a maximum level admits itself and everything before it.
enum class Level { error, warn, info, debug, trace };

// "ERROR", "WARN", "INFO", "DEBUG", "TRACE".
[[nodiscard]] std::string_view level_name(Level level) noexcept;

// True when a record of this level would reach any sink or capture; cheap (one atomic load).
[[nodiscard]] bool enabled(Level level) noexcept;

// Writes one record whose message is already formatted; the message is escaped here. Never throws.
void write(Level level, std::string_view target, std::string_view file, int line,
           std::string_view message) noexcept;

namespace detail {

void write_format_failure(Level level, std::string_view target, std::string_view file, int line,
                          std::string_view format) noexcept;

template <class... Args>
void format_and_write(Level level, std::string_view target, std::string_view file, int line,
                      fmt::format_string<Args...> format, Args&&... args) noexcept {
    try {
        write(level, target, file, line, fmt::vformat(format, fmt::make_format_args(args...)));
    } catch (...) {
        // A value's formatter threw or memory ran out: keep a trace of the attempt instead of throwing.
        const fmt::string_view text = format;
        write_format_failure(level, target, file, line, std::string_view(text.data(), text.size()));
    }
}

}  // namespace detail
}  // namespace sirm::log

#define SIRM_LOG_AT(level, target, ...)                                                       \
    do {                                                                                      \
        if (::sirm::log::enabled(level))                                                      \
            ::sirm::log::detail::format_and_write(level, target, __FILE__, __LINE__, __VA_ARGS__); \
    } while (false)

#define SIRM_LOG_ERROR(target, ...) SIRM_LOG_AT(::sirm::log::Level::error, target, __VA_ARGS__)
#define SIRM_LOG_WARN(target, ...) SIRM_LOG_AT(::sirm::log::Level::warn, target, __VA_ARGS__)
#define SIRM_LOG_INFO(target, ...) SIRM_LOG_AT(::sirm::log::Level::info, target, __VA_ARGS__)
#define SIRM_LOG_DEBUG(target, ...) SIRM_LOG_AT(::sirm::log::Level::debug, target, __VA_ARGS__)
#define SIRM_LOG_TRACE(target, ...) SIRM_LOG_AT(::sirm::log::Level::trace, target, __VA_ARGS__)
