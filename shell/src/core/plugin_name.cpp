/*
 * Checks a plugin name against plain ASCII ranges, whatever the locale: "my-plugin2" passes, "2fa"
 * and "My" do not.
 */
#include "plugin_name.hpp"

namespace shell::detail {

bool is_valid_plugin_name(std::string_view name) {
    if (name.empty() || name == "core") return false;
    if (!(name.front() >= 'a' && name.front() <= 'z')) return false;
    for (char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
        if (!ok) return false;
    }
    return true;
}

}  // namespace shell::detail
