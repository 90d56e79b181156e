#pragma once
// Starting and stopping the logging facility's sinks.
#include "support/log/log.hpp"
#include "support/result/result.hpp"

#include <cstdint>
#include <filesystem>
#include <string>

namespace sirm::log {

struct Settings {
    // Folder of the log file; created when missing. Empty: no file sink.
    std::filesystem::path folder;
    // The file is `file_name` + ".log" inside `folder`.
    std::string file_name = "app";
    // The second sink, after the file.
    bool to_stdout = true;
    // Records above this level are dropped.
    Level max_level = Level::debug;
    // At init only: an existing file larger than this is deleted and begun anew, otherwise appended to.
    std::uint64_t max_file_size = 40000;
    // Records are handed to a background thread that writes them a few milliseconds later, in order, so
    // that a thread that logs makes no system call for it. flush() waits for them; they are also written
    // when the process exits normally. Off: every record is written and flushed before the call returns.
    bool write_behind = false;
};

// The log file that `settings` names: folder / (file_name + ".log").
[[nodiscard]] std::filesystem::path log_file_path(const Settings& settings);

// Installs the sinks (file first, then standard output), replacing any earlier ones. Records are written
// in the layout "[YYYY-MM-DD][HH:MM:SS][target][LEVEL] message" (UTC), flushed record by record.
// Fails only when the folder or the file cannot be made or opened; the facility then has no sinks.
[[nodiscard]] Result<void, std::string> init(const Settings& settings);

// Flushes and removes the sinks; later records are dropped (captures still see them).
void shutdown() noexcept;

// Returns once every record written before the call has reached the sinks (at once without write-behind).
// For a process about to replace or end itself without the normal exit.
void flush() noexcept;

}  // namespace sirm::log
