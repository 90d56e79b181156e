#pragma once
// Domain to ASCII: UTS #46 processing (non-transitional; hyphen and DNS length checks off; bidi and
// joiner checks on), with a fast path for plain ASCII names that need no IDNA work.
#include <string>
#include <string_view>

#include "support/result/result.hpp"
#include "support/url/error.hpp"

namespace sirm::url::detail {

// `domain` is valid UTF-8. Appends the ASCII form to `out`; fails with IdnaError.
[[nodiscard]] Result<void, ErrorKind> domain_to_ascii(std::string_view domain, std::string& out);

}  // namespace sirm::url::detail
