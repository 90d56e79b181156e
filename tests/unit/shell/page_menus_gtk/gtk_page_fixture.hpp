/*
 * Runs a real GTK application inside the test process and drives it from both ends. A test calls
 * start with its pages, then open for a window, and then waits with pump_until while page scripts
 * call shell commands. What the pages send back gathers in reports_ and got_, while xdotool
 * supplies pointer and key input through the X server. Everything shares the test's thread, so
 * pages, menus and input make progress only while the main context is being pumped.
 */
#pragma once
// A GTK application whose app:// pages may call every command of the shell's tables and report back to
// the test through "plugin:test|report" and "plugin:test|got".
#include <gtest/gtest.h>
// After gtest: X11's headers define None.
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <thread>

#include <nlohmann/json.hpp>

#include "core/commands/command_modules.hpp"
#include "gtk/gtk_backend.hpp"
#include "shell/app.hpp"
#include "shell/context.hpp"
#include "shell/js/page_scripts.hpp"

namespace shell::testing {

using namespace std::chrono_literals;

// Runs the default main context until the condition holds, and returns false if the deadline
// passes first. The condition is tested before the clock, so one that already holds succeeds even
// with a zero timeout. Iterations do not block, otherwise a quiet loop could sleep past the
// deadline; the 2 ms pause keeps an idle wait from spinning.
inline bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds timeout = 20s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(2ms);
    }
    return true;
}

// The condition never holds, so this always lasts the full duration while events are handled.
inline void pump_for(std::chrono::milliseconds duration) {
    pump_until([] { return false; }, duration);
}

// Blocks the thread until the command ends, so no GTK event is handled meanwhile. X events the
// command causes wait in the queue for the next pump. Only exit status 0 counts as success.
inline bool run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// State for one test: gtest builds a new fixture object for each TEST_F, so the reports of one
// test are not seen by the next. Call start before open, because open uses the application that
// start builds.
class GtkPageFixture : public ::testing::Test {
protected:
    // Serves `pages` (path → HTML) on app://localhost.
    void start(std::map<std::string, std::string> pages) {
        // Stored in the fixture because the asset callback below looks pages up later, each time
        // one is requested.
        pages_ = std::move(pages);
        auto context = std::make_shared<AppContext>();
        context->config.product.identifier = "com.example.page-menus.gtk";
        context->product_info.name = "Page menus";
        context->product_info.version = sirm::semver::parse("1.0.0").value();
        context->config.app.with_global_api = true;
        context->global_api_scripts = detail::global_api_scripts();
        // One entry for the local origin with the label pattern "*". It is reused for each command
        // below, so a call that fails in these tests is not failing for lack of permission.
        const AccessEntries everyone{AccessEntry{LocalOrigin{},
                                                 {LabelPattern{"*", {{GlobPart::Kind::AnyRun, {}, {}, false}}}},
                                                 {},
                                                 std::nullopt}};
        auto& table = context->authority.access_table;
        // The keys have the form "plugin:menu|popup", the same text the pages pass to invoke.
        // Taking them from the command tables means a newly added command is allowed here without
        // an edit.
        for (const detail::CommandModule* module : detail::shell_command_modules()) {
            for (const detail::CommandRow& row : module->rows) {
                table.allowed["plugin:" + std::string(module->name) + "|" + std::string(row.name)] = everyone;
            }
        }
        table.allowed["plugin:test|report"] = everyone;
        table.allowed["plugin:test|got"] = everyone;
        Plugin test;
        test.name = "test";
        // The page's way back to the test. Returning false says the command is not one of this
        // plugin's; the two known commands store their value first and are then answered.
        test.on_invoke = [this](Invoke& invoke) {
            if (invoke.command() == "report") {
                reports_.push_back(invoke.args().at("report"));
            } else if (invoke.command() == "got") {
                got_.push_back(invoke.args().at("value"));
            } else {
                return false;
            }
            // Without an answer the promise in the page would stay pending, and a script awaiting
            // report would stop there.
            invoke.responder().resolve_null();
            return true;
        };
        ContextView view = context_view_of(context);
        view.asset = [this](std::string_view path) -> std::optional<std::vector<std::uint8_t>> {
            const auto found = pages_.find(std::string(path));
            // The lookup is exact, leading slash included: a page stored as "/popup.html" has to
            // be opened as "/popup.html".
            if (found == pages_.end()) return std::nullopt;
            return std::vector<std::uint8_t>(found->second.begin(), found->second.end());
        };
        AppBuilder builder;
        builder.plugin(std::move(test));
        auto app = std::move(builder).build(std::move(view));
        ASSERT_TRUE(app) << app.error().text();
        app_.emplace(std::move(app).value());
    }

    // A mapped window showing `path`, pointer over it and focused.
    GtkWidget* open(const std::string& path) {
        WindowOptions options;
        options.label = "main";
        options.title = "page menus";
        options.inner_size = {400, 300};
        options.position = LogicalPosition{30, 30};
        options.decorations = false;
        options.content = WebviewOptions{.label = "page", .url = WebviewUrl::app(path)};
        auto made = app_->handle().create_window(std::move(options));
        // EXPECT and not ASSERT, since gtest's ASSERT macros return without a value and this
        // function returns a pointer. The null return below is what callers have to check.
        EXPECT_TRUE(made) << made.error().text();
        if (!made) return nullptr;
        window_ = *made;
        GtkWidget* widget = gtk::GtkBackend::of(*made->record()).window;
        bool mapped = false;
        g_signal_connect(widget, "map-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer flag) -> gboolean {
                             *static_cast<bool*>(flag) = true;
                             return FALSE;
                         }),
                         &mapped);
        // The window must be on screen before xdotool is pointed at it: the X id is read from its
        // GDK window, and X refuses focus to a window that is not viewable.
        EXPECT_TRUE(pump_until([&] { return mapped; }));
        const std::string id = std::to_string(gdk_x11_window_get_xid(gtk_widget_get_window(widget)));
        // The coordinates are relative to the window, and 200,200 lies inside its 400 by 300 area.
        EXPECT_TRUE(run("xdotool mousemove --window " + id + " 200 200"));
        EXPECT_TRUE(run("xdotool windowfocus " + id));
        return widget;
    }

    // The window may be absent if start or open failed. The short pump lets the events that follow
    // from destroying it run while the fixture still exists.
    void TearDown() override {
        if (window_) (void)window_->destroy();
        pump_for(50ms);
    }

    // The mapped popup menu attached to the window, if any.
    static GtkMenu* popped_up(GtkWidget* window) {
        GtkMenu* found = nullptr;
        // GTK owns this list, so it is not freed here, unlike the list of children in
        // item_labelled.
        GList* menus = gtk_menu_get_for_attach_widget(window);
        for (GList* it = menus; it != nullptr; it = it->next) {
            if (gtk_widget_get_mapped(GTK_WIDGET(it->data))) found = GTK_MENU(it->data);
        }
        return found;
    }

    // The item of a menu shell with this label.
    static GtkWidget* item_labelled(GtkWidget* shell, const std::string& label) {
        GtkWidget* found = nullptr;
        GList* items = gtk_container_get_children(GTK_CONTAINER(shell));
        for (GList* it = items; it != nullptr; it = it->next) {
            const char* text = GTK_IS_MENU_ITEM(it->data) ? gtk_menu_item_get_label(GTK_MENU_ITEM(it->data)) : nullptr;
            if (text != nullptr && label == text) found = GTK_WIDGET(it->data);
        }
        // The list belongs to the caller, the widgets in it do not, so only the list is freed and
        // the returned pointer stays good while the menu exists.
        g_list_free(items);
        return found;
    }

    // A real click through the X server in the middle of the widget.
    static bool click(GtkWidget* widget) {
        GtkWidget* top = gtk_widget_get_toplevel(widget);
        int x = 0;
        int y = 0;
        gdk_window_get_origin(gtk_widget_get_window(top), &x, &y);
        int inside_x = 0;
        int inside_y = 0;
        GtkAllocation allocation;
        gtk_widget_get_allocation(widget, &allocation);
        gtk_widget_translate_coordinates(widget, top, allocation.width / 2, allocation.height / 2, &inside_x, &inside_y);
        return run("xdotool mousemove " + std::to_string(x + inside_x) + " " + std::to_string(y + inside_y) +
                   " sleep 0.1 click 1");
    }

    std::map<std::string, std::string> pages_;
    std::optional<App> app_;
    std::optional<Window> window_;
    // What pages passed to report, in order of arrival.
    std::vector<nlohmann::json> reports_;
    // What arrived on the page's channel, sent back by the page itself. An entry here shows that
    // an event made the whole way from the shell into JavaScript.
    std::vector<nlohmann::json> got_;
};

// A page script with `shell`, `channel` (its messages go to "got") and `report(value)`.
inline std::string page(const std::string& body) {
    return R"HTML(<!DOCTYPE html><html><body><script>
(async () => {
  const shell = window.__SHELL__;
  const report = (value) => shell.core.invoke('plugin:test|report', { report: value });
  const channel = new shell.core.Channel();
  channel.onmessage = (value) => shell.core.invoke('plugin:test|got', { value });
  try {
)HTML" + body + R"HTML(
  } catch (error) { report({ error: String(error) }); }
})();
</script></body></html>)HTML";
}

}  // namespace shell::testing
