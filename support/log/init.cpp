#include "support/log/init.hpp"

#include "support/log/facility.hpp"
#include "support/log/writer.hpp"

#include <spdlog/details/log_msg.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/stdout_sinks.h>

#include <chrono>
#include <cstdlib>
#include <system_error>

namespace sirm::log {
namespace {

Level from_spdlog(spdlog::level::level_enum level) {
    switch (level) {
        case spdlog::level::err:
        case spdlog::level::critical: return Level::error;
        case spdlog::level::warn: return Level::warn;
        case spdlog::level::info: return Level::info;
        case spdlog::level::debug: return Level::debug;
        default: return Level::trace;
    }
}

// Writes the level as the facility names it ("WARN", not spdlog's "warning").
class LevelFlag final : public spdlog::custom_flag_formatter {
public:
    void format(const spdlog::details::log_msg& msg, const std::tm&, spdlog::memory_buf_t& dest) override {
        const std::string_view name = level_name(from_spdlog(msg.level));
        dest.append(name.data(), name.data() + name.size());
    }
    [[nodiscard]] std::unique_ptr<custom_flag_formatter> clone() const override {
        return std::make_unique<LevelFlag>();
    }
};

// The target travels in the record's logger-name slot.
class TargetFlag final : public spdlog::custom_flag_formatter {
public:
    void format(const spdlog::details::log_msg& msg, const std::tm&, spdlog::memory_buf_t& dest) override {
        dest.append(msg.logger_name.data(), msg.logger_name.data() + msg.logger_name.size());
    }
    [[nodiscard]] std::unique_ptr<custom_flag_formatter> clone() const override {
        return std::make_unique<TargetFlag>();
    }
};

std::unique_ptr<spdlog::formatter> record_layout() {
    auto formatter = std::make_unique<spdlog::pattern_formatter>(spdlog::pattern_time_type::utc);
    formatter->add_flag<LevelFlag>('*');
    formatter->add_flag<TargetFlag>('&');
    formatter->set_pattern("[%Y-%m-%d][%H:%M:%S][%&][%*] %v");
    return formatter;
}

// The size rule applies once, when logging starts: a file over the limit is begun anew.
Result<void, std::string> apply_start_rotation(const std::filesystem::path& file, std::uint64_t max_size) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error)) return {};
    const auto size = std::filesystem::file_size(file, error);
    if (error) return fail("cannot read the size of " + file.string() + ": " + error.message());
    if (size > max_size && !std::filesystem::remove(file, error))
        return fail("cannot delete " + file.string() + ": " + error.message());
    return {};
}

// Long enough to gather the records of one piece of work into one write, short enough that the log
// follows the program closely.
constexpr std::chrono::milliseconds kWriteBehindLinger{5};

// Call with the facility's mutex held: the writer is gone and has written its records when it returns, so
// the sinks are free for whoever writes next.
void stop_writer(facility::Shared& state) noexcept {
    if (const auto writer = std::move(state.writer)) writer->stop();
}

// At exit the writer finishes its records; whatever is logged after that (late destructors) is written
// by the caller again.
void finish_write_behind() noexcept {
    auto& state = facility::shared();
    const std::lock_guard lock(state.mutex);
    stop_writer(state);
}

}  // namespace

std::filesystem::path log_file_path(const Settings& settings) {
    return settings.folder / (settings.file_name + ".log");
}

Result<void, std::string> init(const Settings& settings) {
    shutdown();
    std::vector<spdlog::sink_ptr> sinks;
    try {
        if (!settings.folder.empty()) {
            std::error_code error;
            std::filesystem::create_directories(settings.folder, error);
            if (error) return fail("cannot create " + settings.folder.string() + ": " + error.message());
            const auto file = log_file_path(settings);
            SIRM_TRY_VOID(apply_start_rotation(file, settings.max_file_size));
            sinks.push_back(std::make_shared<spdlog::sinks::basic_file_sink_st>(file.string(), false));
        }
        if (settings.to_stdout) sinks.push_back(std::make_shared<spdlog::sinks::stdout_sink_st>());
        for (auto& sink : sinks) {
            sink->set_formatter(record_layout());
            sink->set_level(spdlog::level::trace);  // the facility filters before the sinks
        }
    } catch (const std::exception& e) {
        return fail(std::string("cannot open the log: ") + e.what());
    }
    std::shared_ptr<facility::Writer> writer;
    if (settings.write_behind) {
        try {
            writer = std::make_shared<facility::Writer>(sinks, kWriteBehindLinger);
        } catch (const std::exception&) {
            // No thread to be had: every record is written by its caller.
        }
        static const bool finish_at_exit = std::atexit(finish_write_behind) == 0;
        (void)finish_at_exit;
    }
    auto& state = facility::shared();
    const std::lock_guard lock(state.mutex);
    state.sinks = std::move(sinks);
    state.writer = std::move(writer);
    state.sink_level = settings.max_level;
    facility::update_enabled_level(state);
    return {};
}

void flush() noexcept {
    std::shared_ptr<facility::Writer> writer;
    {
        auto& state = facility::shared();
        const std::lock_guard lock(state.mutex);
        writer = state.writer;
    }
    if (writer) writer->flush();
}

void shutdown() noexcept {
    auto& state = facility::shared();
    std::vector<spdlog::sink_ptr> old;
    {
        const std::lock_guard lock(state.mutex);
        stop_writer(state);
        old.swap(state.sinks);
        facility::update_enabled_level(state);
    }
    for (auto& sink : old) {
        try {
            sink->flush();
        } catch (...) {
        }
    }
}

}  // namespace sirm::log
