// Page menus on GTK: a popup opened from a page and clicked through the X server, a window's menu bar, and
// the page's application menu on F10.
#include "gtk_page_fixture.hpp"

namespace shell::testing {
namespace {

using nlohmann::json;

// Shared start of the page scripts. It leaves the new menu's resource id in `rid`, which the code
// appended after it uses, and makes `channel` the menu's handler, so the id of an activated item
// ends up in got_.
constexpr const char* items = R"JS(
  const [rid] = await shell.core.invoke('plugin:menu|new', { kind: 'Menu', handler: channel, options: { items: [
    { id: 'alpha', text: 'Alpha' }, { id: 'beta', text: 'Beta', accelerator: 'CmdOrCtrl+Shift+B' },
    { kind: 'Submenu', id: 'more', text: 'More', items: [{ id: 'gamma', text: 'Gamma' }] } ] } });
)JS";

// The way round is: page script, popup command, mapped GTK menu, X click, menu handler, channel,
// page, got_. A break anywhere along it shows as one of the waits below running out.
TEST_F(GtkPageFixture, APopupFromThePageIsClickedThroughTheXServer) {
    start({{"/popup.html", page(std::string(items) + R"JS(
  await shell.core.invoke('plugin:menu|popup', { rid, at: { type: 'Logical', x: 20, y: 30 } });
  report('shown');
)JS")}});
    GtkWidget* window = open("/popup.html");
    ASSERT_NE(window, nullptr);
    // The report and the mapping of the menu are separate events, so both are waited for without
    // assuming which comes first.
    ASSERT_TRUE(pump_until([&] { return !reports_.empty() && popped_up(window) != nullptr; })) << json(reports_);
    EXPECT_EQ(reports_[0], "shown");
    GtkWidget* beta = item_labelled(GTK_WIDGET(popped_up(window)), "Beta");
    ASSERT_NE(beta, nullptr);
    // Keeps handling events between the mapping of the menu and the click, because nothing is
    // dispatched while xdotool runs.
    pump_for(200ms);
    ASSERT_TRUE(click(beta));
    ASSERT_TRUE(pump_until([&] { return !got_.empty(); })) << "the click reached no page";
    EXPECT_EQ(got_, (std::vector<json>{"beta"}));
}

// The page measures itself before and after it sets the menu, so the test can compare the page's
// own view of its size with the heights GTK gave out.
TEST_F(GtkPageFixture, AWindowMenuSitsAboveTheWebViewsAndItsShortcutsWork) {
    start({{"/bar.html", page(std::string(items) + R"JS(
  const before = await shell.core.invoke('plugin:window|inner_size');
  const previous = await shell.core.invoke('plugin:menu|set_as_window_menu', { rid });
  report({ before, previous, after: await shell.core.invoke('plugin:window|inner_size') });
)JS")}});
    GtkWidget* window = open("/bar.html");
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(pump_until([&] { return !reports_.empty(); }));
    const json& r = reports_[0];
    ASSERT_FALSE(r.contains("error")) << r;
    // The command answers with the menu that was there before, and a new window had none.
    EXPECT_EQ(r["previous"], nullptr);
    const auto& native = gtk::GtkBackend::of(*window_->record());
    ASSERT_NE(native.menu_bar, nullptr);
    ASSERT_TRUE(pump_until([&] { return gtk_widget_get_mapped(native.menu_bar) != 0; }));
    EXPECT_NE(item_labelled(native.menu_bar, "More"), nullptr);
    // Pushed down: the content area is the window less the bar, and starts below it.
    GtkAllocation bar;
    GtkAllocation overlay;
    // GTK lays widgets out some time after they are added, and reports a height of 1 until then,
    // hence the test for more than 1. Once done, the overlay starts exactly where the bar ends: a
    // bar 25 high puts it at y = 25.
    ASSERT_TRUE(pump_until([&] {
        gtk_widget_get_allocation(native.menu_bar, &bar);
        gtk_widget_get_allocation(native.overlay, &overlay);
        return bar.height > 1 && overlay.y == bar.height;
    }));
    EXPECT_EQ(r["before"]["height"], 300);
    // The window keeps its 300 and the bar takes its share from the content, so a bar 25 high
    // leaves 275.
    EXPECT_EQ(r["after"]["height"].get<int>(), 300 - bar.height);

    // The key goes to the focused window, which open made this one. "CmdOrCtrl+Shift+B" in the
    // page's menu is Control+Shift+B here.
    ASSERT_TRUE(run("xdotool key ctrl+shift+b"));
    ASSERT_TRUE(pump_until([&] { return !got_.empty(); })) << "the shortcut reached no page";
    EXPECT_EQ(got_, (std::vector<json>{"beta"}));
}

// No popup command is called here: the menu is only set as the application menu, and the key press
// alone has to bring it up attached to the window.
TEST_F(GtkPageFixture, F10OpensTheMenuThePageMadeTheApplicationMenu) {
    start({{"/app.html", page(std::string(items) + R"JS(
  report(await shell.core.invoke('plugin:menu|set_as_app_menu', { rid }));
)JS")}});
    GtkWidget* window = open("/app.html");
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(pump_until([&] { return !reports_.empty(); }));
    // Null again means that there was no application menu to replace.
    EXPECT_EQ(reports_[0], nullptr);
    // Lets the loop handle what focusing the window and setting the menu left behind before the
    // key is sent.
    pump_for(100ms);
    ASSERT_TRUE(run("xdotool key F10"));
    ASSERT_TRUE(pump_until([&] { return popped_up(window) != nullptr; })) << "no menu is mapped after F10";
    GtkWidget* alpha = item_labelled(GTK_WIDGET(popped_up(window)), "Alpha");
    ASSERT_NE(alpha, nullptr);
    EXPECT_NE(item_labelled(GTK_WIDGET(popped_up(window)), "More"), nullptr);
    pump_for(200ms);
    ASSERT_TRUE(click(alpha));
    ASSERT_TRUE(pump_until([&] { return !got_.empty(); }));
    EXPECT_EQ(got_, (std::vector<json>{"alpha"}));
}

}  // namespace
}  // namespace shell::testing
