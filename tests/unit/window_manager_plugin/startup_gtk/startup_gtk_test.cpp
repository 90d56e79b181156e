// The start on a real display: the splash window with the splash page on the screen, and the program's
// menu popping up on F10 pressed through the X server.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/src/app_menu.hpp"
#include "config/context.hpp"
#include "gtk/gtk_backend.hpp"
#include "shell/app.hpp"
#include "window_manager_plugin/splash_screen.hpp"

// Last: the X headers define macros that clash with names above.
#include <gdk/gdkx.h>

namespace {

using namespace std::chrono_literals;
using shell::gtk::GtkBackend;

struct Rgb {
    int red = 0;
    int green = 0;
    int blue = 0;
};

bool close_to(Rgb seen, Rgb wanted, int tolerance) {
    return std::abs(seen.red - wanted.red) <= tolerance && std::abs(seen.green - wanted.green) <= tolerance &&
           std::abs(seen.blue - wanted.blue) <= tolerance;
}

// The screen's pixels in a rectangle, read back from the X server.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;

    [[nodiscard]] Rgb at(int x, int y) const {
        const auto i = static_cast<std::size_t>((y * width + x) * 3);
        return {rgb[i], rgb[i + 1], rgb[i + 2]};
    }
};

// A web view draws through GL, so the window's own contents cannot be read back: cut its rectangle from a
// grab of the whole screen.
std::optional<Picture> grab_screen(int x, int y, int width, int height) {
    const std::string command = "import -window root -crop " + std::to_string(width) + "x" +
                                std::to_string(height) + "+" + std::to_string(x) + "+" + std::to_string(y) +
                                " +repage -depth 8 ppm:- 2>/dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return std::nullopt;
    std::vector<unsigned char> bytes;
    unsigned char buffer[65536];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        bytes.insert(bytes.end(), buffer, buffer + n);
    ::pclose(pipe);
    // "P6 <width> <height> 255" and one white-space character, then the pixels.
    Picture picture;
    int max_value = 0;
    int header_length = 0;
    const std::string head(bytes.begin(),
                           bytes.begin() + static_cast<long>(std::min<std::size_t>(bytes.size(), 64)));
    if (std::sscanf(head.c_str(), "P6 %d %d %d%n", &picture.width, &picture.height, &max_value,
                    &header_length) != 3 ||
        max_value != 255) {
        return std::nullopt;
    }
    const auto pixels = static_cast<std::size_t>(picture.width * picture.height * 3);
    if (bytes.size() < static_cast<std::size_t>(header_length) + 1 + pixels) return std::nullopt;
    picture.rgb.assign(bytes.begin() + header_length + 1,
                       bytes.begin() + header_length + 1 + static_cast<long>(pixels));
    return picture;
}

bool run(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

class OnTheDisplay : public ::testing::Test {
  protected:
    void SetUp() override {
        auto context = sirm::config::build_context();
        ASSERT_TRUE(context.has_value());
        auto app = shell::AppBuilder{}.build(std::move(context).value());
        ASSERT_TRUE(app.has_value()) << app.error().text();
        app_.emplace(std::move(app).value());
    }

    // A bound, not a wait: a web process starting on a machine busy with a build can take half a minute.
    bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds timeout = 60s) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!done()) {
            if (std::chrono::steady_clock::now() >= deadline) return false;
            if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(2ms);
        }
        return true;
    }
    void pump_for(std::chrono::milliseconds time) {
        const auto until = std::chrono::steady_clock::now() + time;
        pump_until([&] { return std::chrono::steady_clock::now() >= until; }, time + 1s);
    }

    static GtkWidget* native(const shell::Window& window) { return GtkBackend::of(*window.record()).window; }
    static unsigned long xid(GtkWidget* widget) {
        return gdk_x11_window_get_xid(gtk_widget_get_window(widget));
    }

    std::optional<shell::App> app_;
};

TEST_F(OnTheDisplay, TheSplashWindowShowsTheSplashPage) {
    auto splash = window_manager_plugin::start_splash_screen(app_->handle(), 0ms);
    std::optional<shell::Window> window;
    ASSERT_TRUE(pump_until([&] {
        window = app_->handle().get_window("splashscreen");
        return window && gtk_widget_get_mapped(native(*window));
    }));
    auto webviews = window->webviews();
    ASSERT_EQ(webviews.size(), 1U);
    WebKitWebView* view = GtkBackend::of(*webviews.front().record()).view;
    ASSERT_TRUE(pump_until([&] { return !webkit_web_view_is_loading(view); }));

    // The page paints a moment after it has loaded; other tests' windows may lie over ours for a while.
    GtkWidget* widget = native(*window);
    const Rgb background{0x1A, 0x1A, 0x1A};
    const Rgb logo_blue{0x3A, 0x94, 0xFF};
    bool corners_dark = false;
    bool logo_seen = false;
    for (int attempt = 0; attempt < 40 && !(corners_dark && logo_seen); ++attempt) {
        gdk_window_raise(gtk_widget_get_window(widget));
        pump_for(250ms);
        int x = 0;
        int y = 0;
        gdk_window_get_origin(gtk_widget_get_window(widget), &x, &y);
        const int width = gtk_widget_get_allocated_width(widget);
        const int height = gtk_widget_get_allocated_height(widget);
        ASSERT_EQ(width, 400);
        ASSERT_EQ(height, 400);
        const auto picture = grab_screen(x, y, width, height);
        ASSERT_TRUE(picture.has_value()) << "import could not grab the screen";
        corners_dark = true;
        for (const auto& [cx, cy] :
             {std::pair{5, 5}, {width - 6, 5}, {5, height - 6}, {width - 6, height - 6}}) {
            corners_dark = corners_dark && close_to(picture->at(cx, cy), background, 4);
        }
        logo_seen = false;
        for (int py = height / 2 - 60; py < height / 2 + 60 && !logo_seen; py += 2) {
            for (int px = width / 2 - 60; px < width / 2 + 60 && !logo_seen; px += 2) {
                logo_seen = close_to(picture->at(px, py), logo_blue, 10);
            }
        }
    }
    EXPECT_TRUE(corners_dark) << "the window's background is not #1A1A1A";
    EXPECT_TRUE(logo_seen) << "no logo blue in the middle of the window";

    window_manager_plugin::release_splash_screen(*splash);
    EXPECT_TRUE(pump_until([&] { return !app_->handle().get_window("splashscreen"); }));
}

TEST_F(OnTheDisplay, TheMenuPopsUpOnF10) {
    ASSERT_TRUE(app_->handle().set_menu(qelt_sirm::build_app_menu("QELT Sirm")).has_value());
    auto made = app_->handle().create_window({.label = "main",
                                              .title = "menu test",
                                              .inner_size = {400, 300},
                                              .position = shell::LogicalPosition{40, 40},
                                              .decorations = false});
    ASSERT_TRUE(made.has_value()) << made.error().text();
    GtkWidget* widget = native(*made);
    // Mapped on the X server itself, not only in GTK's books: focusing an unviewable window is an X error.
    bool mapped = false;
    g_signal_connect(widget, "map-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer flag) -> gboolean {
                         *static_cast<bool*>(flag) = true;
                         return FALSE;
                     }),
                     &mapped);
    ASSERT_TRUE(pump_until([&] { return mapped; }));

    const std::string id = std::to_string(xid(widget));
    auto popped_up = [&]() -> GtkMenu* {
        GList* menus = gtk_menu_get_for_attach_widget(widget);
        for (GList* it = menus; it != nullptr; it = it->next) {
            if (gtk_widget_get_mapped(GTK_WIDGET(it->data))) return GTK_MENU(it->data);
        }
        return nullptr;
    };
    // A real key press through the X server, to the focused window under the pointer.
    ASSERT_TRUE(run("xdotool mousemove --window " + id + " 100 100"));
    ASSERT_TRUE(run("xdotool windowfocus " + id));
    pump_for(100ms);
    ASSERT_TRUE(run("xdotool key F10"));
    ASSERT_TRUE(pump_until([&] { return popped_up() != nullptr; }, 5s)) << "no menu is mapped after F10";

    std::vector<std::string> titles;
    GList* items = gtk_container_get_children(GTK_CONTAINER(popped_up()));
    for (GList* it = items; it != nullptr; it = it->next) {
        if (const char* label = gtk_menu_item_get_label(GTK_MENU_ITEM(it->data))) titles.emplace_back(label);
    }
    g_list_free(items);
    EXPECT_EQ(titles, (std::vector<std::string>{"QELT Sirm", "File", "Edit", "View", "Window", "Help"}));
    gtk_menu_popdown(popped_up());
}

}  // namespace
