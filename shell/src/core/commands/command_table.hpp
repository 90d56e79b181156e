#pragma once
// The shell's own command modules as tables. A module ("window", "path", ...) is one table of rows; a row
// names a command, says how its arguments are read, where it runs and what it does. The dispatcher, the
// tests and anything that lists the shell's commands read these rows, so each name is written once.
//
// Adding a module: write `const CommandModule& xyz_commands()` in its own file (rows made with
// `command<Args>(...)`), and list it once in command_modules.cpp.
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/channel.hpp"
#include "shell/error.hpp"
#include "shell/invoke.hpp"
#include "support/result/result.hpp"

namespace shell::detail {

class AppCore;
struct WebviewRecord;
struct WindowRecord;

// Where a command's body runs. Window and web-view work belongs to the main thread; pure computations
// run on whichever thread the call arrived on.
enum class Runs : std::uint8_t { OnMainThread, Anywhere };

// What a body has at hand: the shell's core and the call (its caller's web view and window, its responder).
struct Call {
    AppCore& core;
    Invoke& invoke;

    // The caller's own records.
    [[nodiscard]] const std::shared_ptr<WebviewRecord>& caller_webview() const { return invoke.webview().record(); }
    [[nodiscard]] const std::shared_ptr<WindowRecord>& caller_window() const { return invoke.window().record(); }
    // The live window or web view named `label`, the caller's own when there is no label; otherwise
    // "window not found: L" / "webview not found: L".
    [[nodiscard]] sirm::Result<std::shared_ptr<WindowRecord>, Error> window(const std::optional<std::string>& label) const;
    [[nodiscard]] sirm::Result<std::shared_ptr<WebviewRecord>, Error> webview(const std::optional<std::string>& label) const;
};

// A body's answer: the JSON value to resolve with, or the error whose text the page receives. A body that
// answers through the responder itself (later, from another thread) may return anything; the first answer
// counts.
using Reply = sirm::Result<nlohmann::json, Error>;

// Commands without arguments read this.
struct NoArgs {};
inline sirm::Result<NoArgs, Error> no_args(const Invoke&) { return NoArgs{}; }

// Commands that address a resource of the caller's table by its `rid`.
struct RidArgs {
    std::uint64_t rid = 0;
};
inline sirm::Result<RidArgs, Error> rid_args(const Invoke& invoke) {
    SIRM_TRY(auto rid, arg<std::uint64_t>(invoke, "rid"));
    return RidArgs{rid};
}

// Commands that address a window or web view by an optional `label`.
struct LabelArgs {
    std::optional<std::string> label;
};
inline sirm::Result<LabelArgs, Error> label_args(const Invoke& invoke) {
    SIRM_TRY(auto label, optional_arg<std::string>(invoke, "label"));
    return LabelArgs{std::move(label)};
}

struct CommandRow {
    std::string_view name;
    Runs runs = Runs::OnMainThread;
    // Reads the arguments and runs the body with them; an argument error is the reply.
    std::function<Reply(Call&)> run;
};

template <class Args>
using ArgsReader = sirm::Result<Args, Error> (*)(const Invoke&);
template <class Args>
using CommandBody = Reply (*)(Call&, Args&);

template <class Args>
[[nodiscard]] CommandRow command(std::string_view name, Runs runs, ArgsReader<Args> read, CommandBody<Args> body) {
    return CommandRow{name, runs, [read, body](Call& call) -> Reply {
                          SIRM_TRY(Args args, read(call.invoke));
                          return body(call, args);
                      }};
}

struct CommandModule {
    std::string_view name;  // the plugin name of the command keys: "plugin:<name>|<command>"
    std::vector<CommandRow> rows;

    [[nodiscard]] const CommandRow* find(std::string_view command) const;
};

// Replies for bodies that only report success.
inline Reply done(const sirm::Result<void, Error>& result) {
    if (!result) return sirm::fail(result.error());
    return nlohmann::json(nullptr);
}
template <class T>
Reply reply(const sirm::Result<T, Error>& result) {
    if (!result) return sirm::fail(result.error());
    return nlohmann::json(*result);
}

}  // namespace shell::detail
