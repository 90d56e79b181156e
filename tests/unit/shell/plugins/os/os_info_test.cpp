/*
 * Checks the system facts offered to pages: fixed names for Linux, and the language tag worked out
 * from the locale variables. The locale function gets its variables through a lookup passed in by
 * the caller, so the cases run on small maps and leave the process environment alone.
 */
#include "shell/plugins/os/os_info.hpp"

#include <gtest/gtest.h>

#include <map>

namespace shell::os {
namespace {

TEST(OsInfo, LinuxValues) {
    EXPECT_EQ(platform(), "linux");
    EXPECT_EQ(family(), "unix");
    EXPECT_EQ(os_type(), "linux");
    EXPECT_EQ(exe_extension(), "");
    // Architecture and version differ between machines, so only their presence can be checked.
    EXPECT_FALSE(arch().empty());
    EXPECT_FALSE(version().empty());
}

// LC_ALL goes before LC_MESSAGES, and that before LANG; an empty value counts as unset, so LANG=nl
// wins over an empty LC_ALL. The encoding and the @ part are cut off and the underscore becomes a
// hyphen: "sr_RS@latin" gives "sr-RS". C and POSIX name no language and give no tag.
TEST(OsInfo, LocaleFromTheEnvironment) {
    struct Case {
        std::map<std::string, std::string> env;
        std::optional<std::string> tag;
    };
    const Case cases[] = {
        {{{"LANG", "en_US.UTF-8"}}, "en-US"},
        {{{"LANG", "de_DE.UTF-8"}, {"LC_MESSAGES", "fr_FR"}}, "fr-FR"},
        {{{"LANG", "de_DE"}, {"LC_MESSAGES", "fr_FR"}, {"LC_ALL", "sr_RS@latin"}}, "sr-RS"},
        {{{"LC_ALL", ""}, {"LANG", "nl"}}, "nl"},
        {{{"LANG", "C.UTF-8"}}, std::nullopt},
        {{{"LANG", "POSIX"}}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto found = locale([&](std::string_view name) -> std::optional<std::string> {
            const auto it = c.env.find(std::string(name));
            // Both branches need a common type, hence the explicit optional around the found
            // value.
            return it == c.env.end() ? std::nullopt : std::optional<std::string>(it->second);
        });
        EXPECT_EQ(found, c.tag);
    }
}

}  // namespace
}  // namespace shell::os
