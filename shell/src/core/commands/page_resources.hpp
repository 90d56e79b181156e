// The resources of the image, menu and tray modules in a web view's table, and the arguments that name
// them or carry their data.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "../image/image.hpp"
#include "../page_menu/menu_node.hpp"
#include "../resource_table.hpp"
#include "../tray/tray_icon.hpp"
#include "command_table.hpp"

namespace shell::detail {

struct ImageResource : Resource {
    explicit ImageResource(std::shared_ptr<const Image> image_) : image(std::move(image_)) {}
    std::shared_ptr<const Image> image;
};

// Closing a menu or item takes it out of every menu holding it; a closed menu leaves where it is shown.
struct MenuResource : Resource {
    explicit MenuResource(std::shared_ptr<MenuNode> node_) : node(std::move(node_)) {}
    void release() override { node->close(); }
    std::shared_ptr<MenuNode> node;
};

struct TrayResource : Resource {
    explicit TrayResource(std::shared_ptr<TrayIcon> icon_) : icon(std::move(icon_)) {}
    void release() override { icon->close(); }
    std::shared_ptr<TrayIcon> icon;
};

// Adds the node to the caller's table and notes its rid on it.
ResourceId add_menu_resource(Call& call, const std::shared_ptr<MenuNode>& node);

// A rid in the caller's table that names the wanted kind of resource; otherwise "resource not found: N"
// or a text naming what it is instead.
[[nodiscard]] sirm::Result<std::shared_ptr<const Image>, Error> image_of(Call& call, std::uint64_t rid);
[[nodiscard]] sirm::Result<std::shared_ptr<MenuNode>, Error> menu_node_of(Call& call, std::uint64_t rid,
                                                                          std::optional<MenuKind> kind = {});
[[nodiscard]] sirm::Result<std::shared_ptr<TrayIcon>, Error> tray_of(Call& call, std::uint64_t rid);

// `[rid, kind]`, as pages name a menu or item.
[[nodiscard]] sirm::Result<std::shared_ptr<MenuNode>, Error> menu_ref_of(Call& call, std::string_view command,
                                                                         std::string_view key,
                                                                         const nlohmann::json& value);

// Binary data as it travels: an array of integers 0-255.
[[nodiscard]] sirm::Result<std::vector<std::uint8_t>, Error> bytes_arg(const Invoke& invoke, std::string_view key);

// [rid, id, kind] of a node, as menus answer.
[[nodiscard]] nlohmann::json menu_triple(const MenuNode& node);

}  // namespace shell::detail
