#include <nlohmann/json.hpp>

#include "shell/app_context_view.hpp"
#include "shell/context.hpp"
#include "support/semver/version.hpp"

namespace shell {

ContextView context_view_of(std::shared_ptr<const AppContext> context) {
    ContextView view;
    view.identifier = context->config.product.identifier;
    view.product_name = context->product_info.name;
    view.version = sirm::semver::to_string(context->product_info.version);
    const AppContext* raw = context.get();
    view.plugin_config = [raw](std::string_view name) -> const nlohmann::json* {
        const JsonValue* value = raw->config.plugin_config(name);
        return value != nullptr ? &value->json() : nullptr;
    };
    view.asset = [raw](std::string_view path) -> std::optional<std::vector<std::uint8_t>> {
        if (!raw->assets) return std::nullopt;
        return raw->assets->get(path);
    };
    if (context->global_api_scripts) view.page_scripts = *context->global_api_scripts;
    view.source = std::move(context);
    return view;
}

}  // namespace shell
