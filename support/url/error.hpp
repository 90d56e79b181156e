#pragma once
// Why a text did not parse as a URL. The messages are what callers show and store (configuration and
// session-file errors quote them), so they are fixed texts.
#include <cstdint>
#include <string_view>

namespace sirm::url {

enum class ErrorKind : std::uint8_t {
    EmptyHost,
    IdnaError,
    InvalidPort,
    InvalidIpv4Address,
    InvalidIpv6Address,
    InvalidDomainCharacter,
    RelativeUrlWithoutBase,
    RelativeUrlWithOpaqueBase,
    TooLong,
};

struct Error {
    ErrorKind kind;

    // The fixed message of this kind, e.g. "relative URL without a base".
    [[nodiscard]] std::string_view message() const noexcept;

    friend bool operator==(const Error&, const Error&) = default;
};

[[nodiscard]] std::string_view message(ErrorKind kind) noexcept;

}  // namespace sirm::url
