/*
 * Takes each log record from the level check to its listeners. A record first passes a cheap
 * atomic threshold, then its message and target are escaped, and under one mutex it goes to the
 * captures and after them to the sinks, either through the background writer or directly. The
 * threshold is derived from the sinks and captures, so it has to be recomputed whenever either
 * list or a level changes.
 */
#include "support/log/log.hpp"

#include "support/log/escape.hpp"
#include "support/log/facility.hpp"
#include "support/log/writer.hpp"

#include <spdlog/details/log_msg.h>
#include <spdlog/sinks/sink.h>

#include <algorithm>
#include <atomic>
#include <string>

namespace sirm::log {
namespace {

// The most verbose level that any sink or capture admits; -1 while nothing listens.
std::atomic<int> enabled_level{-1};

spdlog::level::level_enum to_spdlog(Level level) {
    switch (level) {
        case Level::error: return spdlog::level::err;
        case Level::warn: return spdlog::level::warn;
        case Level::info: return spdlog::level::info;
        case Level::debug: return spdlog::level::debug;
        case Level::trace: return spdlog::level::trace;
    }
    return spdlog::level::trace;
}

// Relies on the enumerators running from error = 0 to trace = 4: with a maximum of info (2), warn
// (1) passes and debug (3) does not.
bool admits(Level max_level, Level level) { return static_cast<int>(level) <= static_cast<int>(max_level); }

}  // namespace

std::string_view level_name(Level level) noexcept {
    switch (level) {
        case Level::error: return "ERROR";
        case Level::warn: return "WARN";
        case Level::info: return "INFO";
        case Level::debug: return "DEBUG";
        case Level::trace: return "TRACE";
    }
    return "TRACE";
}

// The relaxed load is enough because this is only a first filter; write() decides again from the
// lists under the mutex.
bool enabled(Level level) noexcept {
    return static_cast<int>(level) <= enabled_level.load(std::memory_order_relaxed);
}

namespace facility {

Shared& shared() {
    static Shared* const state = new Shared;  // never destroyed: records may come from late static destructors
    return *state;
}

// Reads the lists without locking, so the caller must hold the mutex. With sinks at info (2) and
// one capture at debug (3) the result is 3.
void update_enabled_level(const Shared& state) noexcept {
    int level = state.sinks.empty() ? -1 : static_cast<int>(state.sink_level);
    for (const auto* capture : state.captures) level = std::max(level, static_cast<int>(capture->max_level));
    enabled_level.store(level, std::memory_order_relaxed);
}

}  // namespace facility

namespace {

// A text without control characters, as almost every one is, is used as it is: no copy for each record.
std::string_view escaped_text(std::string_view text, std::string& storage) {
    // The result views either text or storage, so both must outlive it.
    if (!has_control(text)) return text;
    storage = escape_control(text);
    return storage;
}

}  // namespace

void write(Level level, std::string_view target, std::string_view file, int line,
           std::string_view message) noexcept {
    if (!enabled(level)) return;
    try {
        std::string message_storage;
        std::string target_storage;
        const std::string_view escaped = escaped_text(message, message_storage);
        const std::string_view escaped_target = escaped_text(target, target_storage);
        auto& state = facility::shared();
        const std::lock_guard lock(state.mutex);
        for (auto* capture : state.captures) {
            // The threshold is the maximum over all listeners, so each one still has to be asked
            // for its own level.
            if (admits(capture->max_level, level))
                capture->records.push_back(
                    Record{level, std::string(escaped_target), std::string(escaped), std::string(file), line});
        }
        if (!state.sinks.empty() && admits(state.sink_level, level)) {
            const spdlog::details::log_msg record(escaped_target, to_spdlog(level), escaped);
            // With a writer, the sinks belong to its thread; the return keeps this thread from
            // touching them too.
            if (state.writer) {
                state.writer->post(record);
                return;
            }
            for (const auto& sink : state.sinks) {
                sink->log(record);
                sink->flush();
            }
        }
    } catch (...) {
        // A full disk or closed standard output must not take the caller down; the record is lost.
    }
}

namespace detail {

void write_format_failure(Level level, std::string_view target, std::string_view file, int line,
                          std::string_view format) noexcept {
    // Building the string can itself throw, which would end the process in a noexcept function.
    try {
        write(level, target, file, line, std::string("(message could not be formatted) ") + std::string(format));
    } catch (...) {
    }
}

}  // namespace detail
}  // namespace sirm::log
