#pragma once
// What the contract cases need to see of a backend beyond the shell's interface: the user's actions on a
// window (close button, resize, move), what is drawn where, and, where there is a page engine, a script's
// answer. One probe per backend; the cases are the same.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/app.hpp"

namespace contract {

class Probe {
public:
    virtual ~Probe() = default;

    virtual void attach(const shell::AppHandle& app) = 0;
    // Runs the main loop's work until `done` holds; false on timeout.
    virtual bool pump_until(const std::function<bool()>& done,
                            std::chrono::milliseconds timeout = std::chrono::milliseconds(15000)) = 0;
    // The scale factor windows get in this run (GDK_SCALE).
    [[nodiscard]] virtual double scale() const = 0;

    // A screen with one monitor the size of the display (where the backend lets a test set the screen).
    virtual void use_single_monitor() {}
    virtual void press_close_button(const shell::Window& window) = 0;
    virtual void user_resize(const shell::Window& window, shell::LogicalSize size) = 0;
    virtual void user_move(const shell::Window& window, shell::LogicalPosition position) = 0;

    [[nodiscard]] virtual shell::LogicalRect drawn_bounds(const shell::Webview& webview) = 0;
    // Web view labels in drawing order, bottom first.
    [[nodiscard]] virtual std::vector<std::string> stacking(const shell::Window& window) = 0;
    [[nodiscard]] virtual bool drawn_visible(const shell::Webview& webview) = 0;
    [[nodiscard]] virtual int documents_loaded(const shell::Webview& webview) = 0;
    // Runs `body` as an async function in the page's top frame; its JSON result, or nothing where the
    // backend has no page engine.
    [[nodiscard]] virtual std::optional<std::string> run_script(const shell::Webview& webview,
                                                                const std::string& body) = 0;
    virtual void activate_menu_item(const std::string& id) = 0;
    // Presses F10 in the window; true when the application menu popped up.
    [[nodiscard]] virtual bool menu_pops_up_on_f10(const shell::Window& window) = 0;
};

std::unique_ptr<Probe> make_probe();

}  // namespace contract
