// The per-web-view resource table and "plugin:resources|close".
#include <gtest/gtest.h>

#include "core/app_core.hpp"
#include "core/resource_table.hpp"
#include "page_fixture.hpp"
#include "table_fixture.hpp"

namespace shell::testing {
namespace {

using detail::Resource;
using detail::ResourceTable;

// Records its releases in a shared log.
struct Logged : Resource {
    // Keeps a reference to the caller's log, so the log has to outlive every release. In the
    // initializers the names in parentheses are the parameters, not the fields.
    Logged(std::vector<std::string>& log, std::string name) : log(log), name(std::move(name)) {}
    void release() override { log.push_back(name); }
    std::vector<std::string>& log;
    std::string name;
};
// Serves only as a wrong type to ask the table for; no object of it is made here.
struct Other : Resource {};

TEST(ResourceTable, RidsAreTheTablesOwnAndReleasedOnce) {
    // Declared before the table so that it is destroyed after it.
    std::vector<std::string> log;
    ResourceTable table;
    const auto first = table.add(std::make_shared<Logged>(log, "first"));
    const auto second = table.add(std::make_shared<Logged>(log, "second"));
    const auto third = table.add(std::make_shared<Logged>(log, "third"));
    EXPECT_EQ(first, 1U);
    EXPECT_EQ(second, 2U);

    ASSERT_TRUE(table.get<Logged>(second));
    // A live rid of another type gives the same error as a missing one, so the text does not
    // reveal that the rid is in use.
    const auto wrong_kind = table.get<Other>(second);
    ASSERT_FALSE(wrong_kind);
    EXPECT_EQ(wrong_kind.error().text(), "resource not found: 2");

    ASSERT_TRUE(table.close(second));
    // The second close must fail without a second release, which is why the log holds "second"
    // once.
    const auto again = table.close(second);
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().text(), "resource not found: 2");
    EXPECT_EQ(log, (std::vector<std::string>{"second"}));

    // A closed rid is never given out again.
    EXPECT_EQ(table.add(std::make_shared<Logged>(log, "fourth")), 4U);
    // Releases run from newest to oldest: with 2 already closed, rids 4, 3 and 1 go in that order.
    table.clear();
    EXPECT_EQ(log, (std::vector<std::string>{"second", "fourth", "third", "first"}));
    EXPECT_EQ(table.size(), 0U);
    (void)first;
    (void)third;
}

// Two windows with one web view each, so that a rid from one view can be tried in the other. Close
// is the only command their pages may call.
class ResourcesCommand : public PageFixture {
protected:
    void SetUp() override {
        auto context = std::make_shared<AppContext>();
        context->config.product.identifier = "com.example.resources";
        context->authority.access_table.allowed["plugin:resources|close"] = detail::main_entries();
        start(std::move(context));
        open_window("win-1", "tab-1");
        open_window("win-2", "tab-2");
    }
    // Gives the view's live table, so a test can add resources without a command. The view must be
    // open, as the lookup result is dereferenced unchecked.
    ResourceTable& table_of(const std::string& webview) {
        return app_->handle().core()->find_webview(webview)->resources;
    }
    std::vector<std::string> log_;
};

TEST_F(ResourcesCommand, APageClosesOnlyItsOwnResources) {
    const auto rid = table_of("tab-1").add(std::make_shared<Logged>(log_, "image"));
    // The same number in another view names nothing there.
    EXPECT_EQ(answer("tab-2", "plugin:resources|close", {{"rid", rid}}),
              (Answer{"reject", "resource not found: 1"}));
    // The refused call from the other view must not have released anything.
    EXPECT_TRUE(log_.empty());
    EXPECT_EQ(answer("tab-1", "plugin:resources|close", {{"rid", rid}}), (Answer{"resolve", nullptr}));
    EXPECT_EQ(log_, (std::vector<std::string>{"image"}));

    // Rid 1 was closed just above, so it is now unknown in its own view too. 4294967297 is 2^32 +
    // 1 and would shrink to 1 in 32 bits; the error has to show the full number.
    const struct {
        nlohmann::json args;
        std::string error;
    } bad[] = {
        {nlohmann::json::object(), "invalid argument \"rid\" of command close: missing"},
        {{{"rid", 1}}, "resource not found: 1"},
        {{{"rid", 4294967297ULL}}, "resource not found: 4294967297"},
    };
    for (const auto& c : bad) {
        EXPECT_EQ(answer("tab-1", "plugin:resources|close", c.args), (Answer{"reject", c.error})) << c.args;
    }
    const Answer mistyped = answer("tab-1", "plugin:resources|close", {{"rid", "one"}});
    EXPECT_EQ(mistyped.first, "reject");
    EXPECT_TRUE(mistyped.second.get<std::string>().starts_with("invalid argument \"rid\" of command close: "));
}

// Destroying a window releases its view's resources before destroy() returns, since the log is
// read without pumping. The newest goes first, and the other view's "elsewhere" stays out of the
// log.
TEST_F(ResourcesCommand, AViewsResourcesGoWithIt) {
    table_of("tab-1").add(std::make_shared<Logged>(log_, "menu"));
    table_of("tab-1").add(std::make_shared<Logged>(log_, "item"));
    table_of("tab-2").add(std::make_shared<Logged>(log_, "elsewhere"));
    ASSERT_TRUE(app_->handle().get_window("win-1")->destroy());
    EXPECT_EQ(log_, (std::vector<std::string>{"item", "menu"}));
}

}  // namespace
}  // namespace shell::testing
