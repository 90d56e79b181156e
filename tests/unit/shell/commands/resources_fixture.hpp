#pragma once
// Two windows whose pages may call every command of the shell's tables, with helpers for answers and for
// what reached a page's channel.
#include "core/commands/command_modules.hpp"
#include "page_fixture.hpp"
#include "table_fixture.hpp"

namespace shell::testing {

class ResourcesFixture : public PageFixture {
protected:
    void SetUp() override {
        auto context = std::make_shared<AppContext>();
        context->config.product.identifier = "com.example.page-resources";
        for (const detail::CommandModule* module : detail::shell_command_modules()) {
            for (const detail::CommandRow& row : module->rows) {
                context->authority.access_table.allowed["plugin:" + std::string(module->name) + "|" +
                                                        std::string(row.name)] = detail::main_entries();
            }
        }
        start(std::move(context));
        open_window("win-1", "tab-1");
        open_window("win-2", "tab-2");
    }

    // The value of a call that must succeed.
    nlohmann::json ok(const std::string& cmd, const nlohmann::json& args = nlohmann::json::object(),
                      const std::string& webview = "tab-1") {
        const Answer got = answer(webview, cmd, args);
        EXPECT_EQ(got.first, "resolve") << cmd << " " << args << ": " << got.second;
        return got.second;
    }
    // The refusal text of a call that must fail.
    std::string refused(const std::string& cmd, const nlohmann::json& args, const std::string& webview = "tab-1") {
        const Answer got = answer(webview, cmd, args);
        EXPECT_EQ(got.first, "reject") << cmd << " " << args << ": " << got.second;
        return got.second.is_string() ? got.second.get<std::string>() : got.second.dump();
    }
    // What reached channel `id` of the page, in order.
    std::vector<nlohmann::json> channel(std::uint32_t id, const std::string& webview = "tab-1") {
        std::vector<nlohmann::json> out;
        for (const auto& push : pushes(webview)) {
            if (push.kind == "channel" && push.id == id) out.push_back(nlohmann::json::parse(push.json));
        }
        return out;
    }
    static std::string handler(std::uint32_t id) { return "__CHANNEL__:" + std::to_string(id); }
};

}  // namespace shell::testing
