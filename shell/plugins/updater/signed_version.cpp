/*
 * Walks the blank-separated tokens of a trusted comment and requires that those starting with
 * "version:" carry exactly the expected version.
 */
#include "shell/plugins/updater/signed_version.hpp"

#include <optional>

namespace shell::updater {

sirm::Result<void, std::string> check_signed_version(std::string_view trusted_comment, std::string_view version) {
    constexpr std::string_view prefix = "version:";
    std::optional<std::string_view> named;
    std::size_t at = 0;
    while (at < trusted_comment.size()) {
        const std::size_t start = trusted_comment.find_first_not_of(" \t", at);
        if (start == std::string_view::npos) break;
        std::size_t end = trusted_comment.find_first_of(" \t", start);
        if (end == std::string_view::npos) end = trusted_comment.size();
        const std::string_view token = trusted_comment.substr(start, end - start);
        at = end;
        if (!token.starts_with(prefix)) continue;
        const std::string_view value = token.substr(prefix.size());
        // Compared as text, so 0.85 does not match 0.85.0. One differing token fails the check
        // even after a matching one, while the same version named twice passes.
        if (value != version) {
            return sirm::fail("the signature is for version " + std::string(value) + ", the release manifest says " +
                              std::string(version));
        }
        named = value;
    }
    // Nothing is named when the comment is empty or has only other tokens, such as
    // "timestamp:1765843200".
    if (!named) {
        return sirm::fail("the signature names no version (its trusted comment has no \"version:\" token), the "
                          "release manifest says " + std::string(version));
    }
    return {};
}

}  // namespace shell::updater
