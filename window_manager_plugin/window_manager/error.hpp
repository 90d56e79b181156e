#pragma once
// The one error type of the window manager. Three kinds wrap another error unchanged (an I/O error, a shell
// error, a JSON error) and show its own text; the others show a fixed text followed by their payload.
#include <string>
#include <system_error>
#include <variant>

#include "shell/error.hpp"

namespace window_manager_plugin::window_manager {

class WindowManagerError {
public:
    enum class Kind {
        Io,
        Shell,
        Json,
        WindowNotFound,
        TabNotFound,
        WindowError,
        TabError,
        StateError,
        StateFileNotFound,
        StateFileCorrupted,
        LockError,
        EmptyWindowSnapshot,
    };

    // The wrapping kinds convert implicitly, so a failing I/O or shell step can be returned as it is.
    WindowManagerError(std::error_code io_error);  // NOLINT(google-explicit-constructor)
    WindowManagerError(shell::Error shell_error);  // NOLINT(google-explicit-constructor)
    [[nodiscard]] static WindowManagerError json(std::string message);

    [[nodiscard]] static WindowManagerError window_not_found(std::string window_id);
    [[nodiscard]] static WindowManagerError tab_not_found(std::string tab_id);
    [[nodiscard]] static WindowManagerError window_error(std::string text);
    [[nodiscard]] static WindowManagerError tab_error(std::string text);
    [[nodiscard]] static WindowManagerError state_error(std::string text);
    [[nodiscard]] static WindowManagerError state_file_not_found(std::string text);
    [[nodiscard]] static WindowManagerError state_file_corrupted(std::string text);
    [[nodiscard]] static WindowManagerError lock_error(std::string lock_name);
    [[nodiscard]] static WindowManagerError empty_window_snapshot();

    [[nodiscard]] Kind kind() const { return kind_; }
    // The value carried by the non-wrapping kinds (a window id, a lock name, a path and reason, ...).
    [[nodiscard]] const std::string& payload() const { return payload_; }
    // The wrapped errors, for the kinds that carry one.
    [[nodiscard]] const shell::Error* shell_error() const { return std::get_if<shell::Error>(&wrapped_); }
    [[nodiscard]] const std::error_code* io_error() const { return std::get_if<std::error_code>(&wrapped_); }

    // The display text: what log lines and command answers show.
    [[nodiscard]] std::string text() const;

private:
    WindowManagerError(Kind kind, std::string payload) : kind_(kind), payload_(std::move(payload)) {}

    Kind kind_;
    std::string payload_;  // for Json: the JSON error's own text
    std::variant<std::monostate, std::error_code, shell::Error> wrapped_;
};

}  // namespace window_manager_plugin::window_manager
