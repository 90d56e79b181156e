#pragma once
// The window manager's command bodies and the mapping of window-manager errors to what pages receive. The
// dispatcher (dispatcher.hpp) reads a call's arguments and runs these and the subscription (subscriptions.hpp).
//
// create_window, add_tab, close_tab, navigate and emit_to run as tasks on the async runtime; switch_tab,
// update_url and subscribe_to_tab_events run on the thread that delivers the call.
#include <functional>
#include <optional>
#include <string>

#include "shell/app_handle.hpp"
#include "shell/error.hpp"
#include "support/async/runtime.hpp"
#include "support/result/result.hpp"
#include "window_manager_plugin/window_manager/error.hpp"

namespace window_manager_plugin::window_manager {

// What a page receives for a window-manager error: the I/O and shell errors keep their texts, a missing
// window is "window not found", everything else "failed to receive message".
[[nodiscard]] shell::Error to_shell_error(WindowManagerError error);

// Emits the event `name` with the JSON text `payload` to the one web view labelled `webview_label`.
using EventEmitter = std::function<sirm::Result<void, shell::Error>(
    const std::string& webview_label, const std::string& name, const std::string& payload)>;

// The bodies. `window_label` is the calling page's window, `webview_label` the calling web view.
[[nodiscard]] sirm::async::Task<sirm::Result<std::string, shell::Error>> create_window_command(
    shell::AppHandle app, std::string url);
[[nodiscard]] sirm::Result<std::string, shell::Error> add_tab_command(const shell::AppHandle& app,
                                                                      const std::string& window_label,
                                                                      const std::string& url);
[[nodiscard]] sirm::Result<void, shell::Error> close_tab_command(const shell::AppHandle& app,
                                                                 const std::string& window_label,
                                                                 const std::string& tab_id);
[[nodiscard]] sirm::Result<void, shell::Error> navigate_command(const shell::AppHandle& app,
                                                                const std::string& window_label,
                                                                const std::string& webview_label,
                                                                const std::string& url);
// `payload`: JSON text, or nullopt when the page gave none (emitted as null).
[[nodiscard]] sirm::Result<void, shell::Error> emit_to_command(const shell::AppHandle& app,
                                                               const std::string& window_label,
                                                               const std::string& tab_id, const std::string& event,
                                                               const std::optional<std::string>& payload,
                                                               const EventEmitter& emit);
[[nodiscard]] sirm::Result<void, shell::Error> switch_tab_command(const shell::AppHandle& app,
                                                                  const std::string& window_label,
                                                                  const std::string& tab_id);
[[nodiscard]] sirm::Result<void, shell::Error> update_url_command(const shell::AppHandle& app,
                                                                  const std::string& window_label,
                                                                  const std::string& webview_label,
                                                                  const std::string& url);

}  // namespace window_manager_plugin::window_manager
