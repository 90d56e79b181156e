// The context headers stand on their own and the record moves whole, as the shell takes it over.
#include "shell/context.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <utility>

namespace shell {
namespace {

TEST(ContextTypes, RecordMovesWithItsAuthorityAndPluginObjects) {
    AppContext context;
    context.config.plugins.emplace("updater", JsonValue(nlohmann::json::object({{"pubkey", ""}})));
    context.authority.access_table.global_scopes.emplace("opener", GlobalScope{});
    const ScopeCache* cache = context.authority.global_scope_cache.get();

    AppContext moved = std::move(context);
    ASSERT_NE(moved.config.plugin_config("updater"), nullptr);
    EXPECT_EQ(moved.config.plugin_config("updater")->dump(), R"({"pubkey":""})");
    EXPECT_EQ(moved.config.plugin_config("log"), nullptr);
    EXPECT_EQ(moved.authority.global_scope_cache.get(), cache);
    EXPECT_EQ(moved.authority.access_table.global_scopes.count("opener"), 1u);
}

}  // namespace
}  // namespace shell
