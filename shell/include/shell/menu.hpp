#pragma once
// The application-wide menu: submenus of standard items and text items with ids. Installed once; a text
// item's activation reaches the menu handler on the main thread with the item's id.
#include <string>
#include <vector>

namespace shell {

enum class StandardItem {
    About,
    Services,    // macOS only: left out on Linux
    Hide,        // macOS only
    HideOthers,  // macOS only
    ShowAll,     // macOS only
    Quit,
    CloseWindow,
    Undo,
    Redo,
    Cut,
    Copy,
    Paste,
    SelectAll,
    Fullscreen,
    Minimize,
};

struct MenuItem {
    enum class Kind { Text, Separator, Standard };
    Kind kind = Kind::Separator;
    std::string id{};    // Text items: what the menu handler receives
    std::string text{};  // Text items: the label
    StandardItem standard = StandardItem::About;
    bool enabled = true;

    static MenuItem text_item(std::string id, std::string text, bool enabled = true) {
        return {Kind::Text, std::move(id), std::move(text), StandardItem::About, enabled};
    }
    static MenuItem separator() { return {}; }
    static MenuItem standard_item(StandardItem item) { return {Kind::Standard, {}, {}, item, true}; }

    friend bool operator==(const MenuItem&, const MenuItem&) = default;
};

struct Submenu {
    std::string title{};
    std::vector<MenuItem> items{};
    bool enabled = true;
    friend bool operator==(const Submenu&, const Submenu&) = default;
};

struct Menu {
    std::vector<Submenu> submenus{};
    friend bool operator==(const Menu&, const Menu&) = default;
};

struct MenuEvent {
    std::string id{};
};

// The menu as this platform shows it: items of other platforms removed, and separators that would then
// lead, trail or double up within a submenu dropped.
[[nodiscard]] Menu menu_for_this_platform(const Menu& menu);

}  // namespace shell
