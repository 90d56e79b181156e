// "plugin:tray|...": tray icons in the caller's resource table, shown in the desktop's panel; the panel's
// clicks go to the icon's handler.
#include "../app_core.hpp"
#include "../bridge/channel_arg.hpp"
#include "command_modules.hpp"
#include "page_resources.hpp"

namespace shell::detail {
namespace {

// Reads one entry of the options object as if it were an argument of "new", and wraps the error
// text in an Error so that make_tray can use SIRM_TRY. An empty optional leaves the default to the
// caller.
template <class T>
sirm::Result<std::optional<T>, Error> option(const nlohmann::json& options, std::string_view key) {
    auto read = optional_argument<T>("new", options, key);
    if (!read) return sirm::fail(Error::invalid_argument(std::move(read).error()));
    return std::move(read).value();
}

// A menu for a tray icon: a menu or submenu of the caller's, or none.
sirm::Result<std::shared_ptr<MenuNode>, Error> tray_menu(Call& call, std::string_view command, const nlohmann::json& ref) {
    // Null counts as success with no menu, which lets set_menu take a menu away.
    if (ref.is_null()) return std::shared_ptr<MenuNode>{};
    SIRM_TRY(auto menu, menu_ref_of(call, command, "menu", ref));
    // menu_ref_of has only shown that the rid and the named kind agree. A plain item passes that
    // test too, so it has to be turned down here.
    if (!menu->is_container()) {
        return sirm::fail(Error::invalid_argument("a tray icon's menu must be a Menu or Submenu, not a " +
                                  std::string(menu_kind_name(menu->kind()))));
    }
    return menu;
}

// No rid means no image and is not an error. A rid of 0 is different: it goes on to image_of,
// which reports it as not found.
sirm::Result<std::shared_ptr<const Image>, Error> tray_image(Call& call, const std::optional<std::uint64_t>& rid) {
    if (!rid) return std::shared_ptr<const Image>{};
    return image_of(call, *rid);
}

// The options stay raw JSON at this stage, because the icon and menu in them can only be looked up
// with the Call, which make_tray has.
struct NewTrayArgs {
    nlohmann::json options;
    std::optional<ChannelSender> handler;
};
sirm::Result<NewTrayArgs, Error> new_tray_args(const Invoke& invoke) {
    SIRM_TRY(auto options, optional_arg<nlohmann::json>(invoke, "options"));
    // Left-out options become an empty object, so a call to "new" without arguments makes a tray
    // from defaults alone.
    NewTrayArgs out{options.value_or(nlohmann::json::object()), std::nullopt};
    if (!out.options.is_object()) {
        return sirm::fail(Error::invalid_argument(invalid_argument_text("new", "options", "expected an object")));
    }
    // The contains test must come first, since indexing a const JSON object with a missing key is
    // undefined. An explicit null counts as no handler.
    if (invoke.args().contains("handler") && !invoke.args()["handler"].is_null()) {
        SIRM_TRY(auto handler, channel_sender_arg(invoke, "handler"));
        out.handler = std::move(handler);
    }
    return out;
}

// All options are read and all rids looked up before anything is created, so a bad argument leaves
// no icon behind. Only then is the icon made, shown, put in the caller's table and registered
// under its id.
Reply make_tray(Call& call, NewTrayArgs& args) {
    const nlohmann::json& o = args.options;
    SIRM_TRY(auto id, option<std::string>(o, "id"));
    SIRM_TRY(auto icon_rid, option<std::uint64_t>(o, "icon"));
    SIRM_TRY(auto tooltip, option<std::string>(o, "tooltip"));
    SIRM_TRY(auto title, option<std::string>(o, "title"));
    SIRM_TRY(auto on_left, option<bool>(o, "showMenuOnLeftClick"));
    SIRM_TRY(auto icon, tray_image(call, icon_rid));
    // A missing "menu" reads as null, which tray_menu takes as no menu.
    SIRM_TRY(auto menu, tray_menu(call, "new", o.value("menu", nlohmann::json())));
    // Shared by all web views, and atomic, so each number is handed out once.
    static std::atomic<std::uint64_t> next{1};
    TrayState state;
    // The argument of value_or is evaluated even when the page gave an id, so the counter moves on
    // either way. If the first tray is named "a" and the second has no id, the second becomes
    // "tray-icon-2".
    state.id = id.value_or("tray-icon-" + std::to_string(next.fetch_add(1)));
    const std::string& caller = call.caller_webview()->label;
    // Generated ids are tested as well, since a page may have picked the same text itself. The
    // test has to precede create_tray_impl, or a duplicate would already have its panel icon.
    if (call.core.trays().find(state.id, caller)) {
        return sirm::fail(Error::invalid_argument("a tray icon with id " + state.id + " exists already"));
    }
    state.icon = std::move(icon);
    state.menu = std::move(menu);
    state.tooltip = tooltip.value_or("");
    state.title = title.value_or("");
    state.menu_on_left_click = on_left.value_or(true);
    TrayIcon::Handler handler;
    // The sender is captured by copy because args ends with this call while the icon can send
    // events later. The result of a send is dropped on purpose.
    if (args.handler) handler = [sender = *args.handler](const nlohmann::json& event) { (void)sender.send(event); };
    auto tray = std::make_shared<TrayIcon>(std::move(state), std::move(handler));
    // The icon must exist before its panel side, as the backend is given the icon to build from.
    tray->show(call.core.backend().create_tray_impl(tray));
    // The rid is stored on the icon because get_by_id answers with it and remove_by_id closes by
    // it.
    tray->rid = call.caller_webview()->resources.add(std::make_shared<TrayResource>(tray));
    call.core.trays().add(tray, caller);
    // The id is read back from the icon, since the local state was moved into it.
    return nlohmann::json::array({tray->rid, tray->state().id});
}

struct IdArgs {
    std::string id;
};
sirm::Result<IdArgs, Error> id_args(const Invoke& invoke) {
    SIRM_TRY(auto id, arg<std::string>(invoke, "id"));
    return IdArgs{std::move(id)};
}

// A setter of one optional text.
template <void (TrayIcon::*Set)(std::string)>
Reply set_text(Call& call, std::string_view key, std::uint64_t rid) {
    SIRM_TRY(auto tray, tray_of(call, rid));
    // A left-out text is passed on as an empty one, so a page clears a title or tooltip by
    // omitting it. The tray is looked up first, so a bad rid is reported before a bad text.
    SIRM_TRY(auto text, optional_arg<std::string>(call.invoke, key));
    (tray.get()->*Set)(text.value_or(""));
    return nullptr;
}

// The setter is a template argument, so one body serves every on/off command. Unlike in set_text
// the value is required, as there is no neutral flag to fall back on.
template <void (TrayIcon::*Set)(bool)>
Reply set_flag(Call& call, std::string_view key, std::uint64_t rid) {
    SIRM_TRY(auto tray, tray_of(call, rid));
    SIRM_TRY(auto value, arg<bool>(call.invoke, key));
    (tray.get()->*Set)(value);
    return nullptr;
}

// Every command here runs on the main thread. Those that change an existing icon find it by rid in
// the caller's table, while get_by_id and remove_by_id search the registry by id and the caller's
// label.
CommandModule make_tray_module() {
    return CommandModule{
        "tray",
        {
            command<IdArgs>("get_by_id", Runs::OnMainThread, id_args, [](Call& call, IdArgs& args) -> Reply {
                auto tray = call.core.trays().find(args.id, call.caller_webview()->label);
                // An unknown id is an ordinary answer here, null, whereas remove_by_id treats it
                // as an error.
                if (!tray) return nullptr;
                return tray->rid;
            }),
            command<NewTrayArgs>("new", Runs::OnMainThread, new_tray_args, make_tray),
            command<IdArgs>("remove_by_id", Runs::OnMainThread, id_args, [](Call& call, IdArgs& args) -> Reply {
                auto tray = call.core.trays().find(args.id, call.caller_webview()->label);
                if (!tray) return sirm::fail(Error::invalid_argument("tray icon not found: " + args.id));
                // Removal goes through the resource table, so TrayResource::release closes the
                // icon just as a close by rid does.
                return done(call.caller_webview()->resources.close(tray->rid));
            }),
            command<RidArgs>("set_icon", Runs::OnMainThread, rid_args, [](Call& call, RidArgs& args) -> Reply {
                SIRM_TRY(auto tray, tray_of(call, args.rid));
                SIRM_TRY(auto rid, optional_arg<std::uint64_t>(call.invoke, "icon"));
                // Without an icon argument this gives a null image, which is then set in place of
                // the old one.
                SIRM_TRY(auto icon, tray_image(call, rid));
                tray->set_icon(std::move(icon));
                return nullptr;
            }),
            command<RidArgs>("set_icon_as_template", Runs::OnMainThread, rid_args, [](Call& call, RidArgs& args) -> Reply {
                return set_flag<&TrayIcon::set_icon_as_template>(call, "asTemplate", args.rid);
            }),
            command<RidArgs>("set_menu", Runs::OnMainThread, rid_args, [](Call& call, RidArgs& args) -> Reply {
                SIRM_TRY(auto tray, tray_of(call, args.rid));
                SIRM_TRY(auto ref, optional_arg<nlohmann::json>(call.invoke, "menu"));
                // An absent menu is turned into JSON null, so it follows the same path as an
                // explicit null and ends in set_menu with a null pointer.
                SIRM_TRY(auto menu, tray_menu(call, "set_menu", ref.value_or(nullptr)));
                tray->set_menu(std::move(menu));
                return nullptr;
            }),
            command<RidArgs>("set_show_menu_on_left_click", Runs::OnMainThread, rid_args,
                             [](Call& call, RidArgs& args) -> Reply {
                                 return set_flag<&TrayIcon::set_menu_on_left_click>(call, "onLeft", args.rid);
                             }),
            command<RidArgs>("set_temp_dir_path", Runs::OnMainThread, rid_args, [](Call& call, RidArgs& args) -> Reply {
                return set_text<&TrayIcon::set_temp_dir_path>(call, "path", args.rid);
            }),
            command<RidArgs>("set_title", Runs::OnMainThread, rid_args, [](Call& call, RidArgs& args) -> Reply {
                return set_text<&TrayIcon::set_title>(call, "title", args.rid);
            }),
            command<RidArgs>("set_tooltip", Runs::OnMainThread, rid_args, [](Call& call, RidArgs& args) -> Reply {
                return set_text<&TrayIcon::set_tooltip>(call, "tooltip", args.rid);
            }),
            command<RidArgs>("set_visible", Runs::OnMainThread, rid_args, [](Call& call, RidArgs& args) -> Reply {
                return set_flag<&TrayIcon::set_visible>(call, "visible", args.rid);
            }),
        },
    };
}

}  // namespace

const CommandModule& tray_commands() {
    // Made once, on first use; later calls return the same module.
    static const CommandModule module = make_tray_module();
    return module;
}

}  // namespace shell::detail
