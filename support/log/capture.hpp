#pragma once
// Capturing log records, for tests. While a Capture lives it receives every record up to its level, whether
// or not the facility has been initialised; several captures may live at once.
#include "support/log/log.hpp"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace sirm::log {

struct Record {
    Level level;
    std::string target;
    std::string message;  // as written: escaped
    std::string file;
    int line = 0;
};

class Capture {
public:
    explicit Capture(Level max_level = Level::debug);
    ~Capture();
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;

    // A copy of what has been captured so far, in order.
    [[nodiscard]] std::vector<Record> records() const;
    // Each record as "[target][LEVEL] message".
    [[nodiscard]] std::vector<std::string> lines() const;
    // True when a record has exactly this level, target and message.
    [[nodiscard]] bool contains(Level level, std::string_view target, std::string_view message) const;
    void clear();

    struct State;

private:
    std::shared_ptr<State> state_;
};

}  // namespace sirm::log
