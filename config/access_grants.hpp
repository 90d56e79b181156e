#pragma once
// What pages may call: the permissions of the program's one capability, the command keys they resolve
// to, and the access table built from those keys.
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config/context_error.hpp"
#include "shell/access_table.hpp"
#include "support/result/result.hpp"

namespace sirm::config {

// The permissions the capability names: "<manifest key>:<permission>" or "<manifest key>:default" for a
// manifest's default group. Window and web-view label patterns of the capability: "*" and "main".
[[nodiscard]] std::span<const std::string_view> main_capability_permissions();

// A granted command key and how many times the capability reaches its allow permission; the table holds
// one copy of the capability's entry list per way.
struct CommandGrant {
    std::string key;
    int copies = 1;
};

// The granted keys in byte order.
[[nodiscard]] std::vector<CommandGrant> granted_commands();

// The capability's entry list: the app's own pages, plain-HTTP pages on localhost with any port, then one
// entry per trusted https site pattern, each for windows "*" and "main".
[[nodiscard]] Result<shell::AccessEntries, ContextError> main_capability_entries(
    std::span<const std::string_view> trusted_site_origins);

[[nodiscard]] Result<shell::CommandAccessTable, ContextError> make_access_table(
    std::span<const std::string_view> trusted_site_origins);

}  // namespace sirm::config
