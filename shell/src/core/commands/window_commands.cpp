// "plugin:window|...": queries and actions on a native window, addressed by `label` (the caller's own
// window without one), and the screen's monitors and pointer.
#include <algorithm>
#include <cmath>
#include <limits>

#include "../app_core.hpp"
#include "../page_events.hpp"
#include "command_modules.hpp"
#include "geometry_json.hpp"

namespace shell::detail {
namespace {

// A row that reads `label` and runs `body` with the addressed window on the main thread.
using WindowBody = Reply (*)(const Window&);
// The counterpart of `on_webview`, except that `body` gets a public `Window` handle instead of the
// record. A body therefore has no access to the `Call`; rows that need it, such as
// `set_fullscreen`, are written out with `command`.
CommandRow on_window(std::string_view name, WindowBody body) {
    return CommandRow{name, Runs::OnMainThread, [body](Call& call) -> Reply {
                          SIRM_TRY(LabelArgs args, label_args(call.invoke));
                          SIRM_TRY(auto window, call.window(args.label));
                          return body(Window(std::move(window)));
                      }};
}

// A row answering one of the window's flags.
using FlagOf = bool WindowFlags::*;
// Captures a pointer to member, so one lambda serves all the flag rows: `&WindowFlags::minimized`
// picks out that field. Another flag needs only another row in the table.
CommandRow flag_query(std::string_view name, FlagOf flag) {
    return CommandRow{name, Runs::OnMainThread, [flag](Call& call) -> Reply {
                          SIRM_TRY(LabelArgs args, label_args(call.invoke));
                          SIRM_TRY(auto window, call.window(args.label));
                          // Reads the full set of flags and then answers with one of them; an
                          // error from the read goes back to the page in place of a value.
                          SIRM_TRY(const WindowFlags flags, Window(std::move(window)).flags());
                          return flags.*flag;
                      }};
}

// A named function because two rows share it, one for direct calls and one for double clicks on a
// drag region.
Reply toggle_maximize(const Window& window) { return done(window.toggle_maximize()); }

// Keeps three outcomes apart: a failed query is an error, a query that found no monitor answers
// null, and a found monitor answers its JSON. In `**monitor` the first star opens the result and
// the second the optional.
Reply monitor_reply(const sirm::Result<std::optional<Monitor>, Error>& monitor) {
    if (!monitor) return sirm::fail(monitor.error());
    return *monitor ? monitor_json(**monitor) : nlohmann::json(nullptr);
}

struct FullscreenArgs {
    std::optional<std::string> label;
    bool value = false;
};
sirm::Result<FullscreenArgs, Error> fullscreen_args(const Invoke& invoke) {
    SIRM_TRY(auto label, optional_arg<std::string>(invoke, "label"));
    // `value` is required, so the `false` in the struct is never used as a default for a page that
    // leaves it out.
    SIRM_TRY(bool value, arg<bool>(invoke, "value"));
    return FullscreenArgs{std::move(label), value};
}

struct PointArgs {
    PhysicalPosition point;
};
// Clamping comes first because casting a number outside the 32-bit range is undefined. 3000000000
// becomes 2147483647 and 10.6 becomes 11. The limits are symmetric, so the lowest result is
// -2147483647.
std::int32_t to_pixel(double value) {
    const double limit = std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(std::lround(std::clamp(value, -limit, limit)));
}
// Both coordinates are required and taken as physical pixels: they are rounded, but no window
// scale is applied.
sirm::Result<PointArgs, Error> point_args(const Invoke& invoke) {
    SIRM_TRY(double x, arg<double>(invoke, "x"));
    SIRM_TRY(double y, arg<double>(invoke, "y"));
    return PointArgs{{to_pixel(x), to_pixel(y)}};
}

// Simple actions and queries use `on_window`, single flags use `flag_query`, and rows with further
// arguments or without a window use `command`. `get_all_windows` is the only row that may run off
// the main thread, as it reads just labels and the atomic `alive` flag.
CommandModule make_window_module() {
    return CommandModule{
        "window",
        {
            // A close request: for the program's windows the program decides.
            on_window("close", [](const Window& window) { return done(window.request_close()); }),
            on_window("minimize", [](const Window& window) { return done(window.minimize()); }),
            on_window("maximize", [](const Window& window) { return done(window.maximize()); }),
            on_window("toggle_maximize", toggle_maximize),
            // A double click on a drag region.
            on_window("internal_toggle_maximize", toggle_maximize),
            on_window("start_dragging", [](const Window& window) { return done(window.start_dragging()); }),
            command<FullscreenArgs>("set_fullscreen", Runs::OnMainThread, fullscreen_args,
                                    [](Call& call, FullscreenArgs& args) -> Reply {
                                        // The label is optional here too, but it is read by
                                        // `fullscreen_args` together with `value`, so the lookup
                                        // has to be done by hand.
                                        SIRM_TRY(auto window, call.window(args.label));
                                        return done(Window(std::move(window)).set_fullscreen(args.value));
                                    }),

            on_window("is_maximized", [](const Window& window) { return reply(window.is_maximized()); }),
            on_window("is_fullscreen", [](const Window& window) { return reply(window.is_fullscreen()); }),
            on_window("is_focused", [](const Window& window) { return reply(window.is_focused()); }),
            on_window("is_visible", [](const Window& window) { return reply(window.is_visible()); }),
            flag_query("is_minimized", &WindowFlags::minimized),
            flag_query("is_decorated", &WindowFlags::decorated),
            flag_query("is_resizable", &WindowFlags::resizable),
            flag_query("is_maximizable", &WindowFlags::maximizable),
            flag_query("is_minimizable", &WindowFlags::minimizable),
            flag_query("is_closable", &WindowFlags::closable),
            flag_query("is_enabled", &WindowFlags::enabled),
            flag_query("is_always_on_top", &WindowFlags::always_on_top),
            on_window("scale_factor", [](const Window& window) { return reply(window.scale_factor()); }),
            on_window("inner_size", [](const Window& window) -> Reply {
                // SIRM_TRY returns early with the error, so this lambda has returns of different
                // types and must state `Reply`; the same goes for the other geometry rows.
                SIRM_TRY(auto size, window.inner_size());
                return size_json(size);
            }),
            on_window("outer_size", [](const Window& window) -> Reply {
                SIRM_TRY(auto size, window.outer_size());
                return size_json(size);
            }),
            on_window("inner_position", [](const Window& window) -> Reply {
                SIRM_TRY(auto position, window.inner_position());
                return position_json(position);
            }),
            on_window("outer_position", [](const Window& window) -> Reply {
                SIRM_TRY(auto position, window.outer_position());
                return position_json(position);
            }),
            on_window("title", [](const Window& window) { return reply(window.title()); }),
            on_window("theme", [](const Window& window) -> Reply {
                SIRM_TRY(auto theme, window.theme());
                // A window without a known theme answers null, which is not an error. Both
                // branches are spelled out as JSON so that the conditional has a single type.
                return theme ? nlohmann::json(theme_name(*theme)) : nlohmann::json(nullptr);
            }),
            on_window("current_monitor", [](const Window& window) { return monitor_reply(window.current_monitor()); }),

            command<NoArgs>("get_all_windows", Runs::Anywhere, no_args, [](Call& call, NoArgs&) -> Reply {
                // An explicit array, so that no windows gives [] and not null.
                nlohmann::json labels = nlohmann::json::array();
                for (const auto& window : call.core.all_windows()) {
                    // The list may still hold windows that are no longer alive; their labels are
                    // left out so that pages do not address them.
                    if (window->alive.load()) labels.push_back(window->label);
                }
                return labels;
            }),
            command<NoArgs>("available_monitors", Runs::OnMainThread, no_args, [](Call& call, NoArgs&) -> Reply {
                // Monitor and pointer queries go through the app handle, so they take no label and
                // do not depend on a particular window.
                SIRM_TRY(auto monitors, call.invoke.app().available_monitors());
                nlohmann::json all = nlohmann::json::array();
                for (const Monitor& monitor : monitors) all.push_back(monitor_json(monitor));
                return all;
            }),
            command<NoArgs>("primary_monitor", Runs::OnMainThread, no_args,
                            [](Call& call, NoArgs&) { return monitor_reply(call.invoke.app().primary_monitor()); }),
            command<PointArgs>("monitor_from_point", Runs::OnMainThread, point_args, [](Call& call, PointArgs& args) {
                // The point was already rounded and clamped by `point_args`; a point that lies on
                // no monitor is answered through `monitor_reply` as null, if the app reports it as
                // an empty optional.
                return monitor_reply(call.invoke.app().monitor_from_point(args.point));
            }),
            command<NoArgs>("cursor_position", Runs::OnMainThread, no_args, [](Call& call, NoArgs&) -> Reply {
                SIRM_TRY(auto position, call.invoke.app().cursor_position());
                return position_json(position);
            }),
        },
    };
}

}  // namespace

const CommandModule& window_commands() {
    // Made once, on the first call, and shared by later callers through the reference.
    static const CommandModule module = make_window_module();
    return module;
}

}  // namespace shell::detail
