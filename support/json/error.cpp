#include "support/json/error.hpp"

namespace sirm::json {

std::string Error::text() const {
    if (line == 0) return message;
    return message + " at line " + std::to_string(line) + " column " + std::to_string(column);
}

}  // namespace sirm::json
