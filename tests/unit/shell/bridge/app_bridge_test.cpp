// Calls from pages through the whole headless shell: the access check, routing, the shell's own
// commands, the built-in plugins, channels and events.
#include <gtest/gtest.h>

#include <thread>

#include <nlohmann/json.hpp>

#include "shell/app.hpp"
#include "shell/channel.hpp"
#include "shell/context.hpp"
#include "shell/headless.hpp"
#include "shell/plugins/clipboard-manager/clipboard_plugin.hpp"
#include "shell/plugins/opener/opener_plugin.hpp"
#include "shell/plugins/os/os_plugin.hpp"
#include "shell/plugins/process/process_plugin.hpp"
#include "shell/plugins/updater/updater_plugin.hpp"
#include "shell/js/page_scripts.hpp"
#include "table_fixture.hpp"

namespace shell::detail {
namespace {

// Calls from this page pass the access check, because the lists given to the commands below admit
// plain HTTP pages on localhost at any port.
constexpr const char* tab_url = "http://localhost:4000/app/";

// The Base64 of a public-key file whose key line decodes to "Ed", a key id and 32 key bytes.
constexpr const char* test_public_key =
    "dW50cnVzdGVkIGNvbW1lbnQ6IHRlc3Qga2V5ClJXUUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBCg==";

// Builds the context the shell under test runs from. The table comes in by value, so the commands
// and the scope added here stay with this context; it is moved in only after both are in place.
// The product name and version set here are what the app commands answer with later.
std::shared_ptr<const AppContext> context_with(CommandAccessTable table) {
    auto context = std::make_shared<AppContext>();
    context->config.product.identifier = "com.example.bridge";
    context->product_info.name = "Bridge Test";
    context->product_info.version = sirm::semver::parse("1.2.3").value();
    context->config.app.with_global_api = true;
    context->global_api_scripts = global_api_scripts();
    // Each key gets the same access list as the fixture's main commands. A command left out, such
    // as plugin:os|hostname, is refused by the check before a plugin sees it.
    // plugin:test|update_tab_title is listed although the test plugin does not handle it, so that
    // a call can pass the check and still find no command.
    for (const char* key : {"plugin:app|version", "plugin:app|name", "plugin:window|minimize",
                            "plugin:window|is_maximized", "plugin:window|inner_size", "plugin:window|close",
                            "plugin:window|set_fullscreen", "plugin:event|listen", "plugin:event|unlisten",
                            "plugin:event|emit", "plugin:event|emit_to", "plugin:os|platform", "plugin:os|arch",
                            "plugin:opener|open_url", "plugin:opener|reveal_item_in_dir", "plugin:test|subscribe", "plugin:test|hold",
                            "plugin:test|update_tab_title", "plugin:process|exit", "plugin:clipboard-manager|read_text", "plugin:clipboard-manager|write_text", "plugin:webview|internal_toggle_devtools"}) {
        table.allowed[key] = main_entries();
    }
    table.global_scopes["opener"] = GlobalScope{
        {JsonValue(nlohmann::json{{"url", "https://*"}}), JsonValue(nlohmann::json{{"url", "mailto:*"}})}, {}};
    context->authority.access_table = std::move(table);
    // The inner braces around the one address make a JSON array with a single string, which the
    // updater reads back as a list of one endpoint.
    context->config.plugins.emplace("updater", JsonValue(nlohmann::json{{"endpoints", {"http://127.0.0.1:1/latest.json"}},
                                                                      {"pubkey", test_public_key}}));
    return context;
}

// A plugin whose "subscribe" keeps the page's channel for the test to send on.
struct TestPlugin {
    // Copies of the channels outlive the call that brought them, so a test can send after the call
    // was answered, from another thread, or after the page has gone.
    std::vector<Channel> channels;
    // Set by "hold" alone. Keeping the responder leaves the call open until the test answers it.
    std::optional<Responder> held;
    // The handler captures this, so the TestPlugin must stay at its address and outlive the app
    // that holds the returned plugin.
    Plugin plugin() {
        Plugin p;
        p.name = "test";
        // Returning true means the plugin has taken the call, whether it has answered yet or not.
        // Returning false leaves it unhandled, and the page gets "Command update_tab_title not
        // found".
        p.on_invoke = [this](Invoke& invoke) {
            if (invoke.command() == "hold") {
                held.emplace(invoke.responder());
                return true;
            }
            if (invoke.command() != "subscribe") return false;
            // The page passes a channel as text such as "__CHANNEL__:3". Anything else, such as
            // "nope", gives an error that goes back to the page as the rejection, and no channel
            // is stored.
            auto channel = channel_arg(invoke, "onEvent");
            if (!channel) {
                invoke.responder().reject(channel.error());
                return true;
            }
            channels.push_back(*channel);
            invoke.responder().resolve_null();
            return true;
        };
        return p;
    }
};

// Runs a headless app with one window, win-1, whose webview tab-1 shows tab_url. Tests send calls
// as that page, let the driver run the waiting main-thread work, and then look at what the page
// was sent or at the state the driver recorded.
class AppBridgeTest : public ::testing::Test {
protected:
    void SetUp() override {
        AppBuilder builder;
        builder.plugin(test_plugin_.plugin())
            .plugin(os::make_plugin())
            .plugin(process::make_plugin())
            .plugin(opener::make_plugin())
            .plugin(clipboard::make_plugin())
            .plugin(updater::make_plugin());
        // A failed assertion here ends SetUp before app_ and driver_ exist. GoogleTest then skips
        // the test body but still runs TearDown.
        auto built = std::move(builder).build(context_view_of(context_with(program_table())));
        ASSERT_TRUE(built) << built.error().text();
        app_.emplace(std::move(built).value());
        // The driver works on the app's handle, so the app has to be in place first, and the
        // driver is started before the window is made.
        driver_.emplace(app_->handle());
        driver_->start();
        WindowOptions options;
        options.label = "win-1";
        options.content = WebviewOptions{.label = "tab-1", .url = WebviewUrl::external(tab_url)};
        ASSERT_TRUE(app_->handle().create_window(std::move(options)));
    }
    void TearDown() override {
        // The driver is empty when SetUp stopped early.
        if (driver_) driver_->finish();
    }

    // Sends a call from the page and returns what the page received for it.
    std::vector<headless::PagePush> call(const std::string& cmd, const nlohmann::json& args = nlohmann::json::object(),
                                         const std::string& webview = "tab-1") {
        // The list of pushes keeps growing over a test. Its length before the call marks where the
        // new ones begin.
        const std::size_t before = pushes(webview).size();
        // The id is raised before use, so next_id_ is the id of the latest call; answer() relies
        // on this to match the reply to its call.
        driver_->call_from_page(webview, nlohmann::json{{"id", ++next_id_}, {"cmd", cmd}, {"args", args}}.dump());
        driver_->pump();
        // Both iterators below must come from this one copy, since pushes() returns a new vector
        // each time.
        auto all = pushes(webview);
        return {all.begin() + static_cast<std::ptrdiff_t>(before), all.end()};
    }
    // Returns a copy, so a list taken earlier does not change as more pushes arrive. The webview
    // has to exist, because the pointer is used without a check.
    std::vector<headless::PagePush> pushes(const std::string& webview) { return driver_->webview(webview)->pushes; }

    // The one answer to the last call: its kind and its value.
    std::pair<std::string, nlohmann::json> answer(const std::string& cmd,
                                                  const nlohmann::json& args = nlohmann::json::object()) {
        const auto got = call(cmd, args);
        // More than one push fails the test as well, so a command that also sends on a channel
        // needs call() instead. An expectation does not stop the function, hence the separate test
        // for an empty list before the first element is read.
        EXPECT_EQ(got.size(), 1U) << cmd;
        if (got.empty()) return {};
        EXPECT_EQ(got[0].id, next_id_);
        return {got[0].kind, nlohmann::json::parse(got[0].json)};
    }

    // Members are destroyed in reverse order: the driver, then the app, then this plugin. The
    // app's handler points into it, so it must stay declared before app_.
    TestPlugin test_plugin_;
    std::optional<App> app_;
    std::optional<headless::Driver> driver_;
    std::uint64_t next_id_ = 0;
};

using Answer = std::pair<std::string, nlohmann::json>;

TEST_F(AppBridgeTest, CallsAreCheckedRoutedAndAnsweredOnce) {
    struct Case {
        std::string cmd;
        // An empty {} in the table below makes this JSON null, not an empty object, so those calls
        // carry "args":null.
        nlohmann::json args;
        Answer expected;
    };
    // The rejection text shows how far a call got. "not allowed by ACL" names the full key and
    // comes from the access check; "not found" names the bare command and means the check let it
    // by but nothing handled it. create_window has no plugin prefix, so it is an app command and
    // is not checked. The argument errors come last, from a command that was found.
    const Case cases[] = {
        {"plugin:app|version", {}, {"resolve", "1.2.3"}},
        {"plugin:app|name", {}, {"resolve", "Bridge Test"}},
        {"plugin:os|platform", {}, {"resolve", "linux"}},
        {"plugin:window|is_maximized", {}, {"resolve", false}},
        {"plugin:window|inner_size", {}, {"resolve", {{"width", 800}, {"height", 600}}}},
        {"plugin:window-manager|save_state", {}, {"reject", "Command plugin:window-manager|save_state not allowed by ACL"}},
        {"plugin:os|hostname", {}, {"reject", "Command plugin:os|hostname not allowed by ACL"}},
        {"plugin:OS|platform", {}, {"reject", "Command plugin:OS|platform not allowed by ACL"}},
        {"plugin:test|update_tab_title", {}, {"reject", "Command update_tab_title not found"}},
        {"create_window", {}, {"reject", "Command create_window not found"}},
        {"plugin:window|set_fullscreen", {}, {"reject", "invalid argument \"value\" of command set_fullscreen: missing"}},
        {"plugin:test|subscribe", {{"onEvent", "nope"}},
         {"reject", "invalid channel reference \"nope\" for argument \"onEvent\" of command subscribe"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cmd);
        EXPECT_EQ(answer(c.cmd, c.args), c.expected);
    }
    // These two commands resolve with null, so their effect is read from the driver's record of
    // the window and the webview.
    EXPECT_EQ(answer("plugin:window|minimize"), (Answer{"resolve", nullptr}));
    EXPECT_TRUE(driver_->window("win-1")->minimized);
    EXPECT_EQ(answer("plugin:webview|internal_toggle_devtools"), (Answer{"resolve", nullptr}));
    EXPECT_EQ(driver_->webview("tab-1")->devtools_toggles, 1);
}

TEST_F(AppBridgeTest, APageOnAnotherOriginIsRefusedEverything) {
    // The text before the "@" is a user name and password, so the page is on evil.example although
    // the URL starts like a localhost one. The version command, which tab_url may call, is refused
    // from here.
    ASSERT_TRUE(app_->handle().get_webview("tab-1")->navigate("http://localhost:80@evil.example/"));
    driver_->pump();
    EXPECT_EQ(answer("plugin:app|version"),
              (Answer{"reject", "Command plugin:app|version not allowed by ACL"}));
}

TEST_F(AppBridgeTest, MalformedCallsAreAnsweredWhenTheyCanBe) {
    // The command is not a string, but the id can be read, so the rejection can be addressed to
    // call 77. The next text is not JSON and yields no id, so nothing is sent for it: one push for
    // two calls.
    driver_->call_from_page("tab-1", R"({"id":77,"cmd":5})");
    driver_->call_from_page("tab-1", "not json at all");
    driver_->pump();
    const auto got = pushes("tab-1");
    ASSERT_EQ(got.size(), 1U);
    EXPECT_EQ(got[0].kind, "reject");
    EXPECT_EQ(got[0].id, 77U);
}

TEST_F(AppBridgeTest, ChannelsDeliverInOrderAndFailOnceThePageMovedOn) {
    // The 3 is the page's own number for the channel. Every value sent on it arrives with that id,
    // not with the id of the subscribing call.
    ASSERT_EQ(answer("plugin:test|subscribe", {{"onEvent", "__CHANNEL__:3"}}), (Answer{"resolve", nullptr}));
    ASSERT_EQ(test_plugin_.channels.size(), 1U);
    const Channel channel = test_plugin_.channels[0];
    // Counted after the subscribe answer, so that only channel values lie beyond this point.
    const std::size_t before = pushes("tab-1").size();
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(channel.send({{"n", i}}));
    driver_->pump();
    const auto got = pushes("tab-1");
    ASSERT_EQ(got.size(), before + 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(got[before + i].kind, "channel");
        EXPECT_EQ(got[before + i].id, 3U);
        EXPECT_EQ(got[before + i].json, nlohmann::json({{"n", i}}).dump());
    }

    // A channel belongs to the document that passed it. Once another document has loaded, send()
    // reports Closed, and the pump below shows that the late value was not queued either.
    driver_->page_navigated("tab-1", "http://localhost:4000/other/");
    const auto sent = channel.send("late");
    ASSERT_FALSE(sent);
    EXPECT_EQ(sent.error().kind(), ErrorKind::Closed);
    EXPECT_FALSE(channel.is_open());
    driver_->pump();
    EXPECT_EQ(pushes("tab-1").size(), before + 3);
}

// An answer made on the main thread goes out at once (with its call's reply), unless a push for the same
// page made earlier on another thread still waits for the main thread: then it goes out after it.
TEST_F(AppBridgeTest, AnAnswerOnTheMainThreadGoesOutAtOnceButNeverOvertakesAnEarlierPush) {
    ASSERT_EQ(answer("plugin:test|subscribe", {{"onEvent", "__CHANNEL__:3"}}), (Answer{"resolve", nullptr}));
    const Channel channel = test_plugin_.channels.at(0);
    const std::size_t before = pushes("tab-1").size();

    // There is deliberately no pump before the next check: the answer has to be there as soon as
    // the call returns.
    driver_->call_from_page("tab-1", nlohmann::json{{"id", ++next_id_}, {"cmd", "plugin:app|version"}}.dump());
    ASSERT_EQ(pushes("tab-1").size(), before + 1);  // no turn of the loop waited for
    EXPECT_EQ(pushes("tab-1").back().kind, "resolve");
    EXPECT_TRUE(pushes("tab-1").back().as_reply);

    // Joining the thread first guarantees that its value is queued before the next call is made.
    // The order checked below depends on that.
    std::thread([&] { ASSERT_TRUE(channel.send("from a worker")); }).join();
    driver_->call_from_page("tab-1", nlohmann::json{{"id", ++next_id_}, {"cmd", "plugin:app|version"}}.dump());
    EXPECT_EQ(pushes("tab-1").size(), before + 1);  // both wait for the main thread, in order
    driver_->pump();
    const auto got = pushes("tab-1");
    // One answer went out at once, then the worker's value and the second answer followed with the
    // pump, which makes three. The worker's value sits at before + 1, ahead of the answer.
    ASSERT_EQ(got.size(), before + 3);
    EXPECT_EQ(got[before + 1].kind, "channel");
    EXPECT_EQ(got[before + 1].json, "\"from a worker\"");
    EXPECT_FALSE(got[before + 1].as_reply);
    EXPECT_EQ(got[before + 2].kind, "resolve");
    EXPECT_EQ(got[before + 2].id, next_id_);
    EXPECT_TRUE(got[before + 2].as_reply);

    // Once the queue has gone out, answers go out at once again.
    driver_->call_from_page("tab-1", nlohmann::json{{"id", ++next_id_}, {"cmd", "plugin:app|version"}}.dump());
    EXPECT_EQ(pushes("tab-1").size(), before + 4);
}

// Values that wait for the main thread together go to the page in one delivery; an answer among them goes
// with its call's reply, in its place.
TEST_F(AppBridgeTest, ValuesThatWaitTogetherGoInOneDeliveryEachAnswerInItsPlace) {
    ASSERT_EQ(answer("plugin:test|subscribe", {{"onEvent", "__CHANNEL__:3"}}), (Answer{"resolve", nullptr}));
    const Channel channel = test_plugin_.channels.at(0);
    const std::size_t before = pushes("tab-1").size();
    const int deliveries_before = driver_->webview("tab-1")->push_deliveries;

    // Each thread is joined before the next step, which fixes the order as 1, 2, the answer, 3,
    // with all four still waiting when the loop is pumped.
    std::thread([&] {
        ASSERT_TRUE(channel.send(1));
        ASSERT_TRUE(channel.send(2));
    }).join();
    driver_->call_from_page("tab-1", nlohmann::json{{"id", ++next_id_}, {"cmd", "plugin:app|version"}}.dump());
    std::thread([&] { ASSERT_TRUE(channel.send(3)); }).join();
    driver_->pump();

    const auto got = pushes("tab-1");
    ASSERT_EQ(got.size(), before + 4);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"channel", "1"}, {"channel", "2"}, {"resolve", ""}, {"channel", "3"}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(got[before + i].kind, expected[i].first) << i;
        // The answer's entry has no JSON to compare; only its kind and place matter here.
        if (!expected[i].second.empty()) {
            EXPECT_EQ(got[before + i].json, expected[i].second) << i;
        }
    }
    EXPECT_TRUE(got[before + 2].as_reply);
    // Four values raise the count by two, not by four. Sending each value by itself would break
    // this.
    EXPECT_EQ(driver_->webview("tab-1")->push_deliveries, deliveries_before + 2);
}

TEST_F(AppBridgeTest, AnAnswerAfterNavigationNeverReachesTheNewDocument) {
    // The call gets no answer yet, so call() is used; answer() would fail for want of a push.
    call("plugin:test|hold");
    ASSERT_TRUE(test_plugin_.held);
    // The URL is the same as before, so this shows that the answer is tied to the document that
    // made the call and not to its address.
    driver_->page_navigated("tab-1", tab_url);
    const std::size_t before = pushes("tab-1").size();
    test_plugin_.held->resolve("too late");
    driver_->pump();
    EXPECT_EQ(pushes("tab-1").size(), before);
}

TEST_F(AppBridgeTest, EventsReachListenersByNameAndByWebview) {
    WindowOptions options;
    options.label = "win-2";
    options.content = WebviewOptions{.label = "tab-2", .url = WebviewUrl::external(tab_url)};
    ASSERT_TRUE(app_->handle().create_window(std::move(options)));
    // Listening resolves with the listener's id. It is kept in first.second, comes back as "id" in
    // each event checked below, and is what unlisten needs.
    const auto first = answer("plugin:event|listen", {{"event", "tabAdded"}, {"handler", "__CHANNEL__:5"}});
    ASSERT_EQ(first.first, "resolve");
    // answer() reads tab-1 only, so the call from tab-2 goes through call() with the webview
    // named.
    ASSERT_EQ(call("plugin:event|listen", {{"event", "tabAdded"}, {"handler", "__CHANNEL__:6"}}, "tab-2").size(), 1U);

    ASSERT_TRUE(app_->handle().emit_to("tab-2", "tabAdded", {{"id", "x"}}));
    driver_->pump();
    // The last push to tab-1 is still the answer to its own listen call.
    EXPECT_EQ(pushes("tab-1").back().kind, "resolve");  // nothing new for tab-1
    const auto to_second = pushes("tab-2").back();
    EXPECT_EQ(to_second.kind, "channel");
    EXPECT_EQ(to_second.id, 6U);
    EXPECT_EQ(nlohmann::json::parse(to_second.json)["payload"], (nlohmann::json{{"id", "x"}}));

    // The page's own listener hears its emission before the call's answer arrives.
    const auto emitted = call("plugin:event|emit", {{"event", "tabAdded"}, {"payload", 1}});
    ASSERT_EQ(emitted.size(), 2U);
    EXPECT_EQ(emitted[0].kind, "channel");
    EXPECT_EQ(nlohmann::json::parse(emitted[0].json),
              (nlohmann::json{{"event", "tabAdded"}, {"payload", 1}, {"id", first.second}}));
    EXPECT_EQ(emitted[1].kind, "resolve");

    // The event name contains a space and is rejected, with the name at the end of the message.
    const auto bad = answer("plugin:event|emit_to", {{"target", "tab-2"}, {"event", "tab added"}});
    EXPECT_EQ(bad.first, "reject");
    EXPECT_TRUE(bad.second.get<std::string>().ends_with("tab added"));

    EXPECT_EQ(answer("plugin:event|unlisten", {{"event", "tabAdded"}, {"eventId", first.second}}).first, "resolve");
    // Counted after the unlisten answer, so an event still delivered to the removed listener would
    // show up as an extra push.
    const std::size_t before = pushes("tab-1").size();
    ASSERT_TRUE(app_->handle().emit("tabAdded", 2));
    driver_->pump();
    EXPECT_EQ(pushes("tab-1").size(), before);
}

TEST_F(AppBridgeTest, OpenerScopeAndReveal) {
    EXPECT_EQ(answer("plugin:opener|open_url", {{"url", "https://example.org/a"}}), (Answer{"resolve", nullptr}));
    EXPECT_EQ(answer("plugin:opener|open_url", {{"url", "file:///etc/passwd"}}),
              (Answer{"reject", "Not allowed to open URL file:///etc/passwd"}));
    EXPECT_EQ(answer("plugin:opener|open_url", {{"url", "http://example.org/"}}).first, "reject");
    // Revealing a file opens the directory that holds it, so /etc/hostname is recorded as /etc.
    EXPECT_EQ(answer("plugin:opener|reveal_item_in_dir", {{"path", "/etc/hostname"}}), (Answer{"resolve", nullptr}));
    EXPECT_EQ(answer("plugin:opener|reveal_item_in_dir", {{"path", "relative/file"}}),
              (Answer{"reject", "Not an absolute path: relative/file"}));
    // Only the two accepted calls left an entry; the three rejected ones opened nothing.
    EXPECT_EQ(driver_->opened_paths(), (std::vector<std::string>{"https://example.org/a", "/etc"}));
}

TEST_F(AppBridgeTest, ProcessExitGoesThroughTheNormalExitPath) {
    // The page still gets its answer although the call asks the app to exit, and the code 3 is
    // kept for the driver to read.
    EXPECT_EQ(answer("plugin:process|exit", {{"code", 3}}), (Answer{"resolve", nullptr}));
    EXPECT_TRUE(driver_->exit_requested());
    EXPECT_EQ(driver_->exit_code(), 3);
}

TEST_F(AppBridgeTest, ClipboardText) {
    EXPECT_EQ(answer("plugin:clipboard-manager|write_text", {{"text", "copied"}}), (Answer{"resolve", nullptr}));
    EXPECT_EQ(driver_->clipboard_text(), "copied");
    EXPECT_EQ(answer("plugin:clipboard-manager|read_text"), (Answer{"resolve", "copied"}));
}

TEST_F(AppBridgeTest, TheUpdaterBuildsFromTheSettingsItRead) {
    auto builder = updater::updater_builder_from_state(app_->handle());
    ASSERT_TRUE(builder) << builder.error().text();
    // The builder takes the executable path as given, so the file need not exist for the build to
    // succeed.
    auto built = builder->executable("/nonexistent/program").build();
    ASSERT_TRUE(built) << built.error().text();
    EXPECT_EQ(built->options().current_version, sirm::semver::parse("1.2.3").value());
    EXPECT_EQ(built->options().endpoints, (std::vector<std::string>{"http://127.0.0.1:1/latest.json"}));
}

TEST_F(AppBridgeTest, EveryViewGetsTheContextsPageScriptsInOrder) {
    // Pages made by pages too: the same list, from the context.
    ASSERT_TRUE(app_->handle().get_window("win-1")->add_child({.label = "child"}, {0, 0}, {10, 10}));
    for (const char* view : {"tab-1", "child"}) {
        const auto scripts = driver_->webview(view)->scripts;
        // One script with the labels comes first, then the seven of the global API, so listed[i]
        // is found at position i + 1.
        ASSERT_EQ(scripts.size(), 8U) << view;
        EXPECT_NE(scripts[0].find("__SHELL_LABELS__"), std::string::npos);
        const auto listed = global_api_scripts();
        for (std::size_t i = 0; i < listed.size(); ++i) EXPECT_EQ(scripts[1 + i], listed[i]) << view << " " << i;
    }
}

TEST(PageScriptsOfTheContext, OnlyWithTheGlobalApi) {
    auto context = std::make_shared<AppContext>();
    context->global_api_scripts = global_api_scripts();
    // The scripts are stored in the context, but with the flag off the view lists none of them.
    // The flag has to be set before a view is taken, as the second view below shows.
    EXPECT_TRUE(context_view_of(context).page_scripts.empty());
    context->config.app.with_global_api = true;
    EXPECT_EQ(context_view_of(context).page_scripts.size(), 7U);
}

}  // namespace
}  // namespace shell::detail
