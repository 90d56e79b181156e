#pragma once
// Window and tab identifiers: random (version 4) UUIDs as hyphenated lower-case text.
#include <string>

namespace sirm::ids {

// A fresh version-4 UUID, e.g. "3f2b8c1e-9a4d-4e6b-8f1a-0c2d3e4f5a6b" (36 characters).
[[nodiscard]] std::string new_uuid_v4();

// True when `text` is a hyphenated lower-case UUID of version 4 and the RFC 4122 variant.
[[nodiscard]] bool is_uuid_v4(const std::string& text);

}  // namespace sirm::ids
