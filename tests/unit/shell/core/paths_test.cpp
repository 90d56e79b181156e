/*
 * Checks how the data, local data and log folders of an application are derived from environment
 * variables. A map stands in for the real environment, so results do not depend on the machine
 * running the tests. One table covers the choice of base folder, and a second test covers
 * identifiers that must be refused.
 */
#include "shell/paths.hpp"

#include <gtest/gtest.h>

#include <map>

namespace {

// The map is captured by value, so the lookup stays valid after the argument is gone. A missing
// name gives nullopt while an empty value is returned as an empty string, which lets the table
// tell unset from empty.
shell::EnvLookup env_of(std::map<std::string, std::string> vars) {
    return [vars](const char* name) -> std::optional<std::string> {
        auto it = vars.find(name);
        if (it == vars.end()) return std::nullopt;
        return it->second;
    };
}

constexpr const char* id = "com.example.app";

struct FolderCase {
    const char* what;
    std::map<std::string, std::string> env;
    std::optional<std::string> data;  // nothing: resolution fails
    std::optional<std::string> local;
};

TEST(UserFolders, ResolveFromXdgBasesOrHome) {
    // Each folder is resolved on its own: in the last row XDG_STATE_HOME alone yields
    // /s/com.example.app for local data, while data fails for want of both XDG_DATA_HOME and HOME.
    const FolderCase cases[] = {
        {"home only", {{"HOME", "/home/u"}}, "/home/u/.local/share/com.example.app",
         "/home/u/.local/state/com.example.app"},
        {"xdg bases win", {{"HOME", "/home/u"}, {"XDG_DATA_HOME", "/d"}, {"XDG_STATE_HOME", "/s"}},
         "/d/com.example.app", "/s/com.example.app"},
        {"relative bases count as unset",
         {{"HOME", "/home/u"}, {"XDG_DATA_HOME", "rel/d"}, {"XDG_STATE_HOME", "./s"}},
         "/home/u/.local/share/com.example.app", "/home/u/.local/state/com.example.app"},
        {"empty base counts as unset", {{"HOME", "/h"}, {"XDG_DATA_HOME", ""}}, "/h/.local/share/com.example.app",
         "/h/.local/state/com.example.app"},
        {"no absolute base at all", {{"HOME", "relative"}}, std::nullopt, std::nullopt},
        {"nothing set", {}, std::nullopt, std::nullopt},
        {"only one xdg base", {{"XDG_STATE_HOME", "/s"}}, std::nullopt, "/s/com.example.app"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto env = env_of(c.env);
        auto data = shell::resolve_app_data_dir(id, env);
        auto local = shell::resolve_app_local_data_dir(id, env);
        auto logs = shell::resolve_app_log_dir(id, env);
        if (c.data) {
            ASSERT_TRUE(data.has_value());
            EXPECT_EQ(data->string(), *c.data);
        } else {
            ASSERT_FALSE(data.has_value());
            EXPECT_EQ(data.error().kind(), shell::ErrorKind::PathUnavailable);
        }
        if (c.local) {
            ASSERT_TRUE(local.has_value());
            EXPECT_EQ(local->string(), *c.local);
            ASSERT_TRUE(logs.has_value());
            // Logs live inside the local data folder, so they resolve and fail together with it.
            EXPECT_EQ(logs->string(), *c.local + "/logs");
        } else {
            EXPECT_FALSE(local.has_value());
            EXPECT_FALSE(logs.has_value());
        }
    }
}

TEST(UserFolders, IdentifierThatIsNoFolderNameIsRefused) {
    auto env = env_of({{"HOME", "/h"}});
    // Joined to the base, these would name the base itself, its parent or a nested folder.
    for (const char* bad : {"", ".", "..", "a/b"}) {
        EXPECT_FALSE(shell::resolve_app_data_dir(bad, env).has_value()) << bad;
    }
}

}  // namespace
