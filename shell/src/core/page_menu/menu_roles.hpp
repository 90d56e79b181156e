#pragma once
// Where page menus are shown for good: the application menu (the one F10 opens) and each window's menu
// bar. A shown menu follows its tree's changes and goes when it is closed. Main thread only.
#include <map>
#include <memory>
#include <string>

#include "menu_node.hpp"

namespace shell::detail {

class AppCore;
class Backend;
struct WindowRecord;

class MenuRoles {
public:
    explicit MenuRoles(Backend& backend) : backend_(backend) {}
    MenuRoles(const MenuRoles&) = delete;
    MenuRoles& operator=(const MenuRoles&) = delete;
    ~MenuRoles();

    // Each answers the menu it replaced; null when there was none (or the program's own application menu).
    std::shared_ptr<MenuNode> set_app_menu(std::shared_ptr<MenuNode> menu);
    std::shared_ptr<MenuNode> set_window_menu(const std::shared_ptr<WindowRecord>& window,
                                              std::shared_ptr<MenuNode> menu);
    [[nodiscard]] std::shared_ptr<MenuNode> app_menu() const { return app_.menu; }
    [[nodiscard]] std::shared_ptr<MenuNode> window_menu(const WindowRecord& window) const;

    // The item with this accelerator in the window's menu bar, else in the application menu.
    [[nodiscard]] std::shared_ptr<MenuNode> accelerated(const WindowRecord& window, const Accelerator& accelerator) const;

private:
    struct Role {
        std::shared_ptr<MenuNode> menu;
        int token = 0;
    };
    void drop(Role& role);

    Backend& backend_;
    Role app_;
    std::map<const WindowRecord*, std::pair<std::weak_ptr<WindowRecord>, Role>> windows_;
};

// Carries out the activation of an item shown in `window` (the focused window when null): a predefined
// item acts on that window or its focused web view; any other item toggles if it is a check item and sends
// its id to the page that made it.
void activate_menu_node(AppCore& core, MenuNode& node, const std::shared_ptr<WindowRecord>& window);

}  // namespace shell::detail
