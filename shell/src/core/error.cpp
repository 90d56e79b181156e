#include "shell/error.hpp"

namespace shell {

std::string Error::text() const {
    switch (kind_) {
        case ErrorKind::WindowNotFound:
            return "window not found";
        case ErrorKind::WebviewNotFound:
            return "webview not found";
        case ErrorKind::FailedToReceiveMessage:
            return "failed to receive message";
        default:
            return message_;
    }
}

}  // namespace shell
