#pragma once
// Host parsing: IPv6 in brackets, opaque hosts of non-special URLs, and domains (which may turn out to be
// IPv4 addresses in any of their decimal, octal, hex or shortened forms).
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "support/result/result.hpp"
#include "support/url/error.hpp"
#include "support/url/url.hpp"

namespace sirm::url::detail {

// Parses `input` (the raw host text of a URL) and appends its serialization to `out`. `opaque` is true for
// non-special URLs. On failure `out` may hold a partial host; the caller discards it.
[[nodiscard]] Result<HostKind, ErrorKind> parse_host(std::string_view input, bool opaque, std::string& out);

// True when the last label (ignoring one trailing dot) is all digits or a "0x" hex number.
[[nodiscard]] bool ends_in_a_number(std::string_view domain) noexcept;

[[nodiscard]] Result<std::uint32_t, ErrorKind> parse_ipv4(std::string_view text) noexcept;
void serialize_ipv4(std::uint32_t address, std::string& out);

using Ipv6Address = std::array<std::uint16_t, 8>;
[[nodiscard]] Result<Ipv6Address, ErrorKind> parse_ipv6(std::string_view text) noexcept;
// Without brackets; the first longest run of two or more zero pieces is compressed to "::".
void serialize_ipv6(const Ipv6Address& address, std::string& out);

}  // namespace sirm::url::detail
