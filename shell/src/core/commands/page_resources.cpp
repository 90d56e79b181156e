/*
 * Turns the rids that pages send into the objects behind them, and nodes back into JSON. The
 * image, menu and tray lookups share one path: a range check, a fetch from the calling web view's
 * table, then a cast to the expected wrapper, whose inner pointer is returned. References written
 * as pairs are checked for shape first and then take the menu path. A failure at any step travels
 * up as an Error through SIRM_TRY.
 */
#include "page_resources.hpp"

#include "../app_core.hpp"

namespace shell::detail {

namespace {

sirm::Result<std::shared_ptr<Resource>, Error> any_of(Call& call, std::uint64_t rid) {
    // The range is checked before the cast, because cut to 32 bits 4294967297 would become 1 and
    // name a different resource.
    if (rid == 0 || rid > UINT32_MAX) return sirm::fail(ResourceTable::not_found(rid));
    return call.caller_webview()->resources.get<Resource>(static_cast<ResourceId>(rid));
}

}  // namespace

ResourceId add_menu_resource(Call& call, const std::shared_ptr<MenuNode>& node) {
    // The rid is written back to the node because menu_triple reads it from there. Adding the same
    // node again would replace it with the newer rid.
    node->rid = call.caller_webview()->resources.add(std::make_shared<MenuResource>(node));
    return node->rid;
}

sirm::Result<std::shared_ptr<const Image>, Error> image_of(Call& call, std::uint64_t rid) {
    SIRM_TRY(auto resource, any_of(call, rid));
    // The cast gives null for a resource of another type, which turns a mixed-up rid into an
    // error.
    auto image = std::dynamic_pointer_cast<ImageResource>(resource);
    if (!image) return sirm::fail(Error::invalid_argument("resource " + std::to_string(rid) + " is not an image"));
    return image->image;
}

sirm::Result<std::shared_ptr<MenuNode>, Error> menu_node_of(Call& call, std::uint64_t rid, std::optional<MenuKind> kind) {
    SIRM_TRY(auto resource, any_of(call, rid));
    auto menu = std::dynamic_pointer_cast<MenuResource>(resource);
    if (!menu) return sirm::fail(Error::invalid_argument("resource " + std::to_string(rid) + " is not a menu or menu item"));
    // Without a kind, any menu node will do; with one, the match must be exact.
    if (kind && menu->node->kind() != *kind) {
        return sirm::fail(Error::invalid_argument("resource " + std::to_string(rid) + " is a " +
                                  std::string(menu_kind_name(menu->node->kind())) + ", not a " +
                                  std::string(menu_kind_name(*kind))));
    }
    return menu->node;
}

sirm::Result<std::shared_ptr<TrayIcon>, Error> tray_of(Call& call, std::uint64_t rid) {
    SIRM_TRY(auto resource, any_of(call, rid));
    auto tray = std::dynamic_pointer_cast<TrayResource>(resource);
    if (!tray) return sirm::fail(Error::invalid_argument("resource " + std::to_string(rid) + " is not a tray icon"));
    return tray->icon;
}

sirm::Result<std::shared_ptr<MenuNode>, Error> menu_ref_of(Call& call, std::string_view command, std::string_view key,
                                                           const nlohmann::json& value) {
    // The size test comes before the indexing, so value[0] and value[1] exist when they are read.
    if (!value.is_array() || value.size() != 2 || !value[0].is_number_unsigned() || !value[1].is_string()) {
        return sirm::fail(Error::invalid_argument(invalid_argument_text(command, key, "expected [rid, kind], got " + value.dump())));
    }
    SIRM_TRY(MenuKind kind, menu_kind_from_name(value[1].get<std::string>()));
    return menu_node_of(call, value[0].get<std::uint64_t>(), kind);
}

sirm::Result<std::vector<std::uint8_t>, Error> bytes_arg(const Invoke& invoke, std::string_view key) {
    const nlohmann::json& args = invoke.args();
    // Arguments that are not an object end up as "missing", like an absent key or a null.
    const auto it = args.is_object() ? args.find(key) : args.end();
    if (it == args.end() || it->is_null()) {
        return sirm::fail(Error::invalid_argument(invalid_argument_text(invoke.command(), key, "missing")));
    }
    if (!it->is_array()) {
        return sirm::fail(Error::invalid_argument(invalid_argument_text(invoke.command(), key, "expected an array of bytes")));
    }
    std::vector<std::uint8_t> out;
    out.reserve(it->size());
    for (const nlohmann::json& byte : *it) {
        // The type test guards the read. One bad element, such as 256, -1 or 1.5, fails the whole
        // array, so no partial data is returned.
        if (!byte.is_number_unsigned() || byte.get<std::uint64_t>() > 255) {
            return sirm::fail(Error::invalid_argument(invalid_argument_text(invoke.command(), key,
                                                            "expected an array of bytes, found " + byte.dump())));
        }
        out.push_back(static_cast<std::uint8_t>(byte.get<std::uint64_t>()));
    }
    return out;
}

nlohmann::json menu_triple(const MenuNode& node) {
    return nlohmann::json::array({node.rid, node.id(), menu_kind_name(node.kind())});
}

}  // namespace shell::detail
