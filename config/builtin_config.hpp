#pragma once
// The program's whole configuration, fixed when it is built.
#include "shell/context.hpp"

namespace sirm::config {

inline constexpr std::string_view product_name = "QELT Sirm";
inline constexpr std::string_view product_version = "0.84.0";
inline constexpr std::string_view bundle_identifier = "com.harbenwrights.pewk.qelt.sirm";

[[nodiscard]] shell::BuiltinConfig make_builtin_config();

}  // namespace sirm::config
