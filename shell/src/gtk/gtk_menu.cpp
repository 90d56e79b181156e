// The application menu as a GMenuModel: exported for desktops with a global menu and popped up on F10.
#include "gtk_backend.hpp"

namespace shell::gtk {

namespace {

// Ties a standard item to the string its menu entry carries as action target and to its label; the
// underscore in a label marks the mnemonic letter.
struct StandardEntry {
    StandardItem item;
    const char* id;
    const char* label;
};

// Read both ways: entry_for goes from item to id when a menu is built, on_standard_item from id
// back to item on a click. Ids must stay unique, since the click handler performs every row that
// matches.
constexpr StandardEntry standard_entries[] = {
    {StandardItem::About, "about", "_About"},
    {StandardItem::Quit, "quit", "_Quit"},
    {StandardItem::CloseWindow, "close-window", "_Close Window"},
    {StandardItem::Undo, "undo", "_Undo"},
    {StandardItem::Redo, "redo", "_Redo"},
    {StandardItem::Cut, "cut", "Cu_t"},
    {StandardItem::Copy, "copy", "_Copy"},
    {StandardItem::Paste, "paste", "_Paste"},
    {StandardItem::SelectAll, "select-all", "Select _All"},
    {StandardItem::Fullscreen, "fullscreen", "_Fullscreen"},
    {StandardItem::Minimize, "minimize", "Mi_nimize"},
};

// The result points into the static table and is not to be freed. An item without a row gives
// null, and build_submenu then leaves it out of the menu.
const StandardEntry* entry_for(StandardItem item) {
    for (const auto& entry : standard_entries) {
        if (entry.item == item) return &entry;
    }
    return nullptr;
}

// The target string is the id of the clicked item, so one action serves all text items. The "s" in
// its action entry ensures the parameter is a string.
void on_text_item(GSimpleAction*, GVariant* parameter, gpointer data) {
    static_cast<GtkBackend*>(data)->core().deliver_menu_event(g_variant_get_string(parameter, nullptr));
}

void on_standard_item(GSimpleAction*, GVariant* parameter, gpointer data) {
    const std::string id = g_variant_get_string(parameter, nullptr);
    for (const auto& entry : standard_entries) {
        if (id == entry.id) static_cast<GtkBackend*>(data)->core().perform_standard_item(entry.item);
    }
}

// Separators become section boundaries, as menu models express them.
GMenu* build_submenu(const Submenu& submenu) {
    GMenu* menu = g_menu_new();
    GMenu* section = g_menu_new();
    // Closes the current section and starts a new one. Empty sections are dropped, so leading,
    // trailing or doubled separators leave no trace: A, separator, separator, B gives two
    // sections. The menu holds its own reference to an appended section, hence the unref.
    auto flush = [&] {
        if (g_menu_model_get_n_items(G_MENU_MODEL(section)) > 0) g_menu_append_section(menu, nullptr, G_MENU_MODEL(section));
        g_object_unref(section);
        section = g_menu_new();
    };
    for (const MenuItem& item : submenu.items) {
        if (item.kind == MenuItem::Kind::Separator) {
            flush();
            continue;
        }
        GMenuItem* entry = nullptr;
        if (item.kind == MenuItem::Kind::Text) {
            entry = g_menu_item_new(item.text.c_str(), nullptr);
            // A greyed item points at an action that set_menu_impl keeps disabled.
            const char* action = item.enabled && submenu.enabled ? "shell-menu.text" : "shell-menu.disabled";
            g_menu_item_set_action_and_target_value(entry, action, g_variant_new_string(item.id.c_str()));
        } else if (const StandardEntry* standard = entry_for(item.standard)) {
            entry = g_menu_item_new(standard->label, nullptr);
            g_menu_item_set_action_and_target_value(entry, "shell-menu.standard", g_variant_new_string(standard->id));
        }
        if (entry != nullptr) {
            g_menu_append_item(section, entry);
            g_object_unref(entry);
        }
    }
    // The last section has no separator after it, so it is flushed here; the empty one that flush
    // leaves behind is released next.
    flush();
    g_object_unref(section);
    return menu;
}

}  // namespace

void GtkBackend::set_menu_impl(const Menu& menu) {
    GSimpleActionGroup* actions = g_simple_action_group_new();
    const GActionEntry entries[] = {
        {"text", on_text_item, "s", nullptr, nullptr, {0, 0, 0}},
        {"standard", on_standard_item, "s", nullptr, nullptr, {0, 0, 0}},
        {"disabled", nullptr, "s", nullptr, nullptr, {0, 0, 0}},
    };
    // The handlers get this backend as their data, so it has to outlive the action group.
    g_action_map_add_action_entries(G_ACTION_MAP(actions), entries, G_N_ELEMENTS(entries), this);
    g_simple_action_set_enabled(
        G_SIMPLE_ACTION(g_action_map_lookup_action(G_ACTION_MAP(actions), "disabled")), FALSE);
    menu_actions_ = G_ACTION_GROUP(actions);

    menu_model_storage_ = g_menu_new();
    for (const Submenu& submenu : menu.submenus) {
        GMenu* built = build_submenu(submenu);
        g_menu_append_submenu(menu_model_storage_, submenu.title.c_str(), G_MENU_MODEL(built));
        g_object_unref(built);
    }
    menu_model_ = G_MENU_MODEL(menu_model_storage_);
    // Menu items name their actions with the "shell-menu" prefix, so each living window needs the
    // group under that name.
    for (const auto& window : core_->all_windows()) {
        if (window->alive.load()) gtk_widget_insert_action_group(of(*window).window, "shell-menu", menu_actions_);
    }
}

// Needs the model from set_menu_impl. Attaching the popup to the window is what lets its items
// find the window's "shell-menu" actions.
void GtkBackend::popup_menu(GtkWidget* window, const GdkEvent* trigger) {
    GtkWidget* popup = gtk_menu_new_from_model(menu_model_);
    gtk_menu_attach_to_widget(GTK_MENU(popup), window, nullptr);
    destroy_when_closed(popup);
    gtk_menu_popup_at_pointer(GTK_MENU(popup), trigger);
}

}  // namespace shell::gtk
