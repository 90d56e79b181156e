#pragma once
// The one error of the context build: a built-in pattern or version text that does not parse.
#include <string>

namespace sirm::config {

struct ContextError {
    std::string description;  // the parser's account: what failed, and where
};

}  // namespace sirm::config
