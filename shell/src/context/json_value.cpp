/*
 * Keeps a JSON document behind a shared pointer to const, so it stays unchanged.
 */
#include <nlohmann/json.hpp>

#include "shell/permissions.hpp"

namespace shell {

JsonValue::JsonValue(nlohmann::json value)
    : value_(std::make_shared<const nlohmann::json>(std::move(value))) {}

std::string JsonValue::dump() const {
    return value_->dump();
}

}  // namespace shell
