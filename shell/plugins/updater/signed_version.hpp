#pragma once
// The version a package's signature was made for: named in its signed trusted comment, so that an old
// release cannot be offered again under a newer number.
#include <string>
#include <string_view>

#include "support/result/result.hpp"

namespace shell::updater {

// Whether the verified trusted comment binds the package to `version`: it must hold the token
// "version:<version>" (among others, e.g. "timestamp:1765843200 version:0.85.0") and no other version.
[[nodiscard]] sirm::Result<void, std::string> check_signed_version(std::string_view trusted_comment,
                                                                   std::string_view version);

}  // namespace shell::updater
