/*
 * Builds the window manager's errors and turns each into the text that is displayed for it. The
 * two converting constructors keep the original error in the variant and leave the payload empty,
 * while the named factories go through the private constructor, which fills the payload and leaves
 * the variant at monostate. text() relies on this pairing of kind and storage.
 */
#include "window_manager_plugin/window_manager/error.hpp"

#include <utility>

namespace window_manager_plugin::window_manager {

// Kind::Io is set here alone, together with the error_code, so text() can call std::get without a
// check; a factory passing Io or Shell to the private constructor would make it throw.
WindowManagerError::WindowManagerError(std::error_code io_error) : kind_(Kind::Io), wrapped_(io_error) {}

WindowManagerError::WindowManagerError(shell::Error shell_error)
    : kind_(Kind::Shell), wrapped_(std::move(shell_error)) {}

// Only the message is kept, so shell_error() and io_error() both return null for this kind.
WindowManagerError WindowManagerError::json(std::string message) { return {Kind::Json, std::move(message)}; }
// The payload holds the bare id; text() adds the prefix, so "w1" shows as "Window not found: w1".
WindowManagerError WindowManagerError::window_not_found(std::string window_id) {
    return {Kind::WindowNotFound, std::move(window_id)};
}
WindowManagerError WindowManagerError::tab_not_found(std::string tab_id) {
    return {Kind::TabNotFound, std::move(tab_id)};
}
WindowManagerError WindowManagerError::window_error(std::string text) { return {Kind::WindowError, std::move(text)}; }
WindowManagerError WindowManagerError::tab_error(std::string text) { return {Kind::TabError, std::move(text)}; }
WindowManagerError WindowManagerError::state_error(std::string text) { return {Kind::StateError, std::move(text)}; }
WindowManagerError WindowManagerError::state_file_not_found(std::string text) {
    return {Kind::StateFileNotFound, std::move(text)};
}
WindowManagerError WindowManagerError::state_file_corrupted(std::string text) {
    return {Kind::StateFileCorrupted, std::move(text)};
}
WindowManagerError WindowManagerError::lock_error(std::string lock_name) {
    return {Kind::LockError, std::move(lock_name)};
}
WindowManagerError WindowManagerError::empty_window_snapshot() { return {Kind::EmptyWindowSnapshot, {}}; }

std::string WindowManagerError::text() const {
    switch (kind_) {
        case Kind::Io:
            return std::get<std::error_code>(wrapped_).message();
        case Kind::Shell:
            return std::get<shell::Error>(wrapped_).text();
        case Kind::Json:
            return payload_;
        case Kind::WindowNotFound:
            return "Window not found: " + payload_;
        case Kind::TabNotFound:
            return "Tab not found: " + payload_;
        case Kind::WindowError:
            return "Window error: " + payload_;
        case Kind::TabError:
            return "Tab error: " + payload_;
        case Kind::StateError:
            return "State error: " + payload_;
        case Kind::StateFileNotFound:
            return "State file not found: " + payload_;
        case Kind::StateFileCorrupted:
            return "State file corrupted: " + payload_;
        case Kind::LockError:
            return "Lock error: " + payload_;
        case Kind::EmptyWindowSnapshot:
            return "Window snapshot must have at least one tab";
    }
    // Each case above returns, so this is reached only by a value outside the enum. Leaving out a
    // default label lets compilers warn when a new Kind has no case.
    return payload_;
}

}  // namespace window_manager_plugin::window_manager
