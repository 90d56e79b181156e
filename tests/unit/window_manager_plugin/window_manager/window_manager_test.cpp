// The window registry, the session collection and the start-up restore.
#include <gtest/gtest.h>

#include "harness.hpp"
#include "support/log/capture.hpp"
#include "window_manager_plugin/window_manager/commands.hpp"
#include "window_manager_plugin/window_manager/session_file.hpp"

using namespace window_manager_test;

namespace {

constexpr const char* kWindowManagerTarget = "window_manager_plugin::window_manager::window_manager";

// The first tab becomes the active one, and a window without tabs gets an empty active id. The
// position stays at its default; tests overwrite the fields they are about.
wm::WindowSnapshot saved_window(std::string id, std::vector<std::string> tab_ids) {
    wm::WindowSnapshot window;
    window.id = std::move(id);
    window.active_tab_id = tab_ids.empty() ? "" : tab_ids.front();
    window.width = 800;
    window.height = 600;
    for (auto& tab : tab_ids) window.tabs.push_back({tab, url("http://localhost/" + tab + "/")});
    return window;
}

// Wraps the windows as a load that succeeded, so a test can feed restore_windows without writing a
// file.
sirm::Result<wm::Snapshot, wm::WindowManagerError> session_of(std::vector<wm::WindowSnapshot> windows) {
    wm::Snapshot snapshot;
    snapshot.windows = std::move(windows);
    return snapshot;
}

// Matches by prefix because these messages end in the error's own text, which the tests leave
// open.
std::size_t count(const sirm::log::Capture& capture, sirm::log::Level level, std::string_view prefix) {
    std::size_t n = 0;
    for (const auto& record : capture.records())
        if (record.level == level && record.message.starts_with(prefix)) ++n;
    return n;
}

// The default window's id is not known beforehand, so it is taken from the driver's only label and
// then looked up in the manager. That proves both sides know the same window. The size check comes
// first because the label at index 0 is read right after it.
bool holds_default_window(Harness& h) {
    if (h.driver.window_labels().size() != 1) return false;
    const auto window = h.manager->get_window(h.driver.window_labels()[0]);
    return window && (*window)->get_tabs().size() == 1 && (*window)->get_tabs()[0].url.href() == kDefaultUrl;
}

}  // namespace

TEST(Restore, WithoutAFileOpensTheDefaultWindow) {
    sirm::log::Capture capture;
    Harness h;
    // The new directory holds no state file, so the load gives an error. restore_windows takes
    // that error as its argument, logs it and goes on with an empty session.
    h.run(h.manager->restore_windows(h.manager->state_manager().load_window_state()));
    EXPECT_TRUE(capture.contains(sirm::log::Level::warn, kWindowManagerTarget,
                                 "Failed to load state: State file not found: " + (h.dir / "window-state.json").string()));
    EXPECT_TRUE(capture.contains(sirm::log::Level::debug, kWindowManagerTarget, "No windows found, creating default window"));
    ASSERT_TRUE(holds_default_window(h));
    // The tab itself keeps the URL without a port, which holds_default_window compares; the port
    // appears only in what the web view loads.
    EXPECT_EQ(h.driver.webview(h.manager->get_window(h.driver.window_labels()[0]).value()->get_tabs()[0].id)->url,
              "http://localhost:4321/home/");
}

TEST(Restore, CasesThatEndInTheDefaultWindow) {
    struct Case {
        const char* name;
        std::vector<wm::WindowSnapshot> windows;
        std::string record;
    };
    // The number in the record counts the snapshots that could be turned into a configuration, not
    // those in the file. A window without tabs cannot, so one saved window gives 0, and 0 is what
    // opens the default window.
    const Case cases[] = {
        {"an empty list", {}, "Loaded state for 0 windows"},
        {"a window without tabs", {saved_window("W", {})}, "Loaded state for 0 windows"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sirm::log::Capture capture;
        Harness h;
        h.run(h.manager->restore_windows(session_of(c.windows)));
        EXPECT_TRUE(capture.contains(sirm::log::Level::debug, kWindowManagerTarget, c.record));
        EXPECT_TRUE(holds_default_window(h));
    }
    sirm::log::Capture capture;
    Harness h;
    h.run(h.manager->restore_windows(session_of({saved_window("W", {})})));
    EXPECT_TRUE(capture.contains(sirm::log::Level::warn, kWindowManagerTarget,
                                 "Failed to convert window snapshot to config: Window snapshot must have at least one tab"));
}

TEST(Restore, WindowsComeBackInFileOrderWithTheirTabs) {
    sirm::log::Capture capture;
    Harness h;
    auto second = saved_window("b", {"b1", "b2"});
    // The second tab is chosen because the first is what saved_window sets: a restore that ignored
    // the saved choice would show b1 here.
    second.active_tab_id = "b2";
    // A window that is only partly beyond the left edge keeps its place, so the negative value
    // must come back from the saved state unchanged.
    second.x = -20;
    h.run(h.manager->restore_windows(session_of({saved_window("a", {"a1"}), second})));
    EXPECT_EQ(h.driver.window_labels(), (std::vector<std::string>{"a", "b"}));
    auto b = h.manager->get_window("b").value();
    EXPECT_EQ(b->get_active_tab_id(), "b2");
    EXPECT_EQ(b->save_window_state().x, -20);
    EXPECT_EQ(b->get_tabs().size(), 2u);
    EXPECT_TRUE(capture.contains(sirm::log::Level::debug, kWindowManagerTarget, "Loaded state for 2 windows"));
    EXPECT_FALSE(capture.contains(sirm::log::Level::debug, kWindowManagerTarget, "No windows found, creating default window"));
}

TEST(Restore, SavedGeometryIsBroughtOntoTheMonitors) {
    sirm::log::Capture capture;
    Harness h;
    // With a scale factor of 1.0 and a work area as large as the monitor, physical and logical
    // numbers are the same, so the expected values below can be read off directly.
    h.driver.set_monitors({{.name = "", .position = {0, 0}, .size = {1600, 900}, .work_area_position = {0, 0},
                            .work_area_size = {1600, 900}, .scale_factor = 1.0, .primary = true}});
    auto huge = saved_window("huge", {"h1"});
    huge.width = huge.height = 1000000000;
    auto away = saved_window("away", {"a1"});
    away.x = away.y = -100000;
    h.run(h.manager->restore_windows(session_of({huge, away, saved_window("fine", {"f1"})})));
    EXPECT_EQ(h.driver.window("huge")->inner_size, (shell::LogicalSize{1600, 900}));
    // A window lying wholly off the screen is centred with its size kept: (1600 - 800) / 2 = 400
    // and (900 - 600) / 2 = 150.
    EXPECT_EQ(h.driver.window("away")->position, (shell::LogicalPosition{400, 150}));
    EXPECT_EQ(h.driver.window("fine")->inner_size, (shell::LogicalSize{800, 600}));
    EXPECT_TRUE(capture.contains(sirm::log::Level::info, kWindowManagerTarget,
                                 "Saved geometry of window huge brought onto the screen: 1600x900 at (0, 0)"));
    // Only a geometry that had to be changed is logged; this window fits and must pass silently.
    EXPECT_FALSE(capture.contains(sirm::log::Level::info, kWindowManagerTarget,
                                  "Saved geometry of window fine brought onto the screen: 800x600 at (0, 0)"));
    // What is saved next is the bounded geometry, in the same file layout.
    const auto saved = h.manager->get_window("huge").value()->save_window_state();
    EXPECT_EQ(saved.width, 1600u);
    EXPECT_EQ(saved.height, 900u);
}

TEST(Restore, FailedCreationsStillCountAndOpenNoDefaultWindow) {
    sirm::log::Capture capture;
    Harness h;
    // Labels in use: both creations fail.
    ASSERT_TRUE(h.handle.create_window({.label = "taken"}).has_value());
    // Both snapshots convert, so the count is 2 and the default window is not opened, although
    // neither creation succeeds. The fallback depends on what was loaded, not on what could be
    // opened.
    h.run(h.manager->restore_windows(session_of({saved_window("taken", {"t1"}), saved_window("taken", {"t2"})})));
    EXPECT_EQ(count(capture, sirm::log::Level::warn, "Failed to create window: "), 2u);
    EXPECT_TRUE(capture.contains(sirm::log::Level::debug, kWindowManagerTarget, "Loaded state for 2 windows"));
    // The one label left is the window the test made directly through the shell. The manager never
    // took it in, so the lookup below fails.
    EXPECT_EQ(h.driver.window_labels(), std::vector<std::string>{"taken"});
    EXPECT_FALSE(h.manager->get_window("taken").has_value());
}

TEST(Restore, ASecondWindowOfTheSameIdFails) {
    sirm::log::Capture capture;
    Harness h;
    h.run(h.manager->restore_windows(session_of({saved_window("d", {"d1"}), saved_window("d", {"d2"})})));
    // One warning for two snapshots: the first window keeps the id, and the second is dropped
    // whole, without its tab d2 joining the first.
    EXPECT_EQ(count(capture, sirm::log::Level::warn, "Failed to create window: "), 1u);
    EXPECT_TRUE(capture.contains(sirm::log::Level::debug, kWindowManagerTarget, "Loaded state for 2 windows"));
    EXPECT_EQ(h.manager->get_window("d").value()->get_tabs()[0].id, "d1");
}

TEST(Registry, LookupIsExactAndClosingRemoves) {
    sirm::log::Capture capture;
    Harness h;
    // The returned pointers are not kept, so the manager alone holds these windows and a close
    // request can destroy one at once.
    for (const char* id : {"one", "two", "three"}) ASSERT_NE(h.open(config_with_tabs(id, {std::string(id) + "-tab"})), nullptr);
    auto upper = h.manager->get_window("ONE");
    ASSERT_FALSE(upper.has_value());
    EXPECT_EQ(upper.error().text(), "Window not found: ONE");

    EXPECT_TRUE(h.driver.request_close("two"));
    // The length is taken before the removal, so it still counts all three windows.
    EXPECT_TRUE(capture.contains(sirm::log::Level::debug, kWindowManagerTarget, "Closing window two len 3"));
    EXPECT_EQ(h.manager->get_window("two").error().text(), "Window not found: two");
    EXPECT_TRUE(capture.contains(sirm::log::Level::debug, kWindowManagerTarget, "Created window: one"));
}

TEST(Registry, ChangesAreSavedAfterTheQuietPeriodAndTheExitSaveWritesWhatIsLeft) {
    // The short quiet period lets the automatic save happen while the test waits; other tests pass
    // an hour to keep it out of the way.
    Harness h(kPort, 50ms);
    const auto path = h.dir / "window-state.json";
    h.run(h.manager->restore_windows(session_of({saved_window("a", {"a1"}), saved_window("b", {"b1"})})));
    // A loaded machine may save between the two windows' creation; the second window's notice then leads
    // to a later save holding both.
    const auto saved_windows = [&]() -> std::size_t {
        // A missing file and a text that does not parse both count as no windows, so the wait
        // below simply goes on until a complete save is there.
        if (!std::filesystem::exists(path)) return 0;
        auto snapshot = wm::parse_snapshot(app_cache_test::read_file(path));
        return snapshot ? snapshot->windows.size() : 0;
    };
    ASSERT_TRUE(h.driver.pump_until([&] { return saved_windows() == 2; }));
    auto saved = wm::parse_snapshot(app_cache_test::read_file(path));
    ASSERT_TRUE(saved.has_value());
    EXPECT_TRUE(saved->recent_closed.empty());
    EXPECT_GT(saved->last_saved, 1700000000u);

    // Closing sends no notice of its own; the exit save leaves the closed windows out.
    EXPECT_TRUE(h.driver.request_close("a"));
    EXPECT_TRUE(h.driver.request_close("b"));
    // This save does not wait for the quiet period, so the file can be read back on the next line.
    // Both windows have left the registry by then, which makes the written list empty.
    ASSERT_TRUE(h.manager->save_snapshot().has_value());
    EXPECT_TRUE(wm::parse_snapshot(app_cache_test::read_file(path))->windows.empty());
}

TEST(CreateWindowCommand, OpensAWindowBeforeAnsweringOk) {
    sirm::log::Capture capture;
    Harness h;
    auto answer = h.run(wm::create_window_command(h.handle, "https://example.test/start"));
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(*answer, "ok");
    // The window is looked for without any further pumping: once "ok" has been answered, it must
    // already exist and be registered.
    ASSERT_EQ(h.driver.window_labels().size(), 1u);
    EXPECT_TRUE(h.manager->get_window(h.driver.window_labels()[0]).has_value());
    EXPECT_TRUE(capture.contains(sirm::log::Level::info, "window_manager_plugin::window_manager::commands",
                                 "Command: create_window with url: https://example.test/start"));

    // A text without a scheme does not parse as a URL. The caller gets a general message that does
    // not mention the URL, and the window count stays at one.
    auto refused = h.run(wm::create_window_command(h.handle, "no scheme here"));
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().text(), "failed to receive message");
    EXPECT_EQ(h.driver.window_labels().size(), 1u);
}
