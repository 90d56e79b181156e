#pragma once
// Permission manifests: what each plugin (and each command module of the core) declares that a
// capability may grant. The shell keeps them beside the resolved access table; calls are checked against
// the table (access_table.hpp), never against these manifests.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace shell {

// An immutable JSON value shared by reference. Keeps the JSON library out of this header: code that
// looks inside includes <nlohmann/json.hpp> and calls json().
class JsonValue {
  public:
    explicit JsonValue(nlohmann::json value);
    [[nodiscard]] const nlohmann::json& json() const { return *value_; }
    // Compact text form; object keys come out in byte order.
    [[nodiscard]] std::string dump() const;

  private:
    std::shared_ptr<const nlohmann::json> value_;
};

enum class Platform : std::uint8_t { Linux, MacOs, Windows, Android, Ios };

// Scope values that a permission contributes. An absent list is different from an empty one.
struct PermissionScope {
    std::optional<std::vector<JsonValue>> allow;
    std::optional<std::vector<JsonValue>> deny;
};

struct PermissionEntry {
    std::string identifier;                // equals its key in PermissionManifest::permissions
    std::optional<std::uint64_t> version;  // > 0 when present
    std::optional<std::string> description;
    std::vector<std::string> allowed_commands;
    std::vector<std::string> denied_commands;
    PermissionScope scope;
    std::optional<std::vector<Platform>> platforms;
};

struct PermissionGroup {
    std::string identifier;
    std::string description;  // present, possibly empty
    // A permission of the same manifest, or "<manifest key>:<group>" for a group of another manifest.
    std::vector<std::string> members;
};

// Maps keyed by text compare byte for byte (std::less on std::string orders by unsigned char).
struct PermissionManifest {
    std::optional<PermissionGroup> default_group;
    std::map<std::string, PermissionEntry, std::less<>> permissions;
    std::map<std::string, PermissionGroup, std::less<>> groups;
    std::optional<JsonValue> global_scope_schema;
};

// Manifest key ("opener", "core", "core:window", ...) to manifest.
using PermissionManifests = std::map<std::string, PermissionManifest, std::less<>>;

}  // namespace shell
