// "plugin:menu|...": menus and their items in the caller's resource table, popped up in a window, shown
// as a window's menu bar or as the application menu. Activating an item sends its id to its handler.
#include <cmath>

#include "../app_core.hpp"
#include "../bridge/channel_arg.hpp"
#include "command_modules.hpp"
#include "page_resources.hpp"

namespace shell::detail {
namespace {

// ---- building nodes from options ---------------------------------------------------------------------

// Nodes are made and checked whole before any enters the table, so a refused call leaves nothing behind.
struct Build {
    Call& call;
    // Named in error texts. It is only a view, so the string behind it must outlive the build.
    std::string_view command;
    // Given to each node that build_node makes, nested ones included.
    MenuNode::Activation activation;
    // New nodes, children before their parent. Existing nodes that the page names by [rid, kind]
    // are not listed, as they are in the table already.
    std::vector<std::shared_ptr<MenuNode>> made;
};

// Reads one optional member of an options object. An absent member gives an empty optional; a
// reader's error text is wrapped as an invalid argument.
template <class T>
sirm::Result<std::optional<T>, Error> option(const Build& build, const nlohmann::json& options, std::string_view key) {
    auto read = optional_argument<T>(build.command, options, key);
    if (!read) return sirm::fail(Error::invalid_argument(std::move(read).error()));
    return std::move(read).value();
}

// A given kind name wins. Otherwise the first telling member decides, so the order of the tests
// matters: {items: [], icon: 3} is a submenu, and {checked: true, icon: 3} is a check item. Only
// presence counts, not the value.
sirm::Result<MenuKind, Error> kind_of_options(const Build& build, const nlohmann::json& options) {
    SIRM_TRY(auto named, option<std::string>(build, options, "kind"));
    if (named) return menu_kind_from_name(*named);
    if (options.contains("item")) return MenuKind::Predefined;
    if (options.contains("items")) return MenuKind::Submenu;
    if (options.contains("checked")) return MenuKind::Check;
    if (options.contains("icon")) return MenuKind::Icon;
    return MenuKind::MenuItem;
}

// Declared ahead because build_items and build_node call each other for nested submenus.
sirm::Result<std::shared_ptr<MenuNode>, Error> build_node(Build& build, MenuKind kind, const nlohmann::json& options);

// Turns an "items" array into nodes, keeping its order. An array entry such as [12, kind] refers
// to a node that exists, an object describes a new one, and anything else fails the whole list.
sirm::Result<std::vector<std::shared_ptr<MenuNode>>, Error> build_items(Build& build, const nlohmann::json& items) {
    if (!items.is_array()) {
        return sirm::fail(Error::invalid_argument(invalid_argument_text(build.command, "items", "expected an array")));
    }
    std::vector<std::shared_ptr<MenuNode>> out;
    for (const nlohmann::json& entry : items) {
        if (entry.is_array()) {
            // Resolved through the caller, so the reference is looked up on behalf of the calling
            // page; the node joins the list but not build.made.
            SIRM_TRY(auto node, menu_ref_of(build.call, build.command, "items", entry));
            out.push_back(std::move(node));
        } else if (entry.is_object()) {
            SIRM_TRY(MenuKind kind, kind_of_options(build, entry));
            SIRM_TRY(auto node, build_node(build, kind, entry));
            out.push_back(std::move(node));
        } else {
            return sirm::fail(Error::invalid_argument(invalid_argument_text(build.command, "items",
                                                            "expected [rid, kind] or item options, got " + entry.dump())));
        }
    }
    return out;
}

// Makes one node and, through its items, the tree below it. Options may be null, which counts as
// an empty object. Any error returns before the node is listed in build.made, and the callers
// enter the table only after the whole build succeeded.
sirm::Result<std::shared_ptr<MenuNode>, Error> build_node(Build& build, MenuKind kind, const nlohmann::json& options) {
    if (!options.is_null() && !options.is_object()) {
        return sirm::fail(Error::invalid_argument(invalid_argument_text(build.command, "options", "expected an object")));
    }
    // The conditional yields a temporary, a copy of options in the second case. Binding it to a
    // const reference keeps it alive until the function returns, which the iterator into o below
    // relies on.
    const nlohmann::json& o = options.is_null() ? nlohmann::json::object() : options;
    SIRM_TRY(auto id, option<std::string>(build, o, "id"));
    // Without an id from the page, the node is made with an empty one.
    auto node = MenuNode::make(kind, id.value_or(""));
    SIRM_TRY(auto text, option<std::string>(build, o, "text"));
    SIRM_TRY(auto enabled, option<bool>(build, o, "enabled"));
    // Text and enabled state are set only when given, so otherwise the node keeps what make gave
    // it.
    if (text) node->set_text(std::move(*text));
    if (enabled) node->set_enabled(*enabled);
    // Other kinds skip this step, so an accelerator in the options of a submenu is ignored without
    // an error. The set_accelerator command accepts the same three kinds; keep both in step.
    if (kind == MenuKind::MenuItem || kind == MenuKind::Check || kind == MenuKind::Icon) {
        SIRM_TRY(auto accelerator, option<std::string>(build, o, "accelerator"));
        if (accelerator) {
            SIRM_TRY(auto parsed, parse_accelerator(*accelerator));
            node->set_accelerator(std::move(parsed));
        }
    }
    if (kind == MenuKind::Check) {
        SIRM_TRY(auto checked, option<bool>(build, o, "checked"));
        // A check item without "checked" starts unchecked.
        node->set_checked(checked.value_or(false));
    }
    if (kind == MenuKind::Icon) {
        // The icon is named by the rid of an image resource, so the page has to create the image
        // first.
        SIRM_TRY(auto icon, option<std::uint64_t>(build, o, "icon"));
        if (icon) {
            SIRM_TRY(auto image, image_of(build.call, *icon));
            node->set_icon(std::move(image));
        }
    }
    if (kind == MenuKind::Predefined) {
        SIRM_TRY(auto item, option<std::string>(build, o, "item"));
        // The one member that is required: a predefined node is defined by which item it stands
        // for.
        if (!item) return sirm::fail(Error::invalid_argument(invalid_argument_text(build.command, "item", "missing")));
        SIRM_TRY(PredefinedItem predefined, predefined_item_from_name(*item));
        node->set_predefined(predefined);
    }
    if (node->is_container()) {
        // A null "items" counts as absent and leaves the container empty. On kinds that hold no
        // children the member is not looked at.
        if (const auto it = o.find("items"); it != o.end() && !it->is_null()) {
            // Recursion happens here. The children are finished and listed in build.made before
            // this node is.
            SIRM_TRY(auto items, build_items(build, *it));
            SIRM_TRY_VOID(node->append(items));
        }
    }
    // Containers get it too: add_items later reads it from the menu, so that items added
    // afterwards report to the same handler.
    node->set_activation(build.activation);
    build.made.push_back(node);
    return node;
}

// Last step of a build, to be run only when nothing can fail any more. Replies that carry a node's
// rid read it after this call.
void enter_table(Build& build) {
    for (const auto& node : build.made) add_menu_resource(build.call, node);
}

// Without a handler the activation is empty. Otherwise it owns a copy of the sender, so it stays
// usable after the arguments are gone, and it sends the activated item's id as a JSON string. The
// result of the send is ignored.
MenuNode::Activation activation_of(const std::optional<ChannelSender>& handler) {
    if (!handler) return {};
    return [sender = *handler](const std::string& id) { (void)sender.send(nlohmann::json(id)); };
}

// ---- arguments -----------------------------------------------------------------------------------------

struct NewMenuArgs {
    MenuKind kind = MenuKind::Menu;
    nlohmann::json options;
    std::optional<ChannelSender> handler;
};
// The kind is required and has to be a known name; options and handler may be left out. Missing
// options become an empty object, so build_node applies its defaults.
sirm::Result<NewMenuArgs, Error> new_menu_args(const Invoke& invoke) {
    SIRM_TRY(auto kind_name, arg<std::string>(invoke, "kind"));
    SIRM_TRY(MenuKind kind, menu_kind_from_name(kind_name));
    SIRM_TRY(auto options, optional_arg<nlohmann::json>(invoke, "options"));
    NewMenuArgs out{kind, options.value_or(nlohmann::json::object()), std::nullopt};
    // The channel reader is asked only when a handler is present and not null, which is what makes
    // the handler optional.
    if (invoke.args().contains("handler") && !invoke.args()["handler"].is_null()) {
        SIRM_TRY(auto handler, channel_sender_arg(invoke, "handler"));
        out.handler = std::move(handler);
    }
    return out;
}

// The menu or item a command addresses: `rid`, and `kind` when the page gives it.
struct Target {
    std::uint64_t rid = 0;
    // Empty when the page names no kind; a name that is given but unknown fails the call in
    // target_args.
    std::optional<MenuKind> kind;
};
sirm::Result<Target, Error> target_args(const Invoke& invoke) {
    SIRM_TRY(auto rid, arg<std::uint64_t>(invoke, "rid"));
    SIRM_TRY(auto kind_name, optional_arg<std::string>(invoke, "kind"));
    Target out{rid, std::nullopt};
    if (kind_name) {
        SIRM_TRY(MenuKind kind, menu_kind_from_name(*kind_name));
        out.kind = kind;
    }
    return out;
}

sirm::Result<std::shared_ptr<MenuNode>, Error> target_node(Call& call, const Target& target) {
    return menu_node_of(call, target.rid, target.kind);
}

// Lookup for commands that work on children. A node that cannot hold any is refused with its rid
// and kind in the text, so the bodies may use the result as a menu without testing again.
sirm::Result<std::shared_ptr<MenuNode>, Error> container(Call& call, const Target& target) {
    SIRM_TRY(auto node, target_node(call, target));
    if (!node->is_container()) {
        return sirm::fail(Error::invalid_argument("resource " + std::to_string(target.rid) + " is a " +
                                  std::string(menu_kind_name(node->kind())) + ", not a menu or submenu"));
    }
    return node;
}

// An item command that a kind does not have.
sirm::Result<std::shared_ptr<MenuNode>, Error> item_of(Call& call, const Target& target,
                                                       std::initializer_list<MenuKind> kinds) {
    SIRM_TRY(auto node, target_node(call, target));
    // Returns the node if its kind is listed. Otherwise the error names the kind and the command,
    // in the form "a <kind> has no set_checked".
    for (MenuKind kind : kinds) {
        if (node->kind() == kind) return node;
    }
    return sirm::fail(Error::invalid_argument("a " + std::string(menu_kind_name(node->kind())) + " has no " + call.invoke.command()));
}

// Kinds with a text. The enabled state uses the same list, so is_enabled and set_enabled refuse a
// Menu as well.
constexpr std::initializer_list<MenuKind> texted{MenuKind::Submenu, MenuKind::MenuItem, MenuKind::Check, MenuKind::Icon,
                                                 MenuKind::Predefined};
constexpr std::initializer_list<MenuKind> accelerated{MenuKind::MenuItem, MenuKind::Check, MenuKind::Icon};

// Only the type is checked here. The number goes on as it is, and the menu's insert and remove_at
// have to deal with one past the end.
sirm::Result<std::size_t, Error> position_arg(const Invoke& invoke) {
    SIRM_TRY(auto position, arg<std::uint64_t>(invoke, "position"));
    return static_cast<std::size_t>(position);
}

// `items` of an append, prepend or insert: made and checked whole before the menu changes.
Reply add_items(Call& call, Target& target, const std::function<sirm::Result<void, Error>(
                                                MenuNode&, std::span<const std::shared_ptr<MenuNode>>)>& add) {
    // The menu comes first because its activation is needed for the build.
    SIRM_TRY(auto menu, container(call, target));
    const nlohmann::json& args = call.invoke.args();
    // Indexing a const JSON object with an absent key is undefined behavior, so presence is tested
    // before args["items"] is used.
    if (!args.contains("items")) {
        return sirm::fail(Error::invalid_argument(invalid_argument_text(call.invoke.command(), "items", "missing")));
    }
    // Items made on the spot answer to the menu's handler.
    Build build{call, call.invoke.command(), menu->activation(), {}};
    SIRM_TRY(auto items, build_items(build, args["items"]));
    // Before enter_table on purpose: if the menu refuses the items, the call returns here and no
    // new node gets a table entry.
    SIRM_TRY_VOID(add(*menu, items));
    enter_table(build);
    return nullptr;
}

// A tagged position inside the window's content area, as logical pixels.
sirm::Result<std::optional<LogicalPosition>, Error> popup_position(Call& call, WindowRecord& window) {
    const nlohmann::json& args = call.invoke.args();
    const auto it = args.find("at");
    // An absent or null "at" is not an error; the backend is then called without a position.
    if (it == args.end() || it->is_null()) return std::optional<LogicalPosition>{};
    const nlohmann::json& at = *it;
    const auto bad = [&](const std::string& why) {
        return sirm::fail(Error::invalid_argument(invalid_argument_text(call.invoke.command(), "at", why)));
    };
    if (!at.is_object() || !at.contains("x") || !at.contains("y") || !at["x"].is_number() || !at["y"].is_number()) {
        return bad("expected {type: \"Logical\" | \"Physical\", x, y}, got " + at.dump());
    }
    // A missing type means Logical, unlike tagged sizes, where it is an error. A type that is not
    // a string makes value throw, and run_now turns that into an error reply.
    const std::string type = at.value("type", "Logical");
    if (type != "Logical" && type != "Physical") return bad("unknown position type \"" + type + "\"");
    const double scale = call.core.backend().scale_factor_impl(window);
    // Only physical positions are divided: at scale 2, physical (300, 100) becomes logical (150,
    // 50), while logical (300, 100) stays as it is.
    const double x = at["x"].get<double>() / (type == "Physical" ? scale : 1.0);
    const double y = at["y"].get<double>() / (type == "Physical" ? scale : 1.0);
    const PhysicalSize size = call.core.backend().inner_size_impl(window);
    // The window reports physical pixels, so its size is brought to the same unit before
    // comparing. Content of 1600 x 1200 at scale 2 is 800 x 600 logical.
    const double width = size.width / scale;
    const double height = size.height / scale;
    // The edges count as inside: with a logical width of 800, x = 800 passes and 801 fails. NaN
    // needs its own test, since comparing it with the limits is false each time.
    if (!std::isfinite(x) || !std::isfinite(y) || x < 0 || y < 0 || x > width || y > height) {
        // The text quotes the coordinates as the page sent them, while the size beside them is in
        // physical pixels.
        return sirm::fail(Error::invalid_argument("position (" + at["x"].dump() + ", " + at["y"].dump() +
                                  ") is out of range: the window's content is " + std::to_string(size.width) + " x " +
                                  std::to_string(size.height) + " physical pixels"));
    }
    return std::optional<LogicalPosition>(LogicalPosition{x, y});
}

// The previous menu of a role, as [rid, id] when the caller's page owns it; a menu of another page (or the
// program's own) is none of the caller's business.
Reply previous_of(Call& call, const std::shared_ptr<MenuNode>& previous) {
    if (!previous) return nullptr;
    // Each web view has its own table, so the caller's may hold a different node under the same
    // number, or none. Comparing the pointers as well makes sure it is the same menu.
    auto own = menu_node_of(call, previous->rid);
    if (!own || *own != previous) return nullptr;
    return nlohmann::json::array({previous->rid, previous->id()});
}

// Asks for kind Menu whatever kind the page sent, because the app and window menu roles take a
// whole menu and not a submenu.
sirm::Result<std::shared_ptr<MenuNode>, Error> root_menu(Call& call, std::uint64_t rid) {
    return menu_node_of(call, rid, MenuKind::Menu);
}

// Makes one predefined item with an empty id and lists it in build.made, so that it gets a table
// entry with the rest.
std::shared_ptr<MenuNode> predefined(Build& build, PredefinedItem item) {
    auto node = MenuNode::make(MenuKind::Predefined, "");
    node->set_predefined(item);
    build.made.push_back(node);
    return node;
}

// Makes a submenu of predefined items for the default menu. Like build_node it lists the children
// before the submenu itself, but it sets no activation.
std::shared_ptr<MenuNode> submenu(Build& build, std::string text, std::initializer_list<PredefinedItem> items) {
    auto node = MenuNode::make(MenuKind::Submenu, "");
    node->set_text(std::move(text));
    std::vector<std::shared_ptr<MenuNode>> children;
    for (PredefinedItem item : items) children.push_back(predefined(build, item));
    (void)node->append(children);
    build.made.push_back(node);
    return node;
}

// ---- the module ------------------------------------------------------------------------------------------

Reply not_on_this_platform(Call&, Target&) { return nullptr; }

// All rows run on the main thread, so two menu commands cannot change the same nodes at the same
// time and the bodies need no locks.
CommandModule make_menu_module() {
    using P = PredefinedItem;
    return CommandModule{
        "menu",
        {
            command<Target>("append", Runs::OnMainThread, target_args, [](Call& call, Target& target) -> Reply {
                return add_items(call, target, [](MenuNode& menu, auto items) { return menu.append(items); });
            }),
            command<NoArgs>("create_default", Runs::OnMainThread, no_args, [](Call& call, NoArgs&) -> Reply {
                // This command takes no handler, so the build's activation stays empty.
                Build build{call, "create_default", {}, {}};
                auto edit = submenu(build, "Edit", {P::Undo, P::Redo, P::Separator, P::Cut, P::Copy, P::Paste, P::SelectAll});
                auto window = submenu(build, "Window", {P::Minimize, P::Maximize, P::Separator, P::CloseWindow});
                auto menu = MenuNode::make(MenuKind::Menu, "");
                const std::shared_ptr<MenuNode> both[] = {edit, window};
                (void)menu->append(both);
                build.made.push_back(menu);
                // Fourteen nodes enter the caller's table: seven Edit items and their submenu,
                // four Window items and theirs, and the menu last. It has to happen before the
                // reply reads the menu's rid.
                enter_table(build);
                return nlohmann::json::array({menu->rid, menu->id()});
            }),
            command<Target>("get", Runs::OnMainThread, target_args, [](Call& call, Target& target) -> Reply {
                SIRM_TRY(auto menu, container(call, target));
                // Target carries only rid and kind, so further arguments are read in the body,
                // after the menu itself was found.
                SIRM_TRY(auto id, arg<std::string>(call.invoke, "id"));
                auto found = menu->find(id);
                // An id that is not found is a null reply, not an error.
                if (!found) return nullptr;
                return menu_triple(*found);
            }),
            command<Target>("insert", Runs::OnMainThread, target_args, [](Call& call, Target& target) -> Reply {
                // Read before the menu is looked up, so a bad position is reported first.
                SIRM_TRY(auto position, position_arg(call.invoke));
                return add_items(call, target,
                                 [position](MenuNode& menu, auto items) { return menu.insert(items, position); });
            }),
            command<Target>("is_checked", Runs::OnMainThread, target_args, [](Call& call, Target& target) -> Reply {
                SIRM_TRY(auto item, item_of(call, target, {MenuKind::Check}));
                return item->checked();
            }),
            command<Target>("is_enabled", Runs::OnMainThread, target_args, [](Call& call, Target& target) -> Reply {
                SIRM_TRY(auto item, item_of(call, target, texted));
                return item->enabled();
            }),
            command<Target>("items", Runs::OnMainThread, target_args, [](Call& call, Target& target) -> Reply {
                SIRM_TRY(auto menu, container(call, target));
                nlohmann::json out = nlohmann::json::array();
                // One triple per child, in the menu's order; an empty menu gives an empty array.
                for (const auto& item : menu->items()) out.push_back(menu_triple(*item));
                return out;
            }),
            command<NewMenuArgs>("new", Runs::OnMainThread, new_menu_args, [](Call& call, NewMenuArgs& args) -> Reply {
                // The handler passed with "new" becomes the activation of the node and of the new
                // items nested in its options.
                Build build{call, "new", activation_of(args.handler), {}};
                SIRM_TRY(auto node, build_node(build, args.kind, args.options));
                enter_table(build);
                return nlohmann::json::array({node->rid, node->id()});
            }),
            command<Target>("popup", Runs::OnMainThread, target_args, [](Call& call, Target& target) -> Reply {
                SIRM_TRY(auto menu, container(call, target));
                SIRM_TRY(auto label, optional_arg<std::string>(call.invoke, "window"));
                // Without a label the menu opens in the caller's own window; a window that is no
                // longer alive ends the call here.
                SIRM_TRY(auto window, call.window(label));
                // Checked against the window found above, which need not be the caller's.
                SIRM_TRY(auto at, popup_position(call, *window));
                return done(call.core.backend().popup_page_menu_impl(*window, menu, at));
            }),
            command<Target>("prepend", Runs::OnMainThread, target_args, [](Call& call, Target& target) -> Reply {
                return add_items(call, target, [](MenuNode& menu, auto items) { return menu.prepend(items); });
            }),
            command<Target>("remove", Runs::OnMainThread, target_args, [](Call& call, Target& target) -> Reply {
                SIRM_TRY(auto menu, container(call, target));
                SIRM_TRY(auto ref, arg<nlohmann::json>(call.invoke, "item"));
                // The item is given in the reference form that "items" entries also use, and
                // resolved by the same function.
                SIRM_TRY(auto item, menu_ref_of(call, "remove", "item", ref));
                // Naming an item that this menu does not hold is an error, whereas remove_at
                // answers null when nothing was removed.
                if (!menu->remove(*item)) {
                    return sirm::fail(Error::invalid_argument("menu item " + item->id() + " is not in menu " + menu->id()));
                }
                return nullptr;
            }),
            command<Target>("remove_at", Runs::OnMainThread, target_args, [](Call& call, Target& target) -> Reply {
                SIRM_TRY(auto menu, container(call, target));
                SIRM_TRY(auto position, position_arg(call.invoke));
                auto removed = menu->remove_at(position);
                if (!removed) return nullptr;
                return menu_triple(*removed);
            }),
            command<Target>("set_accelerator", Runs::OnMainThread, target_args, [](Call& call, Target& target) -> Reply {
                SIRM_TRY(auto item, item_of(call, target, accelerated));
                SIRM_TRY(auto text, optional_arg<std::string>(call.invoke, "accelerator"));
                std::optional<Accelerator> accelerator;
                // Parsing comes before the item changes, so a text that cannot be parsed leaves
                // the old accelerator in place. Without a text, the empty optional is what gets
                // set.
                if (text) {
                    SIRM_TRY(auto parsed, parse_accelerator(*text));
                    accelerator = std::move(parsed);
                }
                item->set_accelerator(std::move(accelerator));
                return nullptr;
            }),
            command<Target>("set_as_app_menu", Runs::OnMainThread, target_args, [](Call& call, Target& target) -> Reply {
                SIRM_TRY(auto menu, root_menu(call, target.rid));
                // The setter returns the menu that had the role before; previous_of decides
                // whether the page may learn of it.
                return previous_of(call, call.core.menu_roles().set_app_menu(menu));
            }),
            command<Target>("set_as_help_menu_for_nsapp", Runs::OnMainThread, target_args, not_on_this_platform),
            command<Target>("set_as_window_menu", Runs::OnMainThread, target_args, [](Call& call, Target& target) -> Reply {
                SIRM_TRY(auto menu, root_menu(call, target.rid));
                SIRM_TRY(auto label, optional_arg<std::string>(call.invoke, "window"));
                // The role belongs to one window: the labelled one, or the caller's own without a
                // label.
                SIRM_TRY(auto window, call.window(label));
                return previous_of(call, call.core.menu_roles().set_window_menu(window, menu));
            }),
            command<Target>("set_as_windows_menu_for_nsapp", Runs::OnMainThread, target_args, not_on_this_platform),
            command<Target>("set_checked", Runs::OnMainThread, target_args, [](Call& call, Target& target) -> Reply {
                SIRM_TRY(auto item, item_of(call, target, {MenuKind::Check}));
                SIRM_TRY(auto checked, arg<bool>(call.invoke, "checked"));
                item->set_checked(checked);
                return nullptr;
            }),
            command<Target>("set_enabled", Runs::OnMainThread, target_args, [](Call& call, Target& target) -> Reply {
                SIRM_TRY(auto item, item_of(call, target, texted));
                SIRM_TRY(auto enabled, arg<bool>(call.invoke, "enabled"));
                item->set_enabled(enabled);
                return nullptr;
            }),
            command<Target>("set_icon", Runs::OnMainThread, target_args, [](Call& call, Target& target) -> Reply {
                SIRM_TRY(auto item, item_of(call, target, {MenuKind::Icon}));
                SIRM_TRY(auto rid, optional_arg<std::uint64_t>(call.invoke, "icon"));
                std::shared_ptr<const Image> icon;
                // Without an icon rid the pointer stays null and is passed on as such, replacing
                // the present icon. A rid that does not resolve returns before the item changes.
                if (rid) {
                    SIRM_TRY(auto image, image_of(call, *rid));
                    icon = std::move(image);
                }
                item->set_icon(std::move(icon));
                return nullptr;
            }),
            command<Target>("set_text", Runs::OnMainThread, target_args, [](Call& call, Target& target) -> Reply {
                SIRM_TRY(auto item, item_of(call, target, texted));
                SIRM_TRY(auto text, arg<std::string>(call.invoke, "text"));
                item->set_text(std::move(text));
                return nullptr;
            }),
            command<Target>("text", Runs::OnMainThread, target_args, [](Call& call, Target& target) -> Reply {
                SIRM_TRY(auto item, item_of(call, target, texted));
                // A predefined item whose own text is empty answers with the standard text of its
                // item, so the page does not get an empty string. A text set by the page takes
                // precedence.
                if (item->kind() == MenuKind::Predefined && item->text().empty()) {
                    return std::string(predefined_item_text(item->predefined()));
                }
                return item->text();
            }),
        },
    };
}

}  // namespace

const CommandModule& menu_commands() {
    // Made on the first call. C++ guarantees that this happens once, even if several threads
    // arrive together.
    static const CommandModule module = make_menu_module();
    return module;
}

}  // namespace shell::detail
