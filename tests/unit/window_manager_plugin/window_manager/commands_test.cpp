// The page commands: the dispatcher's answers, each body's answers and error texts, the subscriptions.
#include <gtest/gtest.h>

#include <mutex>
#include <nlohmann/json.hpp>

#include "harness.hpp"
#include "support/log/capture.hpp"
#include "window_manager_plugin/window_manager/commands.hpp"
#include "window_manager_plugin/window_manager/dispatcher.hpp"
#include "window_manager_plugin/window_manager/subscriptions.hpp"

using namespace window_manager_test;

namespace {

constexpr const char* kCommands = "window_manager_plugin::window_manager::commands";

// The outcome as the responder delivered it. `json` is JSON text rather than a plain string, so a
// string answer carries its quotes and a command without a result answers `null`.
struct Answer {
    bool ok = false;
    std::string json;
};

// Calls the dispatcher as the shell would for a page in `window_label`/`webview_label`, pumping the main
// thread until the answer is in.
struct Call {
    // False when the dispatcher left the name to the shell; `answer` then stays empty, because
    // nobody is going to respond.
    bool handled = false;
    std::optional<Answer> answer;
};

// Both labels must name existing views: the lookups use `value()`, which throws on an empty
// result. A test with a window of its own therefore has to create the child web view before
// calling this.
Call invoke(Harness& h, const std::string& command, nlohmann::json args, const std::string& window_label,
            const std::string& webview_label) {
    // Slot and mutex are shared with the responder, so a response that comes late, after the wait
    // below has given up and this function has returned, still writes to live memory. The mutex is
    // needed because the responder may run on another thread.
    auto answer = std::make_shared<std::optional<Answer>>();
    auto mutex = std::make_shared<std::mutex>();
    shell::Responder responder([answer, mutex](bool ok, std::string json) {
        std::lock_guard lock(*mutex);
        *answer = Answer{ok, std::move(json)};
    });
    shell::Invoke call(command, std::make_shared<const nlohmann::json>(std::move(args)),
                       h.handle.get_webview(webview_label).value(), h.handle.get_window(window_label).value(), h.handle,
                       responder);
    Call result;
    result.handled = wm::handle_window_manager_invoke(call);
    // Only a handled call is waited for. For an unknown name no answer is due, and pumping for one
    // would end in a failed expectation.
    if (result.handled) {
        EXPECT_TRUE(h.driver.pump_until([&] {
            // The lock is taken anew for each check and released in between, which lets the
            // responder store its answer while the main thread pumps.
            std::lock_guard lock(*mutex);
            return answer->has_value();
        }));
        std::lock_guard lock(*mutex);
        result.answer = *answer;
    }
    return result;
}

// Expected answers are compared as JSON text, so a plain string has to be quoted and escaped
// first: ok becomes "ok" with the quotes included.
std::string json_text(const std::string& text) { return nlohmann::json(text).dump(); }

// A page's channel that records what it receives; `open` false makes it refuse, as for a page that is gone.
struct PageLog {
    std::mutex mutex;
    std::vector<std::string> messages;
    bool open = true;
    int refused = 0;

    // The returned bool is what the sender goes by: true means the message was taken, false that
    // the page is gone. A refused message is counted but not stored, so `messages` holds just what
    // an open page saw.
    wm::PageChannel channel() {
        return [this](const std::string& text) {
            std::lock_guard lock(mutex);
            if (!open) {
                ++refused;
                return false;
            }
            messages.push_back(text);
            return true;
        };
    }
    // Hands out a copy made under the lock, so a test can compare it at leisure while another
    // thread goes on appending.
    std::vector<std::string> received() {
        std::lock_guard lock(mutex);
        return messages;
    }
};

// Counting by prefix lets a test prove that a command body did not run: each body checked this way
// logs a record starting with "Command: " and its name, so a count of zero means it was not
// reached.
std::size_t records_starting(const sirm::log::Capture& capture, std::string_view prefix) {
    std::size_t n = 0;
    for (const auto& record : capture.records())
        if (record.message.starts_with(prefix)) ++n;
    return n;
}

}  // namespace

// Names are matched whole and with their case: a capital letter, an extra final letter or an empty
// name is enough for the dispatcher to return false and leave the call unanswered.
TEST(Dispatcher, UnknownNamesAreLeftToTheShell) {
    Harness h;
    ASSERT_NE(h.open(config_with_tabs("W", {"A"})), nullptr);
    for (const char* name : {"update_tab_title", "Add_tab", "add_tabs", ""})
        EXPECT_FALSE(invoke(h, name, nlohmann::json::object(), "W", "A").handled) << name;
}

// Arguments are read before the body starts. A missing `url` therefore leaves no log record, and a
// number given for `tabId` leaves tab A active; the error text carries both command and key, so a
// page can tell which call went wrong.
TEST(Dispatcher, ArgumentErrorsNameTheCommandAndKeyAndRunNothing) {
    sirm::log::Capture capture;
    Harness h;
    auto window = h.open(config_with_tabs("W", {"A", "B"}));
    ASSERT_NE(window, nullptr);
    auto missing = invoke(h, "add_tab", nlohmann::json::object(), "W", "A");
    ASSERT_TRUE(missing.answer.has_value());
    EXPECT_FALSE(missing.answer->ok);
    EXPECT_NE(missing.answer->json.find("add_tab"), std::string::npos);
    EXPECT_NE(missing.answer->json.find("url"), std::string::npos);
    EXPECT_EQ(records_starting(capture, "Command: add_tab"), 0u);

    auto wrong_type = invoke(h, "switch_tab", {{"tabId", 7}}, "W", "A");
    EXPECT_FALSE(wrong_type.answer->ok);
    EXPECT_NE(wrong_type.answer->json.find("switch_tab"), std::string::npos);
    EXPECT_NE(wrong_type.answer->json.find("tabId"), std::string::npos);
    EXPECT_EQ(window->get_active_tab_id(), "A");
}

// The cases run in order on one window and build on each other, so moving one can change the
// answers or the final checks that follow it.
TEST(Dispatcher, AnswersEachCommand) {
    Harness h;
    auto window = h.open(config_with_tabs("W", {"A", "B"}));
    ASSERT_NE(window, nullptr);
    // The strip's web view has a label that is no tab id. Calls from it show what happens when a
    // command that acts on the calling tab comes from a view that is not a tab.
    const std::string bezel = window->bezel_view().label();

    auto added = invoke(h, "add_tab", {{"url", "http://localhost/c/"}}, "W", "A").answer.value();
    ASSERT_TRUE(added.ok);
    // The answer is the new tab's id as a JSON string, so it is parsed to drop the quotes before
    // it is compared.
    const std::string new_id = nlohmann::json::parse(added.json).get<std::string>();
    EXPECT_EQ(window->get_tabs().back().id, new_id);
    EXPECT_EQ(window->get_active_tab_id(), new_id);

    struct Case {
        std::string command;
        nlohmann::json args;
        std::string webview;
        bool ok;
        std::string json;
    };
    // Two rules show in these rows. Switching to or closing an unknown tab is answered with
    // success and `null`, while navigating or updating from an unknown one is an error. URLs are
    // parsed before the tab is looked up: from the strip, "not a url" gives the generic text, and
    // a valid URL gives "Tab not found".
    const Case cases[] = {
        {"add_tab", {{"url", "no scheme"}}, "A", false, json_text("failed to receive message")},
        {"switch_tab", {{"tabId", "nope"}}, "A", true, "null"},
        {"switch_tab", {{"tabId", "A"}}, "A", true, "null"},
        {"navigate", {{"url", "http://localhost/elsewhere/"}}, bezel, false,
         json_text("Failed to navigate tab: Tab not found: " + bezel)},
        {"navigate", {{"url", "::"}}, "A", false, json_text("failed to receive message")},
        {"navigate", {{"url", "http://localhost/elsewhere/"}}, "A", true, "null"},
        {"update_url", {{"url", "ftp://example.test/"}}, "A", true, "null"},
        {"update_url", {{"url", "https://example.test/"}}, bezel, false,
         json_text("Failed to update URL: Tab not found: " + bezel)},
        {"update_url", {{"url", "not a url"}}, bezel, false, json_text("failed to receive message")},
        {"emit_to", {{"tabId", "X"}, {"event", "ping"}}, "A", false,
         json_text("Failed to get webview label: Tab not found: X")},
        {"close_tab", {{"tabId", "absent"}}, "A", true, "null"},
        {"create_window", {{"url", "bad"}}, "A", false, json_text("failed to receive message")},
        {"create_window", {{"url", "http://localhost/new/"}}, "A", true, json_text("ok")},
    };
    for (const auto& c : cases) {
        auto call = invoke(h, c.command, c.args, "W", c.webview);
        ASSERT_TRUE(call.answer.has_value()) << c.command;
        EXPECT_EQ(call.answer->ok, c.ok) << c.command << " " << c.args.dump();
        EXPECT_EQ(call.answer->json, c.json) << c.command << " " << c.args.dump();
    }
    // `navigate` loads the page with the harness port put into the localhost address, but leaves
    // the tab's stored URL alone, which is why the next check still finds the address the tab was
    // opened with.
    EXPECT_EQ(h.driver.webview("A")->url, "http://localhost:4321/elsewhere/");
    EXPECT_EQ(window->get_tabs()[0].url.href(), "http://localhost/A/");  // ftp was refused, nothing stored
    EXPECT_EQ(h.driver.window_labels().size(), 2u);                   // create_window made one
}

// The splash window exists in the shell but was not created through the window manager. Six
// commands look up the calling window first and answer with the bare text, without their usual
// "Failed to ..." prefix; `create_window` needs no calling window and succeeds.
TEST(Dispatcher, CommandsFromAnUnmanagedWindowFindNoWindow) {
    Harness h;
    auto splash = h.handle.create_window({.label = "splashscreen"});
    ASSERT_TRUE(splash.has_value());
    ASSERT_TRUE(splash->add_child({.label = "splash-page"}, {0, 0}, {10, 10}).has_value());
    for (const auto& [command, args] : std::vector<std::pair<std::string, nlohmann::json>>{
             {"add_tab", {{"url", "http://a.test/"}}},
             {"close_tab", {{"tabId", "t"}}},
             {"navigate", {{"url", "http://a.test/"}}},
             {"emit_to", {{"tabId", "t"}, {"event", "e"}}},
             {"switch_tab", {{"tabId", "t"}}},
             {"update_url", {{"url", "http://a.test/"}}}}) {
        auto call = invoke(h, command, args, "splashscreen", "splash-page");
        ASSERT_TRUE(call.answer.has_value());
        EXPECT_EQ(call.answer->json, json_text("window not found")) << command;
    }
    EXPECT_TRUE(invoke(h, "create_window", {{"url", "http://a.test/"}}, "splashscreen", "splash-page").answer->ok);
}

// With one tab left, closing goes by the count and not by the id: "whatever" matches nothing, yet
// the window goes. With two or more tabs an unknown id changes nothing. A second call then fails
// at the window lookup.
TEST(Commands, ClosingTheOnlyTabClosesTheWindowAndAClosedWindowIsNotFound) {
    sirm::log::Capture capture;
    Harness h;
    ASSERT_NE(h.open(config_with_tabs("W", {"A"})), nullptr);
    EXPECT_TRUE(wm::close_tab_command(h.handle, "W", "whatever").has_value());
    EXPECT_TRUE(capture.contains(sirm::log::Level::info, kCommands, "Command: close_tab whatever in window W"));
    EXPECT_FALSE(h.driver.window("W").has_value());
    EXPECT_EQ(wm::close_tab_command(h.handle, "W", "A").error().text(), "window not found");
}

// The tab is looked up before the command logs or emits, so an unknown tab leaves no record. A
// missing payload is emitted as the text `null` but logged as None, and an error from the emitter
// reaches the caller with its text unchanged.
TEST(Commands, EmitToReachesTheTabsWebViewWithItsPayload) {
    sirm::log::Capture capture;
    Harness h;
    ASSERT_NE(h.open(config_with_tabs("W", {"A", "B"})), nullptr);
    std::vector<std::string> emitted;
    wm::EventEmitter emit = [&](const std::string& label, const std::string& name,
                                const std::string& payload) -> sirm::Result<void, shell::Error> {
        emitted.push_back(label + " " + name + " " + payload);
        if (name.find(' ') != std::string::npos)
            return sirm::fail(shell::Error(shell::ErrorKind::InvalidArgument, "illegal event name: " + name));
        return {};
    };
    EXPECT_TRUE(wm::emit_to_command(h.handle, "W", "B", "ping", std::nullopt, emit).has_value());
    EXPECT_TRUE(wm::emit_to_command(h.handle, "W", "B", "data", R"({"n":1})", emit).has_value());
    auto refused = wm::emit_to_command(h.handle, "W", "B", "bad name", std::nullopt, emit);
    EXPECT_EQ(refused.error().text(), "illegal event name: bad name");
    EXPECT_EQ(emitted, (std::vector<std::string>{"B ping null", R"(B data {"n":1})", "B bad name null"}));
    EXPECT_TRUE(capture.contains(sirm::log::Level::debug, kCommands,
                                 "Command: emit_to tab B in window W event ping, payload: None, webview_label: B"));
    EXPECT_FALSE(wm::emit_to_command(h.handle, "W", "X", "ping", std::nullopt, emit).has_value());
    EXPECT_EQ(records_starting(capture, "Command: emit_to tab X"), 0u);
}

// Pages get the full text of system and shell errors. A missing window loses its id on the way,
// and the manager's other errors tried here collapse into one generic message, so their details do
// not reach a page.
TEST(Commands, ErrorsPagesReceive) {
    const std::error_code denied(EACCES, std::system_category());
    struct Case {
        wm::WindowManagerError error;
        std::string text;
    };
    const Case cases[] = {
        {wm::WindowManagerError(denied), denied.message()},
        {wm::WindowManagerError(shell::Error(shell::ErrorKind::Closed, "window 'w' is closed")), "window 'w' is closed"},
        {wm::WindowManagerError::window_not_found("w"), "window not found"},
        {wm::WindowManagerError::tab_not_found("t"), "failed to receive message"},
        {wm::WindowManagerError::lock_error("tabs"), "failed to receive message"},
        {wm::WindowManagerError::empty_window_snapshot(), "failed to receive message"},
        {wm::WindowManagerError::json("x"), "failed to receive message"},
    };
    for (const auto& c : cases) EXPECT_EQ(wm::to_shell_error(c.error).text(), c.text);
}

// The opening list is the state at the time of subscribing, so it holds A and B but not C. Adding
// C also activates it, and closing it while active moves on to B, its neighbour, not back to A,
// which was active before.
TEST(Subscriptions, FirstTheTabListThenEveryEventInOrder) {
    Harness h;
    auto window = h.open(config_with_tabs("W", {"A", "B"}));
    ASSERT_NE(window, nullptr);
    PageLog first, second;
    ASSERT_TRUE(wm::subscribe_to_tab_events(h.handle, "W", first.channel()).has_value());
    ASSERT_TRUE(wm::subscribe_to_tab_events(h.handle, "W", second.channel()).has_value());
    auto added = window->add_tab({"C", url("http://localhost/C/")});
    ASSERT_TRUE(added.has_value());
    ASSERT_TRUE(window->close_tab("C").has_value());

    const std::vector<std::string> expected{
        R"({"data":{"active_tab_id":"A","tabs":[{"id":"A","url":"http://localhost/A/"},{"id":"B","url":"http://localhost/B/"}]},"event":"tabsInitialized"})",
        R"({"data":{"tab_id":"C","url":"http://localhost/C/"},"event":"tabAdded"})",
        R"({"data":{"active_tab_id":"C"},"event":"activeTabChanged"})",
        R"({"data":{"tab_id":"C"},"event":"tabClosed"})",
        R"({"data":{"active_tab_id":"B"},"event":"activeTabChanged"})",
    };
    for (PageLog* page : {&first, &second}) {
        // Waiting for at least the expected count ends the pump even if too many messages arrive;
        // the full comparison after it then catches the surplus.
        ASSERT_TRUE(h.driver.pump_until([&] { return page->received().size() >= expected.size(); }));
        EXPECT_EQ(page->received(), expected);
    }
    EXPECT_EQ(wm::subscribe_to_tab_events(h.handle, "nowhere", first.channel()).error().text(), "window not found");
}

TEST(Subscriptions, EndWhenThePageIsGone) {
    Harness h;
    auto window = h.open(config_with_tabs("W", {"A", "B"}));
    ASSERT_NE(window, nullptr);
    PageLog page;
    ASSERT_TRUE(wm::subscribe_to_tab_events(h.handle, "W", page.channel()).has_value());
    // The tab list has to be in before the channel is shut, otherwise the list itself would be the
    // refused message and the count below would not be about the switch.
    ASSERT_TRUE(h.driver.pump_until([&] { return page.received().size() == 1; }));
    {
        std::lock_guard lock(page.mutex);
        page.open = false;  // the page reloaded
    }
    ASSERT_TRUE(window->switch_to_tab("B").has_value());
    ASSERT_TRUE(h.driver.pump_until([&] {
        std::lock_guard lock(page.mutex);
        return page.refused == 1;
    }));
    // Five more events, starting with B again. A relay still alive would offer them to the channel
    // and raise `refused` above 1.
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(window->switch_to_tab(i % 2 ? "A" : "B").has_value());
    // Nothing is expected to happen, so there is no condition to pump for; the relay gets a fixed
    // time in which a further try would show.
    std::this_thread::sleep_for(50ms);
    std::lock_guard lock(page.mutex);
    EXPECT_EQ(page.refused, 1);  // nothing more was tried on the dead channel
}
