#pragma once
// Writing all of a buffer to an open file, however many calls the kernel takes for it.
#include <string_view>
#include <system_error>

#include "support/result/result.hpp"

namespace sirm::fs {

// Every byte of `bytes` written to `descriptor` from its current offset; an interrupted call is repeated.
[[nodiscard]] sirm::Result<void, std::error_code> write_all(int descriptor, std::string_view bytes);

}  // namespace sirm::fs
