/*
 * Gives each error its text: not-found kinds prefix their message when there is one, a failed
 * receive ignores it, and other kinds return it unchanged.
 */
#include "shell/error.hpp"

namespace shell {

std::string Error::text() const {
    switch (kind_) {
        case ErrorKind::WindowNotFound:
            return message_.empty() ? "window not found" : "window not found: " + message_;
        case ErrorKind::WebviewNotFound:
            return message_.empty() ? "webview not found" : "webview not found: " + message_;
        case ErrorKind::FailedToReceiveMessage:
            return "failed to receive message";
        default:
            return message_;
    }
}

}  // namespace shell
