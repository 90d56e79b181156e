#pragma once
// The shell's one error type. Pages receive `text()`; callers branch on `kind`.
#include <string>
#include <utility>

namespace shell {

enum class ErrorKind {
    Io,                      // an I/O failure; the text is its message
    WindowNotFound,          // a lookup by label found no window: "window not found"
    WebviewNotFound,         // a lookup by label found no web view: "webview not found"
    FailedToReceiveMessage,  // "failed to receive message"
    LabelInUse,              // a window or web view with that label exists already
    Closed,                  // the window or web view was destroyed before the operation ran
    InvalidArgument,         // a malformed option or argument
    PathUnavailable,         // a per-user folder cannot be resolved
    PluginInitialization,    // a plugin's initialisation failed during the build
    Setup,                   // the application setup hook failed
    EventLoopGone,           // the main thread no longer runs the event loop
    Backend,                 // the platform refused an operation
};

class Error {
public:
    Error(ErrorKind kind, std::string message) : kind_(kind), message_(std::move(message)) {}

    static Error io(std::string message) { return {ErrorKind::Io, std::move(message)}; }
    static Error window_not_found() { return {ErrorKind::WindowNotFound, {}}; }
    // "window not found: L" / "webview not found: L" for a lookup by label.
    static Error window_not_found(std::string label) { return {ErrorKind::WindowNotFound, std::move(label)}; }
    static Error webview_not_found(std::string label) { return {ErrorKind::WebviewNotFound, std::move(label)}; }
    static Error failed_to_receive_message() { return {ErrorKind::FailedToReceiveMessage, {}}; }
    static Error invalid_argument(std::string message) { return {ErrorKind::InvalidArgument, std::move(message)}; }

    [[nodiscard]] ErrorKind kind() const { return kind_; }
    [[nodiscard]] const std::string& message() const { return message_; }
    // The display text: fixed for the kinds that pages know by text, otherwise the message.
    [[nodiscard]] std::string text() const;

    friend bool operator==(const Error&, const Error&) = default;

private:
    ErrorKind kind_;
    std::string message_;
};

}  // namespace shell
