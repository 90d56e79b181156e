#pragma once
// Internal: the facility's shared state (sinks, captures), used by log.cpp, init.cpp and capture.cpp.
#include "support/log/capture.hpp"
#include "support/log/log.hpp"

#include <spdlog/common.h>

#include <memory>
#include <mutex>
#include <vector>

namespace sirm::log {

struct Capture::State {
    Level max_level;
    std::vector<Record> records;
};

namespace facility {

class Writer;

struct Shared {
    std::mutex mutex;  // guards everything below; held while a record is written
    std::vector<spdlog::sink_ptr> sinks;
    std::shared_ptr<Writer> writer;  // set: the sinks are written by it, not by the caller
    Level sink_level = Level::debug;
    std::vector<Capture::State*> captures;
};

Shared& shared();

// Recomputes the level that `enabled` admits; call with the mutex held.
void update_enabled_level(const Shared& state) noexcept;

}  // namespace facility
}  // namespace sirm::log
