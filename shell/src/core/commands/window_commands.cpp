// "plugin:window|...": queries and actions on a native window, addressed by `label` (the caller's own
// window without one).
#include "../app_core.hpp"
#include "command_modules.hpp"

namespace shell::detail {
namespace {

nlohmann::json size_json(PhysicalSize size) { return {{"width", size.width}, {"height", size.height}}; }

// A row that reads `label` and runs `body` with the addressed window on the main thread.
using WindowBody = Reply (*)(const Window&);
CommandRow on_window(std::string_view name, WindowBody body) {
    return CommandRow{name, Runs::OnMainThread, [body](Call& call) -> Reply {
                          SIRM_TRY(LabelArgs args, label_args(call.invoke));
                          SIRM_TRY(auto window, call.window(args.label));
                          return body(Window(std::move(window)));
                      }};
}

Reply toggle_maximize(const Window& window) { return done(window.toggle_maximize()); }

struct FullscreenArgs {
    std::optional<std::string> label;
    bool value = false;
};
sirm::Result<FullscreenArgs, Error> fullscreen_args(const Invoke& invoke) {
    SIRM_TRY(auto label, optional_arg<std::string>(invoke, "label"));
    SIRM_TRY(bool value, arg<bool>(invoke, "value"));
    return FullscreenArgs{std::move(label), value};
}

CommandModule make_module() {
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
                                        SIRM_TRY(auto window, call.window(args.label));
                                        return done(Window(std::move(window)).set_fullscreen(args.value));
                                    }),
            on_window("is_maximized", [](const Window& window) { return reply(window.is_maximized()); }),
            on_window("is_fullscreen", [](const Window& window) { return reply(window.is_fullscreen()); }),
            on_window("is_focused", [](const Window& window) { return reply(window.is_focused()); }),
            on_window("scale_factor", [](const Window& window) { return reply(window.scale_factor()); }),
            on_window("inner_size", [](const Window& window) -> Reply {
                SIRM_TRY(auto size, window.inner_size());
                return size_json(size);
            }),
            on_window("title", [](const Window& window) { return reply(window.title()); }),
        },
    };
}

}  // namespace

const CommandModule& window_commands() {
    static const CommandModule module = make_module();
    return module;
}

}  // namespace shell::detail
