#pragma once
// The release manifest at the update endpoint:
//   {"version": "0.85.0", "notes": "...", "pub_date": "2026-12-01T00:00:00Z",
//    "platforms": {"linux-x86_64": {"url": "...", "signature": "<Base64 of the signature file>"}}}
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "support/result/result.hpp"
#include "support/semver/version.hpp"

namespace shell::updater {

struct PlatformRelease {
    std::string url;
    std::string signature;
};

struct ReleaseManifest {
    sirm::semver::Version version;
    std::optional<std::string> notes;
    std::optional<std::string> pub_date;
    std::map<std::string, PlatformRelease, std::less<>> platforms;
};

[[nodiscard]] sirm::Result<ReleaseManifest, std::string> parse_release_manifest(std::string_view json_text);

// The platforms key of the running build, e.g. "linux-x86_64".
[[nodiscard]] std::string_view current_platform_key();

}  // namespace shell::updater
