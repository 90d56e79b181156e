// The yardstick for the program's own window: one plain GTK window with WebKit views and nothing else.
//   bench_bare_window [--strip URL] [--echo] URL [URL...]
// --strip puts a 40-pixel view across the top (where the program shows its tab strip); every URL gets a view
// below it, all stacked in one overlay with only the first one shown, as the program shows one tab at a time.
// --echo answers script messages sent to the "bench" handler by pushing the value straight back to the page
// (window.__benchReply(value)), the same way the program answers its pages, so a page can time the bare
// round trip. The web views share one web context of their own and each has its own content manager.
// Ends on SIGTERM, SIGINT or when the window is closed.
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int strip_height = 40;
constexpr int window_width = 1280;
constexpr int window_height = 800;

struct Options {
    std::string strip_url;
    std::vector<std::string> urls;
    bool echo = false;
};

bool parse_options(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--echo") {
            options.echo = true;
        } else if (argument == "--strip" && i + 1 < argc) {
            options.strip_url = argv[++i];
        } else if (!argument.empty() && argument[0] != '-') {
            options.urls.push_back(argument);
        } else {
            return false;
        }
    }
    return !options.urls.empty();
}

// The page's value goes back as an argument of a fixed function body, never as script text.
void on_bench_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
    auto* view = static_cast<WebKitWebView*>(data);
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    gchar* json = jsc_value_to_json(value, 0);
    GVariantBuilder arguments;
    g_variant_builder_init(&arguments, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&arguments, "{sv}", "json", g_variant_new_string(json != nullptr ? json : "null"));
    g_free(json);
    webkit_web_view_call_async_javascript_function(
        view, "if (window.__benchReply) window.__benchReply(JSON.parse(json)); return null;", -1,
        g_variant_builder_end(&arguments), nullptr, nullptr, nullptr, nullptr, nullptr);
}

GtkWidget* new_view(WebKitWebContext* context, const std::string& url, bool echo) {
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    GtkWidget* widget = GTK_WIDGET(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content, nullptr));
    if (echo) {
        webkit_user_content_manager_register_script_message_handler(content, "bench");
        g_signal_connect(content, "script-message-received::bench", G_CALLBACK(on_bench_message), widget);
    }
    g_object_unref(content);  // the view holds it
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(widget), url.c_str());
    return widget;
}

gboolean on_exit_signal(gpointer) {
    gtk_main_quit();
    return G_SOURCE_CONTINUE;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parse_options(argc, argv, options)) {
        std::fprintf(stderr, "usage: %s [--strip URL] [--echo] URL [URL...]\n", argv[0]);
        return 2;
    }
    if (!gtk_init_check(nullptr, nullptr)) {
        std::fprintf(stderr, "%s: cannot open the display (is DISPLAY set?)\n", argv[0]);
        return 1;
    }
    g_unix_signal_add(SIGTERM, on_exit_signal, nullptr);
    g_unix_signal_add(SIGINT, on_exit_signal, nullptr);

    WebKitWebContext* context = webkit_web_context_new();
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), window_width, window_height);
    gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

    GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_container_add(GTK_CONTAINER(window), column);
    if (!options.strip_url.empty()) {
        GtkWidget* strip = new_view(context, options.strip_url, options.echo);
        gtk_widget_set_size_request(strip, -1, strip_height);
        gtk_box_pack_start(GTK_BOX(column), strip, FALSE, FALSE, 0);
    }
    GtkWidget* stack = gtk_overlay_new();
    gtk_box_pack_start(GTK_BOX(column), stack, TRUE, TRUE, 0);
    for (std::size_t i = 0; i < options.urls.size(); ++i) {
        GtkWidget* view = new_view(context, options.urls[i], options.echo);
        if (i == 0) {
            gtk_container_add(GTK_CONTAINER(stack), view);
        } else {
            gtk_overlay_add_overlay(GTK_OVERLAY(stack), view);
            gtk_widget_set_no_show_all(view, TRUE);  // loaded but not shown, like a background tab
        }
    }
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
