/*
 * Carries a page's command call and its answer. Copies of a `Responder` share one state, which
 * passes the first answer to the sink as JSON text and ignores later ones; when the last copy goes
 * unanswered, the state rejects the call itself.
 */
#include "shell/invoke.hpp"

#include <atomic>

#include <nlohmann/json.hpp>

namespace shell {

struct Responder::State {
    explicit State(Sink s) : sink(std::move(s)) {}
    // A call that no one answered still gets its one answer, so the page's promise settles.
    ~State() {
        if (!answered.exchange(true) && sink) sink(false, nlohmann::json("the command was dropped unanswered").dump());
    }
    bool answer(bool ok, std::string json) {
        // The atomic exchange lets exactly one caller through, even when two threads answer at
        // once.
        if (answered.exchange(true)) return false;
        if (sink) sink(ok, std::move(json));
        return true;
    }
    Sink sink;
    std::atomic<bool> answered{false};
};

Responder::Responder(Sink sink) : state_(std::make_shared<State>(std::move(sink))) {}

void Responder::resolve(const nlohmann::json& value) const {
    // With `replace`, invalid UTF-8 in a string becomes the replacement character; the default
    // handler would throw.
    state_->answer(true, value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

void Responder::resolve_null() const { state_->answer(true, "null"); }

void Responder::reject(std::string_view error_text) const {
    state_->answer(false, nlohmann::json(std::string(error_text)).dump(-1, ' ', false,
                                                                     nlohmann::json::error_handler_t::replace));
}

bool Responder::answered() const { return state_->answered.load(); }

// Null `args` become an empty object, so `args_` always points at a JSON value.
Invoke::Invoke(std::string command, std::shared_ptr<const nlohmann::json> args, Webview webview, Window window,
               AppHandle app, Responder responder)
    : command_(std::move(command)),
      args_(args ? std::move(args) : std::make_shared<const nlohmann::json>(nlohmann::json::object())),
      webview_(std::move(webview)),
      window_(std::move(window)),
      app_(std::move(app)),
      responder_(std::move(responder)) {}

}  // namespace shell
