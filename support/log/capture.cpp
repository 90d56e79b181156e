/*
 * Collects log records in a buffer that is registered with the facility's shared state for as long
 * as the Capture lives. The facility's mutex guards both the list of captures and each buffer, so
 * reading and clearing take it too.
 */
#include "support/log/capture.hpp"

#include "support/log/facility.hpp"

#include <algorithm>

namespace sirm::log {

Capture::Capture(Level max_level) : state_(std::make_shared<State>(State{max_level, {}})) {
    auto& shared = facility::shared();
    const std::lock_guard lock(shared.mutex);
    shared.captures.push_back(state_.get());
    facility::update_enabled_level(shared);
}

Capture::~Capture() {
    auto& shared = facility::shared();
    const std::lock_guard lock(shared.mutex);
    // The list holds a raw pointer, so it must go before state_ is released, which happens after
    // this body.
    std::erase(shared.captures, state_.get());
    facility::update_enabled_level(shared);
}

std::vector<Record> Capture::records() const {
    const std::lock_guard lock(facility::shared().mutex);
    return state_->records;
}

std::vector<std::string> Capture::lines() const {
    std::vector<std::string> out;
    // Works on the copy from records(), which takes the mutex itself; locking here as well would
    // deadlock.
    for (const auto& record : records())
        out.push_back("[" + record.target + "][" + std::string(level_name(record.level)) + "] " + record.message);
    return out;
}

bool Capture::contains(Level level, std::string_view target, std::string_view message) const {
    const std::lock_guard lock(facility::shared().mutex);
    return std::ranges::any_of(state_->records, [&](const Record& r) {
        return r.level == level && r.target == target && r.message == message;
    });
}

void Capture::clear() {
    const std::lock_guard lock(facility::shared().mutex);
    state_->records.clear();
}

}  // namespace sirm::log
