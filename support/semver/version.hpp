#pragma once
// Semantic versions (SemVer 2.0.0): parsing, precedence and the canonical text form.
#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

#include "support/result/result.hpp"

namespace sirm::semver {

struct Version {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    // Dot-separated identifiers after "-", without the "-"; empty when the version is a release.
    std::string pre_release;
    // Dot-separated identifiers after "+", without the "+"; ignored by precedence.
    std::string build;

    // Exact equality, build metadata included.
    friend bool operator==(const Version&, const Version&) = default;
};

struct ParseError {
    std::string message;
};

// Parses the strict form "MAJOR.MINOR.PATCH[-PRE][+BUILD]": no leading zeros in numeric parts, no
// surrounding whitespace, no "v" prefix, numbers that fit in 64 bits.
[[nodiscard]] Result<Version, ParseError> parse(std::string_view text);

// Precedence order: build metadata takes no part, a pre-release sorts before its release, pre-release
// identifiers compare numerically when both are numeric, numeric before alphanumeric, shorter list first.
[[nodiscard]] std::strong_ordering compare_precedence(const Version& a, const Version& b);

[[nodiscard]] std::string to_string(const Version& version);

}  // namespace sirm::semver
