// A page's tray icon on the session bus: it registers with a watcher that comes after it, shows the page's
// tooltip, title, icon and menu, and the watcher's Activate reaches the page as a Click.
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "gtk_page_fixture.hpp"

namespace shell::testing {
namespace {

using nlohmann::json;

// The page makes the icon first and the test starts the watcher afterwards, so registration has to
// happen when the watcher appears. The watcher writes what it read to a JSON file and exits, and
// the test compares that file with the options the page gave. The two pixels turn from RGBA to
// ARGB: 255,0,0,255 becomes 255,255,0,0 and 0,255,0,128 becomes 128,0,255,0.
TEST_F(GtkPageFixture, TheTrayIconRegistersWithAWatcherThatComesLater) {
    start({{"/tray.html", page(R"JS(
  const icon = await shell.core.invoke('plugin:image|new', { rgba: [255, 0, 0, 255, 0, 255, 0, 128], width: 2, height: 1 });
  const [menu] = await shell.core.invoke('plugin:menu|new', { kind: 'Menu', handler: channel, options: { items: [
    { id: 'open', text: 'Open' }, { kind: 'Submenu', text: 'More', items: [{ id: 'quit', text: 'Quit' }] } ] } });
  const [rid, id] = await shell.core.invoke('plugin:tray|new', { handler: channel, options: {
    id: 'sync', icon, menu: [menu, 'Menu'], tooltip: 'All synced', title: 'Sirm sync' } });
  report({ rid, id });
)JS")}});
    // Checked first so that a run without a session bus fails at once with a clear reason, not
    // after a long wait.
    ASSERT_NE(std::getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr) << "run under a session bus";
    ASSERT_NE(open("/tray.html"), nullptr);
    ASSERT_TRUE(pump_until([&] { return !reports_.empty(); }));
    ASSERT_FALSE(reports_[0].contains("error")) << reports_[0];
    EXPECT_EQ(reports_[0]["id"], "sync");

    // The panel starts after the icon was made.
    const auto out = std::filesystem::temp_directory_path() / ("watcher-" + std::to_string(getpid()) + ".json");
    // A file left over from an earlier process with the same id would otherwise pass the check
    // that this watcher reported something.
    std::filesystem::remove(out);
    const std::string script = std::string(std::getenv("SIRM_SOURCE_DIR")) +
                               "/tests/unit/shell/page_menus_gtk/status_notifier_watcher.py";
    GPid pid = 0;
    // GLib wants a null-terminated array of non-const strings. The spawn flags below include no
    // search of PATH, so the interpreter has to be given with its path.
    gchar* argv[] = {const_cast<gchar*>(SIRM_SYSTEM_PYTHON), const_cast<gchar*>(script.c_str()),
                     const_cast<gchar*>(out.c_str()), nullptr};
    // The flag is required for the child watch below: without it GLib reaps the child itself, and
    // its end could not be observed through this pid.
    ASSERT_TRUE(g_spawn_async(nullptr, argv, nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr, &pid, nullptr));
    bool ended = false;
    // Called from the main context, so `ended` can change only while pump_until runs.
    g_child_watch_add(pid, [](GPid child, gint, gpointer flag) {
        *static_cast<bool*>(flag) = true;
        g_spawn_close_pid(child);
    }, &ended);
    // The wait must pump and not block: the application lives in this process and answers the
    // watcher's calls from the same loop.
    ASSERT_TRUE(pump_until([&] { return ended; }, 30s)) << "the watcher did not end";
    ASSERT_TRUE(std::filesystem::exists(out)) << "the watcher reported nothing";
    // The watcher may exit before its last events have passed through the page and back, so the
    // end of the process is not enough to wait for.
    ASSERT_TRUE(pump_until([&] { return got_.size() >= 2; })) << "the watcher's clicks did not reach the page";

    json report;
    std::ifstream(out) >> report;
    std::filesystem::remove(out);
    EXPECT_EQ(report["Id"], "sync");
    EXPECT_EQ(report["Title"], "Sirm sync");
    EXPECT_EQ(report["Status"], "Active");
    EXPECT_EQ(report["ToolTip"][1], "All synced");
    EXPECT_EQ(report["Menu"], "/MenuBar");
    // ARGB32 in network byte order.
    EXPECT_EQ(report["IconPixmap"], json::parse(R"([[2, 1, [255, 255, 0, 0, 128, 0, 255, 0]]])"));
    // The menu as the watcher saw it, nested like the page's. "More" was given no id, which must
    // not keep it or its child from being shown.
    EXPECT_EQ(report["menu"], json::parse(R"([{"label": "Open", "children": []},
                                             {"label": "More", "children": [{"label": "Quit", "children": []}]}])"));
    // The wait above was satisfied by two or more; here it must be exactly two, so that a doubled
    // click does not go unnoticed. Tray and menu share one channel, which is why an event object
    // and a plain item id stand side by side.
    ASSERT_EQ(got_.size(), 2U);
    EXPECT_EQ(got_[0]["type"], "Click");
    EXPECT_EQ(got_[0]["id"], "sync");
    EXPECT_EQ(got_[0]["button"], "Left");
    EXPECT_EQ(got_[0]["position"], (json{{"x", 5}, {"y", 6}}));
    EXPECT_EQ(got_[1], "open");
}

}  // namespace
}  // namespace shell::testing
