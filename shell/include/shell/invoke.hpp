#pragma once
// A page's command call as a plugin's command handler receives it: the command name, the JSON arguments,
// the calling web view and its window (injected by the shell, never read from the page), the app handle,
// and a responder that answers exactly once.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "shell/app_handle.hpp"
#include "shell/error.hpp"
#include "shell/webview.hpp"
#include "shell/window.hpp"

namespace shell {

class Responder {
public:
    // Receives the one answer: `ok` with the JSON text of the value, or not `ok` with the JSON text of the
    // error string.
    using Sink = std::function<void(bool ok, std::string json_text)>;

    explicit Responder(Sink sink);

    void resolve(const nlohmann::json& value) const;
    void resolve_null() const;
    void reject(std::string_view error_text) const;
    void reject(const Error& error) const { reject(error.text()); }
    // True once an answer went out; later answers are ignored.
    [[nodiscard]] bool answered() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

class Invoke {
public:
    Invoke(std::string command, std::shared_ptr<const nlohmann::json> args, Webview webview, Window window,
           AppHandle app, Responder responder);

    // The command name without the "plugin:<name>|" prefix.
    [[nodiscard]] const std::string& command() const { return command_; }
    // A JSON object of named arguments.
    [[nodiscard]] const nlohmann::json& args() const { return *args_; }
    [[nodiscard]] const Webview& webview() const { return webview_; }
    [[nodiscard]] const Window& window() const { return window_; }
    [[nodiscard]] const AppHandle& app() const { return app_; }
    [[nodiscard]] const Responder& responder() const { return responder_; }
    // The calling page's document (the shell sets it): channels passed in the call belong to it.
    [[nodiscard]] std::uint64_t document() const { return document_; }
    void set_document(std::uint64_t document) { document_ = document; }

private:
    std::string command_;
    std::shared_ptr<const nlohmann::json> args_;
    Webview webview_;
    Window window_;
    AppHandle app_;
    Responder responder_;
    std::uint64_t document_ = 0;
};

// Returns true when the handler took the call over (it answers through the responder, now or later); false
// leaves the call to the shell, which answers "Command <name> not found".
using CommandHandler = std::function<bool(Invoke& invoke)>;

}  // namespace shell
