#pragma once
// Internal: the facility's shared state (sinks, captures), used by log.cpp, init.cpp and capture.cpp.
#include "support/log/capture.hpp"
#include "support/log/log.hpp"

#include <spdlog/common.h>

#include <mutex>
#include <vector>

namespace sirm::log {

struct Capture::State {
    Level max_level;
    std::vector<Record> records;
};

namespace facility {

struct Shared {
    std::mutex mutex;  // guards everything below; held while a record is written
    std::vector<spdlog::sink_ptr> sinks;
    Level sink_level = Level::debug;
    std::vector<Capture::State*> captures;
};

Shared& shared();

// Recomputes the level that `enabled` admits; call with the mutex held.
void update_enabled_level(const Shared& state) noexcept;

}  // namespace facility
}  // namespace sirm::log
