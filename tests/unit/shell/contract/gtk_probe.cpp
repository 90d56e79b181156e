/*
 * Drives real GTK windows and WebKitGTK views for the contract cases, and reads back what GTK
 * holds about them. User actions are either synthesized GDK events handed to GTK's dispatcher or
 * direct calls on the native window, which is reached through the backend's record for it. Their
 * effects may arrive only while the GLib main context runs, so waiting goes through pump_until,
 * which the script and menu checks use as well. attach has to come before activate_menu_item, the
 * one method that needs the stored backend pointer.
 */
#include <chrono>
#include <cstdlib>
#include <thread>

#include "gtk/gtk_backend.hpp"
#include "probe.hpp"

namespace contract {

namespace {

using shell::gtk::GtkBackend;

class GtkProbe : public Probe {
public:
    void attach(const shell::AppHandle& app) override {
        app_.emplace(app);
        // The cast gives null when the running backend is not the GTK one.
        backend_ = dynamic_cast<GtkBackend*>(&app.core()->backend());
    }

    bool pump_until(const std::function<bool()>& done,
                    std::chrono::milliseconds timeout = std::chrono::milliseconds(15000)) override {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        // The condition is tested before the deadline, so one that already holds succeeds even
        // with a zero timeout.
        while (!done()) {
            if (std::chrono::steady_clock::now() >= deadline) return false;
            // FALSE makes the iteration non-blocking, so a quiet main context cannot hold the loop
            // past its deadline. The 2 ms sleep happens only when nothing was dispatched, which
            // keeps the wait from spinning while pending events are still handled back to back.
            if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

    double scale() const override {
        const char* text = std::getenv("GDK_SCALE");
        // atoi keeps whole numbers only: "2" gives 2, "1.5" gives 1, and text such as "abc" gives
        // 0, which the next line turns into 1.
        const int value = text != nullptr ? std::atoi(text) : 1;
        return value > 0 ? value : 1;
    }

    void press_close_button(const shell::Window& window) override {
        // The event the desktop's close button sends, through GTK's own dispatch.
        GdkEvent* event = gdk_event_new(GDK_DELETE);
        // gdk_event_free drops the reference an event holds on its window, so the event must get
        // one of its own. Without g_object_ref the widget's GDK window would lose a reference it
        // still needs.
        event->any.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(native(window))));
        event->any.send_event = TRUE;
        gtk_main_do_event(event);
        gdk_event_free(event);
    }

    void user_resize(const shell::Window& window, shell::LogicalSize size) override {
        // GTK 3 takes window sizes in logical pixels, so no scale is applied here. The cast drops
        // fractions: 300.7 becomes 300.
        gtk_window_resize(GTK_WINDOW(native(window)), static_cast<int>(size.width), static_cast<int>(size.height));
    }

    void user_move(const shell::Window& window, shell::LogicalPosition position) override {
        gtk_window_move(GTK_WINDOW(native(window)), static_cast<int>(position.x), static_cast<int>(position.y));
    }

    shell::LogicalRect drawn_bounds(const shell::Webview& webview) override {
        // Overlay children live in GDK windows of their own: ask where the view lies in the overlay.
        GtkWidget* widget = GTK_WIDGET(view(webview));
        GtkAllocation allocation;
        // Only the width and height of the allocation are used. The position comes from
        // translating the view's own origin (0, 0) into its parent's coordinates, and stays (0, 0)
        // when the view has no parent.
        gtk_widget_get_allocation(widget, &allocation);
        int x = 0;
        int y = 0;
        GtkWidget* overlay = gtk_widget_get_parent(widget);
        if (overlay != nullptr) gtk_widget_translate_coordinates(widget, overlay, 0, 0, &x, &y);
        return {{static_cast<double>(x), static_cast<double>(y)},
                {static_cast<double>(allocation.width), static_cast<double>(allocation.height)}};
    }

    std::vector<std::string> stacking(const shell::Window& window) override {
        std::vector<std::string> labels;
        // The order of the result is the order in which the overlay container reports its
        // children. Children without a web view record are skipped, so other widgets in the
        // overlay do not show up in the list.
        GtkWidget* overlay = GtkBackend::of(*window.record()).overlay;
        GList* children = gtk_container_get_children(GTK_CONTAINER(overlay));
        for (GList* it = children; it != nullptr; it = it->next) {
            if (auto* record = shell::gtk::webview_record_of(GTK_WIDGET(it->data))) labels.push_back(record->label);
        }
        // The list cells belong to the caller, but the widgets in them still belong to the
        // container, so only the list is freed.
        g_list_free(children);
        return labels;
    }

    bool drawn_visible(const shell::Webview& webview) override {
        // Mapped is stricter than the widget's visible flag: a view that was shown inside a hidden
        // parent is not mapped.
        return gtk_widget_get_mapped(GTK_WIDGET(view(webview))) != 0;
    }

    int documents_loaded(const shell::Webview& webview) override { return GtkBackend::of(*webview.record()).commits; }

    std::optional<std::string> run_script(const shell::Webview& webview, const std::string& body) override {
        WebKitWebView* web_view = view(webview);
        // The script should run in the page being loaded rather than the one it replaces, so
        // loading is waited for first.
        pump_until([&] { return !webkit_web_view_is_loading(web_view); });
        struct Outcome {
            bool done = false;
            std::string json;
        } outcome;
        // The body is the inside of a function, so it needs a return statement to yield a value.
        // The length -1 means null-terminated text. The callback is a plain C function pointer and
        // can capture nothing, which is why the outcome travels through the user data pointer.
        webkit_web_view_call_async_javascript_function(
            web_view, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                auto* out = static_cast<Outcome*>(data);
                GError* error = nullptr;
                JSCValue* value =
                    webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
                // A null value means that the script threw or could not run. The answer then
                // starts with "error: ", so a failed script still gives the case some text to
                // compare or print.
                if (value == nullptr) {
                    out->json = std::string("error: ") + (error != nullptr ? error->message : "?");
                    if (error != nullptr) g_error_free(error);
                } else {
                    char* json = jsc_value_to_json(value, 0);
                    // jsc_value_to_json gives null for a value JSON cannot express, such as the
                    // undefined of a body without a return.
                    out->json = json != nullptr ? json : "undefined";
                    g_free(json);
                    g_object_unref(value);
                }
                // Set last, because it ends the pump below, after which the JSON is read.
                out->done = true;
            },
            &outcome);
        pump_until([&] { return outcome.done; });
        return outcome.json;
    }

    void activate_menu_item(const std::string& id) override {
        // The variant is created with a floating reference that the activation takes over, so it
        // is not released here. All text items share the action "text" and are told apart by the
        // id passed as its parameter.
        g_action_group_activate_action(backend_->menu_actions(), "text", g_variant_new_string(id.c_str()));
    }

    bool menu_pops_up_on_f10(const shell::Window& window) override {
        GtkWidget* widget = native(window);
        auto shown = [&] {
            bool visible = false;
            for (GList* it = gtk_menu_get_for_attach_widget(widget); it != nullptr; it = it->next) {
                if (gtk_widget_get_visible(GTK_WIDGET(it->data))) visible = true;
            }
            return visible;
        };
        // A popup needs the X server's pointer grab, which another test program popping up its own menu at
        // that moment holds; GTK then drops the popup, so the key is pressed again until the menu shows.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!shown() && std::chrono::steady_clock::now() < deadline) {
            GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
            event->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(widget)));
            event->key.send_event = TRUE;
            event->key.keyval = GDK_KEY_F10;
            event->key.time = GDK_CURRENT_TIME;
            GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(widget));
            // A newly made event carries no input device, so the default seat's keyboard is set on
            // it as the source of the key press.
            gdk_event_set_device(event, gdk_seat_get_keyboard(seat));
            gtk_main_do_event(event);
            gdk_event_free(event);
            // Each press gets 300 ms to show the menu, so the 5 seconds allow about 17 presses.
            pump_until(shown, std::chrono::milliseconds(300));
        }
        // Read before the menus are popped down, since closing them would make the answer false.
        const bool popped_up = shown();
        // Close it again so later cases start clean.
        GList* menus = gtk_menu_get_for_attach_widget(widget);
        for (GList* it = menus; it != nullptr; it = it->next) gtk_menu_popdown(GTK_MENU(it->data));
        return popped_up;
    }

private:
    static GtkWidget* native(const shell::Window& window) { return GtkBackend::of(*window.record()).window; }
    static WebKitWebView* view(const shell::Webview& webview) { return GtkBackend::of(*webview.record()).view; }

    std::optional<shell::AppHandle> app_;
    GtkBackend* backend_ = nullptr;
};

}  // namespace

std::unique_ptr<Probe> make_probe() { return std::make_unique<GtkProbe>(); }

}  // namespace contract
