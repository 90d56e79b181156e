// Web views hidden behind an opaque sibling leave the screen. A tab that cannot be seen still holds a
// rendered page in its web process; unmapped, WebKit takes the page as hidden and drops what it drew. The
// view's own visibility stays as the shell asked, so what the shell reports does not change.
#include <vector>

#include "gtk_backend.hpp"

namespace shell::gtk {

namespace {

struct Placed {
    GtkWidget* widget;
    LogicalRect rect;
};

bool contains(const LogicalRect& outer, const LogicalRect& inner) {
    return outer.position.x <= inner.position.x && outer.position.y <= inner.position.y &&
           outer.position.x + outer.size.width >= inner.position.x + inner.size.width &&
           outer.position.y + outer.size.height >= inner.position.y + inner.size.height;
}

bool is_empty(const LogicalRect& rect) { return rect.size.width <= 0 || rect.size.height <= 0; }

// A page draws over the view's background; only a view whose background is opaque hides what lies below.
bool is_opaque(GtkWidget* widget) {
    GdkRGBA background{};
    webkit_web_view_get_background_color(WEBKIT_WEB_VIEW(widget), &background);
    return background.alpha >= 1.0 && gtk_widget_get_opacity(widget) >= 1.0;
}

// Unmapping a widget takes the window's focus from it; a covered view keeps the focus it had.
void set_on_screen(GtkWidget* widget, bool on_screen) {
    if ((gtk_widget_get_child_visible(widget) != 0) == on_screen) return;
    GtkWidget* toplevel = gtk_widget_get_toplevel(widget);
    GtkWindow* window = GTK_IS_WINDOW(toplevel) ? GTK_WINDOW(toplevel) : nullptr;
    GtkWidget* focus = window != nullptr ? gtk_window_get_focus(window) : nullptr;
    gtk_widget_set_child_visible(widget, on_screen ? TRUE : FALSE);
    if (focus != nullptr && gtk_window_get_focus(window) != focus) gtk_window_set_focus(window, focus);
}

}  // namespace

// Children are placed at their records' rectangles and clipped by the overlay alike, so whether one covers
// another does not depend on the window's size. The overlay's main child fills it and is left alone.
void update_covered_views(GtkWidget* overlay) {
    if (overlay == nullptr) return;
    GtkWidget* main_child = gtk_bin_get_child(GTK_BIN(overlay));
    std::vector<Placed> placed;  // bottom to top
    GList* children = gtk_container_get_children(GTK_CONTAINER(overlay));
    for (GList* it = children; it != nullptr; it = it->next) {
        auto* widget = GTK_WIDGET(it->data);
        detail::WebviewRecord* record = webview_record_of(widget);
        if (widget == main_child || record == nullptr || !WEBKIT_IS_WEB_VIEW(widget)) continue;
        placed.push_back(Placed{widget, record->bounds});
    }
    g_list_free(children);
    for (std::size_t lower = 0; lower < placed.size(); ++lower) {
        // An empty view draws nothing: it stays on screen, as it was made.
        bool covered = false;
        for (std::size_t upper = lower + 1; upper < placed.size() && !covered && !is_empty(placed[lower].rect);
             ++upper) {
            GtkWidget* coverer = placed[upper].widget;
            covered = gtk_widget_get_visible(coverer) != 0 && is_opaque(coverer) &&
                      contains(placed[upper].rect, placed[lower].rect);
        }
        set_on_screen(placed[lower].widget, !covered);
    }
}

}  // namespace shell::gtk
