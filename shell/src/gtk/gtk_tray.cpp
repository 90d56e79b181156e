// Tray icons as StatusNotifierItems on the session bus, with their menus exported as com.canonical.dbusmenu.
// The item owns a name of its own and registers with the panel's StatusNotifierWatcher whenever one is on
// the bus; without a bus or a panel the icon simply is not shown. D-Bus calls arrive on the main loop.
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "../core/page_menu/menu_roles.hpp"
#include "gtk_backend.hpp"

namespace shell::gtk {

using detail::MenuKind;
using detail::MenuNode;
using detail::TrayState;

// Declared this early because Anchor points to it before the class is defined.
class StatusNotifier;

namespace {

constexpr const char* item_path = "/StatusNotifierItem";
// Panels learn this path from the item's Menu property.
constexpr const char* menu_path = "/MenuBar";
// Serves as bus name and as interface name when the item registers.
constexpr const char* watcher_name = "org.kde.StatusNotifierWatcher";

// GDBus checks incoming calls against this description before a handler sees them. The format
// strings in item_call and menu_call rely on these signatures, and the property functions must
// return these types, so a change here has to be made there too.
constexpr const char* interfaces_xml = R"XML(<node>
  <interface name="org.kde.StatusNotifierItem">
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionMovieName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
  </interface>
  <interface name="com.canonical.dbusmenu">
    <method name="GetLayout">
      <arg name="parentId" type="i" direction="in"/><arg name="recursionDepth" type="i" direction="in"/>
      <arg name="propertyNames" type="as" direction="in"/>
      <arg name="revision" type="u" direction="out"/><arg name="layout" type="(ia{sv}av)" direction="out"/>
    </method>
    <method name="GetGroupProperties">
      <arg name="ids" type="ai" direction="in"/><arg name="propertyNames" type="as" direction="in"/>
      <arg name="properties" type="a(ia{sv})" direction="out"/>
    </method>
    <method name="GetProperty">
      <arg name="id" type="i" direction="in"/><arg name="name" type="s" direction="in"/>
      <arg name="value" type="v" direction="out"/>
    </method>
    <method name="Event">
      <arg name="id" type="i" direction="in"/><arg name="eventId" type="s" direction="in"/>
      <arg name="data" type="v" direction="in"/><arg name="timestamp" type="u" direction="in"/>
    </method>
    <method name="EventGroup">
      <arg name="events" type="a(isvu)" direction="in"/><arg name="idErrors" type="ai" direction="out"/>
    </method>
    <method name="AboutToShow">
      <arg name="id" type="i" direction="in"/><arg name="needUpdate" type="b" direction="out"/>
    </method>
    <method name="AboutToShowGroup">
      <arg name="ids" type="ai" direction="in"/>
      <arg name="updatesNeeded" type="ai" direction="out"/><arg name="idErrors" type="ai" direction="out"/>
    </method>
    <signal name="ItemsPropertiesUpdated">
      <arg name="updatedProps" type="a(ia{sv})"/><arg name="removedProps" type="a(ias)"/>
    </signal>
    <signal name="LayoutUpdated"><arg name="revision" type="u"/><arg name="parent" type="i"/></signal>
    <signal name="ItemActivationRequested"><arg name="id" type="i"/><arg name="timestamp" type="u"/></signal>
    <property name="Version" type="u" access="read"/>
    <property name="TextDirection" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="IconThemePath" type="as" access="read"/>
  </interface>
</node>)XML";

// Parsed once and kept for the life of the process; the interface infos looked up for registration
// point into it.
GDBusNodeInfo* interfaces() {
    static GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(interfaces_xml, nullptr);
    return info;
}

// ARGB32 in network byte order, as the item's pixmaps travel.
GVariant* pixmaps(const std::shared_ptr<const detail::Image>& image) {
    GVariantBuilder list;
    g_variant_builder_init(&list, G_VARIANT_TYPE("a(iiay)"));
    // No image gives an empty array, which is also how the overlay, attention and tooltip pixmaps
    // are filled.
    if (image) {
        const auto rgba = image->rgba();
        std::vector<std::uint8_t> argb(rgba.size());
        // Alpha moves from last to first: RGBA 10, 20, 30, 255 becomes 255, 10, 20, 30. The bound
        // i + 3 leaves out an incomplete pixel at the end.
        for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
            argb[i] = rgba[i + 3];
            argb[i + 1] = rgba[i];
            argb[i + 2] = rgba[i + 1];
            argb[i + 3] = rgba[i + 2];
        }
        // The variant copies the bytes, so the vector may go at the end of the block.
        GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb.data(), argb.size(), 1);
        g_variant_builder_add(&list, "(ii@ay)", static_cast<gint32>(image->width()),
                              static_cast<gint32>(image->height()), bytes);
    }
    return g_variant_builder_end(&list);
}

// What callbacks of the bus reach: the presence while it lives.
struct Anchor {
    // Cleared by the destructor, so each callback has to test it before use.
    StatusNotifier* self = nullptr;
};

}  // namespace

// One tray icon on the bus. The constructor exports the item and menu objects and asks for a bus
// name; once that is held, it watches for the panel's watcher and registers with it each time it
// appears. Panel calls are answered from state_ and the numbering in nodes_, both replaced by
// update. Clicks go to the icon, menu choices to the core's queue.
class StatusNotifier : public detail::TrayPresence {
public:
    StatusNotifier(GtkBackend& backend, std::weak_ptr<detail::TrayIcon> icon, TrayState state, GDBusConnection* bus);
    ~StatusNotifier() override;
    void update(const TrayState& state) override;

    GVariant* item_property(const gchar* name) const;
    GVariant* menu_property(const gchar* name) const;
    void item_call(const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation);
    void menu_call(const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation);
    void watcher_appeared();

private:
    void number_items();
    GVariant* layout_of(gint32 id, const MenuNode* node, int depth) const;
    GVariant* properties_of(gint32 id) const;
    [[nodiscard]] std::shared_ptr<MenuNode> node_of(gint32 id) const;
    void emit(const char* interface, const char* path, const char* signal, GVariant* parameters);

    GtkBackend& backend_;
    // Weak, so clicks that arrive after the icon is gone are dropped.
    std::weak_ptr<detail::TrayIcon> icon_;
    // The last state handed in; property reads are answered from this copy, not from the icon.
    TrayState state_;
    // An owned reference, taken over from create_tray_impl and released in the destructor.
    GDBusConnection* bus_;
    std::string name_;
    std::shared_ptr<Anchor> anchor_;
    // For this and the three ids below, 0 means there is nothing to undo in the destructor.
    guint item_registration_ = 0;
    guint menu_registration_ = 0;
    guint own_id_ = 0;
    guint watch_id_ = 0;
    // Raised by each update and sent with every layout, so a panel can tell an old layout from a
    // new one.
    guint32 revision_ = 1;
    // dbusmenu ids: 0 is the root, n is nodes_[n - 1], numbered depth first on every change.
    std::vector<std::weak_ptr<MenuNode>> nodes_;
};

namespace {

// Callback data is a heap copy of the shared anchor: hold makes it, release_hold frees it when
// GDBus drops the callback. The anchor can therefore outlive the StatusNotifier, and self_of then
// gives null. Each registration needs a hold of its own, as each one frees its data separately.
StatusNotifier* self_of(gpointer data) { return static_cast<std::shared_ptr<Anchor>*>(data)->get()->self; }
gpointer hold(const std::shared_ptr<Anchor>& anchor) { return new std::shared_ptr<Anchor>(anchor); }
void release_hold(gpointer data) { delete static_cast<std::shared_ptr<Anchor>*>(data); }

void on_item_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant* parameters,
                  GDBusMethodInvocation* invocation, gpointer data) {
    if (StatusNotifier* self = self_of(data)) {
        self->item_call(method, parameters, invocation);
    } else {
        // A call already on its way when the item goes still gets an answer, so the panel does not
        // wait for a timeout.
        g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownObject", "gone");
    }
}

GVariant* on_item_property(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name, GError**,
                           gpointer data) {
    StatusNotifier* self = self_of(data);
    return self != nullptr ? self->item_property(name) : nullptr;
}

void on_menu_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant* parameters,
                  GDBusMethodInvocation* invocation, gpointer data) {
    if (StatusNotifier* self = self_of(data)) {
        self->menu_call(method, parameters, invocation);
    } else {
        g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownObject", "gone");
    }
}

GVariant* on_menu_property(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name, GError**,
                           gpointer data) {
    StatusNotifier* self = self_of(data);
    return self != nullptr ? self->menu_property(name) : nullptr;
}

// No setter is needed: the properties in the XML are all read-only.
const GDBusInterfaceVTable item_vtable{on_item_call, on_item_property, nullptr, {nullptr}};
const GDBusInterfaceVTable menu_vtable{on_menu_call, on_menu_property, nullptr, {nullptr}};

// The process id keeps processes apart and the counter keeps icons within one apart: the second
// icon of process 4242 is "org.kde.StatusNotifierItem-4242-2".
std::string next_bus_name() {
    static std::atomic<int> next{1};
    return "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-" + std::to_string(next.fetch_add(1));
}

}  // namespace

StatusNotifier::StatusNotifier(GtkBackend& backend, std::weak_ptr<detail::TrayIcon> icon, TrayState state,
                               GDBusConnection* bus)
    : backend_(backend),
      icon_(std::move(icon)),
      state_(std::move(state)),
      bus_(bus),
      name_(next_bus_name()),
      anchor_(std::make_shared<Anchor>(Anchor{this})) {
    // The numbering must exist before the menu object can be asked for a layout.
    number_items();
    // Both objects are exported before the name is requested, so a panel that hears of the name
    // finds them in place.
    item_registration_ = g_dbus_connection_register_object(
        bus_, item_path, g_dbus_node_info_lookup_interface(interfaces(), "org.kde.StatusNotifierItem"), &item_vtable,
        hold(anchor_), release_hold, nullptr);
    menu_registration_ = g_dbus_connection_register_object(
        bus_, menu_path, g_dbus_node_info_lookup_interface(interfaces(), "com.canonical.dbusmenu"), &menu_vtable,
        hold(anchor_), release_hold, nullptr);
    // Once the name is ours, follow the watcher: it may come and go with the panel.
    own_id_ = g_bus_own_name_on_connection(
        bus_, name_.c_str(), G_BUS_NAME_OWNER_FLAGS_NONE,
        [](GDBusConnection* connection, const gchar*, gpointer data) {
            StatusNotifier* self = self_of(data);
            // The name can be lost and gained again. The watch from the first time is still
            // running, and a second one would overwrite the id needed to end it.
            if (self == nullptr || self->watch_id_ != 0) return;
            // The callback also fires if the watcher is already on the bus, so a panel that
            // started earlier is found as well.
            self->watch_id_ = g_bus_watch_name_on_connection(
                connection, watcher_name, G_BUS_NAME_WATCHER_FLAGS_NONE,
                [](GDBusConnection*, const gchar*, const gchar*, gpointer d) {
                    if (StatusNotifier* s = self_of(d)) s->watcher_appeared();
                },
                nullptr, hold(self->anchor_), release_hold);
        },
        nullptr, hold(anchor_), release_hold);
}

StatusNotifier::~StatusNotifier() {
    // First of all, so that a callback still pending in GDBus finds null instead of a
    // half-destroyed object.
    anchor_->self = nullptr;
    if (watch_id_ != 0) g_bus_unwatch_name(watch_id_);
    if (own_id_ != 0) g_bus_unown_name(own_id_);
    if (item_registration_ != 0) g_dbus_connection_unregister_object(bus_, item_registration_);
    if (menu_registration_ != 0) g_dbus_connection_unregister_object(bus_, menu_registration_);
    g_object_unref(bus_);
}

// Runs at each appearance of the watcher, because a restarted panel knows nothing of earlier
// items. No reply is awaited: if registration fails, the icon is simply not shown.
void StatusNotifier::watcher_appeared() {
    g_dbus_connection_call(bus_, watcher_name, "/StatusNotifierWatcher", watcher_name, "RegisterStatusNotifierItem",
                           g_variant_new("(s)", name_.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr,
                           nullptr);
}

// A null destination broadcasts the signal. The floating parameters are consumed by the call, and
// null stands for a signal without arguments.
void StatusNotifier::emit(const char* interface, const char* path, const char* signal, GVariant* parameters) {
    g_dbus_connection_emit_signal(bus_, nullptr, path, interface, signal, parameters, nullptr);
}

// State, numbering and revision are all renewed before the first signal, since panels answer the
// signals by reading the properties and layout again. Nothing is compared with the old state, so
// each update sends the full set.
void StatusNotifier::update(const TrayState& state) {
    state_ = state;
    number_items();
    ++revision_;
    const char* item = "org.kde.StatusNotifierItem";
    emit(item, item_path, "NewTitle", nullptr);
    emit(item, item_path, "NewIcon", nullptr);
    emit(item, item_path, "NewToolTip", nullptr);
    emit(item, item_path, "NewStatus", g_variant_new("(s)", state_.visible ? "Active" : "Passive"));
    // Parent 0 is the root: the whole tree is to be fetched again.
    emit("com.canonical.dbusmenu", menu_path, "LayoutUpdated", g_variant_new("(ui)", revision_, 0));
}

// Each call builds a new variant from state_, so a read after update sees the new values.
GVariant* StatusNotifier::item_property(const gchar* name) const {
    const std::string_view n = name;
    if (n == "Category") return g_variant_new_string("ApplicationStatus");
    if (n == "Id") return g_variant_new_string(state_.id.c_str());
    if (n == "Title") return g_variant_new_string(state_.title.c_str());
    if (n == "Status") return g_variant_new_string(state_.visible ? "Active" : "Passive");
    if (n == "WindowId") return g_variant_new_int32(0);
    if (n == "IconPixmap") return pixmaps(state_.icon);
    if (n == "OverlayIconPixmap" || n == "AttentionIconPixmap") return pixmaps(nullptr);
    // The names stay empty because the icon travels as pixel data in IconPixmap.
    if (n == "IconName" || n == "OverlayIconName" || n == "AttentionIconName" || n == "AttentionMovieName") {
        return g_variant_new_string("");
    }
    if (n == "ToolTip") {
        // The tuple is icon name, pixmaps, title and description; the tooltip text goes in as the
        // title.
        return g_variant_new("(s@a(iiay)ss)", "", pixmaps(nullptr), state_.tooltip.c_str(), "");
    }
    // True asks the panel to open the menu on a left click; without a menu it is false whatever
    // the setting says.
    if (n == "ItemIsMenu") return g_variant_new_boolean(state_.menu && state_.menu_on_left_click);
    if (n == "Menu") return g_variant_new_object_path(menu_path);
    return nullptr;
}

GVariant* StatusNotifier::menu_property(const gchar* name) const {
    const std::string_view n = name;
    if (n == "Version") return g_variant_new_uint32(3);
    if (n == "TextDirection") return g_variant_new_string("ltr");
    if (n == "Status") return g_variant_new_string("normal");
    if (n == "IconThemePath") return g_variant_new_strv(nullptr, 0);
    return nullptr;
}

// The three click methods differ only in the button they report, and each is delivered as a
// finished click with state "Up". Scroll has no effect, but like the others it gets an empty
// reply.
void StatusNotifier::item_call(const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation) {
    const std::string_view m = method;
    gint32 x = 0;
    gint32 y = 0;
    if (m == "Activate" || m == "SecondaryActivate" || m == "ContextMenu") {
        g_variant_get(parameters, "(ii)", &x, &y);
        const char* button = m == "Activate" ? "Left" : m == "SecondaryActivate" ? "Middle" : "Right";
        if (auto icon = icon_.lock()) icon->deliver(detail::TrayEvent{"Click", x, y, button, "Up"});
    }
    g_dbus_method_invocation_return_value(invocation, nullptr);
}

// Numbers the tree parents first. For File with Open and Save, followed by Quit, the ids are File
// 1, Open 2, Save 3, Quit 4. layout_of counts out the same order without this list, so the two
// must change together.
void StatusNotifier::number_items() {
    nodes_.clear();
    std::function<void(const MenuNode&)> walk = [&](const MenuNode& container) {
        for (const auto& item : container.items()) {
            nodes_.push_back(item);
            walk(*item);
        }
    };
    if (state_.menu) walk(*state_.menu);
}

// Gives null for the root, for an id out of range and for a node that no longer exists. The id
// comes from the bus, so its sign is checked before the cast to an unsigned index.
std::shared_ptr<MenuNode> StatusNotifier::node_of(gint32 id) const {
    if (id <= 0 || static_cast<std::size_t>(id) > nodes_.size()) return nullptr;
    return nodes_[static_cast<std::size_t>(id) - 1].lock();
}

GVariant* StatusNotifier::properties_of(gint32 id) const {
    GVariantBuilder props;
    g_variant_builder_init(&props, G_VARIANT_TYPE("a{sv}"));
    auto node = node_of(id);
    // The root has no entry in nodes_ and is described only as something with children.
    if (id == 0 || !node) {
        g_variant_builder_add(&props, "{sv}", "children-display", g_variant_new_string("submenu"));
        return g_variant_builder_end(&props);
    }
    // A separator needs no label or state, only its type.
    if (node->kind() == MenuKind::Predefined && node->predefined() == detail::PredefinedItem::Separator) {
        g_variant_builder_add(&props, "{sv}", "type", g_variant_new_string("separator"));
        return g_variant_builder_end(&props);
    }
    const std::string label = node->kind() == MenuKind::Predefined && node->text().empty()
                                  ? std::string(detail::predefined_item_text(node->predefined()))
                                  : node->text();
    g_variant_builder_add(&props, "{sv}", "label", g_variant_new_string(label.c_str()));
    g_variant_builder_add(&props, "{sv}", "enabled", g_variant_new_boolean(node->enabled()));
    // Only check items carry toggle properties; a state of 1 is checked, 0 unchecked.
    if (node->kind() == MenuKind::Check) {
        g_variant_builder_add(&props, "{sv}", "toggle-type", g_variant_new_string("checkmark"));
        g_variant_builder_add(&props, "{sv}", "toggle-state", g_variant_new_int32(node->checked() ? 1 : 0));
    }
    if (node->is_container()) g_variant_builder_add(&props, "{sv}", "children-display", g_variant_new_string("submenu"));
    return g_variant_builder_end(&props);
}

namespace {

// Counts all descendants, not only direct items: File with Open and Save gives 2.
std::size_t count_below(const MenuNode& node) {
    std::size_t count = 0;
    for (const auto& item : node.items()) count += 1 + count_below(*item);
    return count;
}

}  // namespace

// Ids follow the numbering's depth-first order: a node's first item is the next id, each further item comes
// after everything below the one before it.
GVariant* StatusNotifier::layout_of(gint32 id, const MenuNode* node, int depth) const {
    GVariantBuilder children;
    g_variant_builder_init(&children, G_VARIANT_TYPE("av"));
    // A depth of 0 stops here, and a negative depth means no limit and is passed down as -1. With
    // depth 1 the direct items are listed without their own children.
    if (node != nullptr && depth != 0) {
        gint32 child_id = id + 1;
        for (const auto& item : node->items()) {
            g_variant_builder_add(&children, "v", layout_of(child_id, item.get(), depth < 0 ? -1 : depth - 1));
            // Skips the item and everything below it: File is 1 and has two items below, so the
            // next sibling is 1 + 1 + 2 = 4, as number_items gave it.
            child_id += static_cast<gint32>(1 + count_below(*item));
        }
    }
    // The "av" format takes the builder itself and ends it, so it needs no end or clear of its
    // own.
    return g_variant_new("(i@a{sv}av)", id, properties_of(id), &children);
}

// Every branch has to answer the invocation exactly once, as answering hands it back to GDBus.
void StatusNotifier::menu_call(const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation) {
    const std::string_view m = method;
    if (m == "GetLayout") {
        gint32 parent = 0;
        gint32 depth = -1;
        // The list of wanted property names is skipped; the reply carries all of them.
        g_variant_get(parameters, "(ii^a&s)", &parent, &depth, nullptr);
        // The root is the menu itself and is not found through node_of. An id without a node gives
        // a layout without children.
        const MenuNode* node = parent == 0 ? state_.menu.get() : node_of(parent).get();
        g_dbus_method_invocation_return_value(invocation,
                                              g_variant_new("(u@(ia{sv}av))", revision_, layout_of(parent, node, depth)));
    } else if (m == "GetGroupProperties") {
        GVariantIter* ids = nullptr;
        g_variant_get(parameters, "(ai^a&s)", &ids, nullptr);
        GVariantBuilder out;
        g_variant_builder_init(&out, G_VARIANT_TYPE("a(ia{sv})"));
        gint32 id = 0;
        while (g_variant_iter_next(ids, "i", &id)) g_variant_builder_add(&out, "(i@a{sv})", id, properties_of(id));
        g_variant_iter_free(ids);
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(a(ia{sv}))", &out));
    } else if (m == "GetProperty") {
        gint32 id = 0;
        const gchar* name = nullptr;
        g_variant_get(parameters, "(i&s)", &id, &name);
        GVariant* props = properties_of(id);
        // The lookup returns a reference of its own, so the value outlives the dictionary released
        // on the next line. That one is still floating and has to be sunk before the unref.
        GVariant* value = g_variant_lookup_value(props, name, nullptr);
        g_variant_unref(g_variant_ref_sink(props));
        if (value == nullptr) {
            g_dbus_method_invocation_return_dbus_error(invocation, "com.canonical.dbusmenu.Error", "no such property");
        } else {
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value));
            g_variant_unref(value);
        }
    } else if (m == "Event" || m == "EventGroup") {
        // A single event and a group are brought into the same list, so the loop below handles
        // both. The names are copied, as the unpacked pointers only borrow from the parameters.
        std::vector<std::pair<gint32, std::string>> events;
        if (m == "Event") {
            gint32 id = 0;
            const gchar* event = nullptr;
            g_variant_get(parameters, "(i&svu)", &id, &event, nullptr, nullptr);
            events.emplace_back(id, event);
        } else {
            GVariantIter* iter = nullptr;
            g_variant_get(parameters, "(a(isvu))", &iter);
            gint32 id = 0;
            const gchar* event = nullptr;
            GVariant* data = nullptr;
            guint32 time = 0;
            while (g_variant_iter_next(iter, "(i&svu)", &id, &event, &data, &time)) {
                events.emplace_back(id, event);
                // Each step of the iterator hands out a new reference to the event's data, which
                // is not used here.
                g_variant_unref(data);
            }
            g_variant_iter_free(iter);
        }
        GVariantBuilder errors;
        g_variant_builder_init(&errors, G_VARIANT_TYPE("ai"));
        for (const auto& [id, event] : events) {
            auto node = node_of(id);
            if (!node) {
                // Ids without a node are collected for the reply and do not stop the rest of the
                // group.
                g_variant_builder_add(&errors, "i", id);
                continue;
            }
            // Other events, such as hovering or opening, are accepted without effect.
            if (event != "clicked") continue;
            detail::AppCore& core = backend_.core();
            // Queued, so the reply goes out before the item acts. The task keeps the node alive
            // until then; the window is null because a tray menu belongs to none.
            core.post([&core, node] { detail::activate_menu_node(core, *node, nullptr); });
        }
        if (m == "Event") {
            // Event has no return value to carry the ids, so the unfinished builder is released
            // here.
            g_variant_builder_clear(&errors);
            g_dbus_method_invocation_return_value(invocation, nullptr);
        } else {
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(ai)", &errors));
        }
    } else if (m == "AboutToShow") {
        // No menu is built on demand: changes are announced by LayoutUpdated, so what the panel
        // holds needs no refresh before showing.
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", FALSE));
    } else if (m == "AboutToShowGroup") {
        // Null builders stand for two empty arrays.
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(aiai)", nullptr, nullptr));
    } else {
        g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod", method);
    }
}

// A null result means there is no session bus. Otherwise the reference that g_bus_get_sync returns
// passes to the StatusNotifier, which releases it.
std::unique_ptr<detail::TrayPresence> GtkBackend::create_tray_impl(const std::shared_ptr<detail::TrayIcon>& icon) {
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (bus == nullptr) {
        // No session bus: nothing shows tray icons here; the icon lives on unseen.
        g_clear_error(&error);
        return nullptr;
    }
    return std::make_unique<StatusNotifier>(*this, icon, icon->state(), bus);
}

}  // namespace shell::gtk
