#pragma once
// The permission manifests of every plugin and core command module, built from compact tables.
#include <array>
#include <string>
#include <string_view>

#include "shell/permissions.hpp"

namespace sirm::config {

// The URL globs the opener may open: its default permission's scope and its global scope alike.
inline constexpr std::array<std::string_view, 4> opener_default_urls = {"mailto:*", "tel:*", "http://*",
                                                                        "https://*"};

// "allow-" / "deny-" + the command with "_" turned into "-".
[[nodiscard]] std::string allow_permission(std::string_view command);
[[nodiscard]] std::string deny_permission(std::string_view command);

[[nodiscard]] shell::PermissionManifests make_permission_manifests();

}  // namespace sirm::config
