// Page menus as GTK widgets: built anew from the tree each time it is shown or changes. A window's menu
// bar sits above its overlay, pushing the web views down (the content area starts below the bar); the
// application menu pops up on F10 at the pointer.
#include "../core/page_menu/menu_roles.hpp"
#include "../pixbuf/pixbuf_decoder.hpp"
#include "gtk_backend.hpp"

namespace shell::gtk {

using detail::MenuKind;
using detail::MenuNode;
using detail::WindowRecord;

namespace {

// Data of one item's activate handler, owned by the signal connection and deleted with it. The
// weak pointers keep an open menu from holding its node or window alive; the backend is a plain
// pointer and must outlive the widget.
struct ItemLink {
    GtkBackend* backend;
    std::weak_ptr<MenuNode> node;
    std::weak_ptr<WindowRecord> window;  // where the menu is shown; empty for the application menu
};

// Activations run from the shell's queue, after GTK is done with the menu (which may go with its window).
void on_item_activate(GtkMenuItem*, gpointer data) {
    const auto& link = *static_cast<ItemLink*>(data);
    auto node = link.node.lock();
    // The node may have been dropped while its widget was still shown; the click then does
    // nothing.
    if (!node) return;
    detail::AppCore& core = link.backend->core();
    std::weak_ptr<WindowRecord> window = link.window;
    // The task holds the node strongly, so it survives until it runs, but the window only weakly:
    // if that closes first, the activation gets a null window.
    core.post([&core, node, window] { detail::activate_menu_node(core, *node, window.lock()); });
}

// Makes a size by size pixbuf the caller must unref; an image that is not square is stretched.
// g_bytes_new copies the pixels, so the result does not depend on the image. Rows are packed RGBA:
// a width of 32 gives a stride of 128 bytes.
GdkPixbuf* pixbuf_of(const detail::Image& image, int size) {
    GBytes* bytes = g_bytes_new(image.rgba().data(), image.rgba().size());
    GdkPixbuf* full = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(image.width()),
                                                static_cast<int>(image.height()), static_cast<int>(image.width()) * 4);
    g_bytes_unref(bytes);
    GdkPixbuf* scaled = gdk_pixbuf_scale_simple(full, size, size, GDK_INTERP_BILINEAR);
    g_object_unref(full);
    return scaled;
}

// A predefined item without a text of its own shows the built-in one; for other kinds an empty
// text stays empty.
std::string shown_text(const MenuNode& node) {
    if (node.kind() == MenuKind::Predefined && node.text().empty()) {
        return std::string(detail::predefined_item_text(node.predefined()));
    }
    return node.text();
}

// Declared ahead because item_widget and fill_shell call each other, one level of submenu at a
// time.
void fill_shell(GtkBackend& backend, GtkMenuShell* shell, const MenuNode& container,
                const std::weak_ptr<WindowRecord>& window);

// Builds the widget for one node and, through fill_shell, everything below it. The order matters:
// check state before the signal is connected, accelerator before the label moves into a box.
GtkWidget* item_widget(GtkBackend& backend, const std::shared_ptr<MenuNode>& node,
                       const std::weak_ptr<WindowRecord>& window) {
    if (node->kind() == MenuKind::Predefined && node->predefined() == detail::PredefinedItem::Separator) {
        return gtk_separator_menu_item_new();
    }
    const std::string text = shown_text(*node);
    GtkWidget* item = nullptr;
    if (node->kind() == MenuKind::Check) {
        item = gtk_check_menu_item_new_with_label(text.c_str());
        // Changing the active state makes GTK emit activate. The handler is connected only further
        // down, so building a checked item does not run it.
        gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), node->checked() ? TRUE : FALSE);
    } else {
        item = gtk_menu_item_new_with_label(text.c_str());
    }
    if (node->accelerator()) {
        guint key = 0;
        GdkModifierType modifiers{};
        gtk_accelerator_parse(detail::gtk_accelerator_text(*node->accelerator()).c_str(), &key, &modifiers);
        // At this point the item's direct child is still its label; once an icon is added the
        // child is a box and this lookup would find no accel label.
        GtkWidget* child = gtk_bin_get_child(GTK_BIN(item));
        if (child != nullptr && GTK_IS_ACCEL_LABEL(child)) gtk_accel_label_set_accel(GTK_ACCEL_LABEL(child), key, modifiers);
    }
    if (node->kind() == MenuKind::Icon && node->icon()) {
        // The label moves into a box beside the icon.
        GtkWidget* label = gtk_bin_get_child(GTK_BIN(item));
        // Removing the label drops the item's reference, which may be the last; this one keeps it
        // alive until the box has taken it.
        g_object_ref(label);
        gtk_container_remove(GTK_CONTAINER(item), label);
        GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
        GdkPixbuf* pixbuf = pixbuf_of(*node->icon(), 16);
        gtk_box_pack_start(GTK_BOX(box), gtk_image_new_from_pixbuf(pixbuf), FALSE, FALSE, 0);
        g_object_unref(pixbuf);
        gtk_box_pack_start(GTK_BOX(box), label, TRUE, TRUE, 0);
        g_object_unref(label);
        gtk_container_add(GTK_CONTAINER(item), box);
    }
    gtk_widget_set_sensitive(item, node->enabled() ? TRUE : FALSE);
    // Only leaves get the activate handler; a container just opens its submenu.
    if (node->is_container()) {
        GtkWidget* submenu = gtk_menu_new();
        fill_shell(backend, GTK_MENU_SHELL(submenu), *node, window);
        gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), submenu);
    } else {
        auto* link = new ItemLink{&backend, node, window};
        g_signal_connect_data(item, "activate", G_CALLBACK(on_item_activate), link,
                              [](gpointer data, GClosure*) { delete static_cast<ItemLink*>(data); },
                              GConnectFlags(0));
    }
    return item;
}

void fill_shell(GtkBackend& backend, GtkMenuShell* shell, const MenuNode& container,
                const std::weak_ptr<WindowRecord>& window) {
    for (const auto& node : container.items()) gtk_menu_shell_append(shell, item_widget(backend, node, window));
}

// A page's call carries no input event; GTK grabs the pointer for a popup with the device of its trigger,
// so a call's popup gets a stand-in press of the seat's pointer.
GdkEvent* popup_trigger(GtkWidget* window) {
    if (GdkEvent* current = gtk_get_current_event()) return current;
    GdkWindow* gdk_window = gtk_widget_get_window(window);
    if (gdk_window == nullptr) return nullptr;
    GdkEvent* event = gdk_event_new(GDK_BUTTON_PRESS);
    // gdk_event_free drops a reference to the event's window, so the event needs one of its own.
    event->button.window = GDK_WINDOW(g_object_ref(gdk_window));
    event->button.send_event = TRUE;
    event->button.time = GDK_CURRENT_TIME;
    event->button.button = GDK_BUTTON_PRIMARY;
    gdk_event_set_device(event, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_window_get_display(gdk_window))));
    return event;
}

// Asks for the preferred height, not the allocated one, so the answer is usable right after a bar
// is built and before GTK has laid it out. No bar counts as 0.
int bar_height(const GtkNativeWindow& native) {
    if (native.menu_bar == nullptr) return 0;
    int minimum = 0;
    int natural = 0;
    gtk_widget_get_preferred_height(native.menu_bar, &minimum, &natural);
    return natural;
}

}  // namespace

// The popup goes away once it is closed, or with its attach widget; the idle holds it until then.
void destroy_when_closed(GtkWidget* menu) {
    g_signal_connect(menu, "deactivate", G_CALLBACK(+[](GtkMenuShell* shell, gpointer) {
                         // GTK deactivates the menu before it activates the chosen item.
                         // Destroying the menu here would take the item away before its handler
                         // runs, so this waits for the idle.
                         g_idle_add_full(
                             G_PRIORITY_DEFAULT_IDLE,
                             [](gpointer widget) -> gboolean {
                                 gtk_widget_destroy(GTK_WIDGET(widget));
                                 return G_SOURCE_REMOVE;
                             },
                             g_object_ref(shell), g_object_unref);
                     }),
                     nullptr);
}

int GtkBackend::menu_bar_height(const GtkNativeWindow& native) { return bar_height(native); }

// Showing all on a GtkMenu shows its items but not the menu itself. The caller attaches the result
// to a window, arranges its end with destroy_when_closed and pops it up.
GtkWidget* GtkBackend::build_page_menu(const MenuNode& menu, const std::shared_ptr<WindowRecord>& window) {
    GtkWidget* widget = gtk_menu_new();
    fill_shell(*this, GTK_MENU_SHELL(widget), menu, window);
    gtk_widget_show_all(widget);
    return widget;
}

sirm::Result<void, Error> GtkBackend::popup_page_menu_impl(WindowRecord& window, const std::shared_ptr<MenuNode>& menu,
                                                           std::optional<LogicalPosition> at) {
    GtkNativeWindow& native = of(window);
    GtkWidget* popup = build_page_menu(*menu, window.shared_from_this());
    gtk_menu_attach_to_widget(GTK_MENU(popup), native.window, nullptr);
    destroy_when_closed(popup);
    GdkEvent* trigger = popup_trigger(native.window);
    if (at) {
        // The position counts from the content area, which starts below the menu bar, while the
        // popup is placed in window coordinates: (10, 20) under a bar 28 high becomes (10, 48).
        // Fractions are cut off.
        const GdkRectangle rect{static_cast<int>(at->x), static_cast<int>(at->y) + bar_height(native), 1, 1};
        gtk_menu_popup_at_rect(GTK_MENU(popup), gtk_widget_get_window(native.window), &rect, GDK_GRAVITY_NORTH_WEST,
                               GDK_GRAVITY_NORTH_WEST, trigger);
    } else {
        gtk_menu_popup_at_pointer(GTK_MENU(popup), trigger);
    }
    if (trigger != nullptr) gdk_event_free(trigger);
    return {};
}

// Replaces the whole bar; a null menu just removes it. The pointer is cleared along with the old
// widget because bar_height would otherwise measure a destroyed one.
void GtkBackend::set_window_menu_impl(WindowRecord& window, const std::shared_ptr<MenuNode>& menu) {
    GtkNativeWindow& native = of(window);
    if (native.window == nullptr) return;
    if (native.menu_bar != nullptr) {
        gtk_widget_destroy(native.menu_bar);
        native.menu_bar = nullptr;
    }
    if (menu) {
        native.menu_bar = gtk_menu_bar_new();
        fill_shell(*this, GTK_MENU_SHELL(native.menu_bar), *menu, window.shared_from_this());
        gtk_box_pack_start(GTK_BOX(native.box), native.menu_bar, FALSE, FALSE, 0);
        // Packing puts the bar after the box's present children; position 0 moves it to the top.
        gtk_box_reorder_child(GTK_BOX(native.box), native.menu_bar, 0);
        gtk_widget_show_all(native.menu_bar);
    }
    // The content area changed height with the window's size unchanged.
    const PhysicalSize content = inner_size_impl(window);
    // Swapping a bar for one of equal height leaves the content size as it was, and no event is
    // sent. The new size is stored before delivery, so a handler that leads back here compares
    // against the current value.
    if (native.last_size != content) {
        native.last_size = content;
        core().deliver_window_event(window, window_events::Resized{content});
    }
}

// Held weakly: the menu must be kept alive elsewhere, and once it is gone popup_app_menu shows
// nothing.
void GtkBackend::set_app_menu_impl(const std::shared_ptr<MenuNode>& menu) { page_app_menu_ = menu; }

// False means there is no page menu and nothing was shown. The trigger stays the caller's and is
// not freed here.
bool GtkBackend::popup_app_menu(WindowRecord& window, const GdkEvent* trigger) {
    auto menu = page_app_menu_.lock();
    if (!menu) return false;
    GtkWidget* popup = build_page_menu(*menu, window.shared_from_this());
    gtk_menu_attach_to_widget(GTK_MENU(popup), of(window).window, nullptr);
    destroy_when_closed(popup);
    gtk_menu_popup_at_pointer(GTK_MENU(popup), trigger);
    return true;
}

// True means an enabled item matched and its activation was queued; false leaves the key press
// unused.
bool GtkBackend::activate_accelerator(WindowRecord& window, const GdkEventKey& event) {
    // The default mask drops lock states, so Caps Lock or Num Lock does not spoil a match. With
    // Shift held the key value is the capital, so it is lowered: Ctrl+Shift+S is looked up as "s"
    // with control and shift set.
    const guint modifiers = event.state & gtk_accelerator_get_default_mod_mask();
    const gchar* name = gdk_keyval_name(gdk_keyval_to_lower(event.keyval));
    if (name == nullptr) return false;
    detail::Accelerator pressed{(modifiers & GDK_CONTROL_MASK) != 0, (modifiers & GDK_SHIFT_MASK) != 0,
                                (modifiers & GDK_MOD1_MASK) != 0, (modifiers & GDK_SUPER_MASK) != 0, name};
    auto item = core().menu_roles().accelerated(window, pressed);
    if (!item || !item->enabled()) return false;
    detail::AppCore& shell_core = core();
    std::weak_ptr<WindowRecord> weak = window.shared_from_this();
    shell_core.post([&shell_core, item, weak] { detail::activate_menu_node(shell_core, *item, weak.lock()); });
    return true;
}

// The decoder's Result is passed on as it is, so a failed decode reaches the caller as its Error.
sirm::Result<std::shared_ptr<const detail::Image>, Error> GtkBackend::decode_image_impl(
    std::span<const std::uint8_t> bytes) {
    return detail::decode_image_file_bytes(bytes);
}

}  // namespace shell::gtk
