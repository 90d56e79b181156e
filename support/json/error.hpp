#pragma once
// The error of the JSON reader and writers.
#include "support/result/result.hpp"

#include <cstddef>
#include <string>

namespace sirm::json {

struct Error {
    // What went wrong, e.g. "missing field `url`" or "invalid type: null, expected u32".
    std::string message;
    // Where reading stopped: 1-based line, and the column (in bytes) of the last character read.
    // Both 0 when the error has no position (writer errors, reading from a DOM).
    std::size_t line = 0;
    std::size_t column = 0;

    // The display text: the message, followed by " at line L column C" when there is a position.
    [[nodiscard]] std::string text() const;

    friend bool operator==(const Error&, const Error&) = default;
};

template <class T>
using Result = sirm::Result<T, Error>;

}  // namespace sirm::json
