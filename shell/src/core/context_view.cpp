/*
 * Builds a narrow view of the app's context: a few values are copied out, while plugin settings,
 * assets and the access table are reached through the shared record. Missing plugin settings give
 * a null pointer, and a missing asset store gives an empty optional.
 */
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
    // Every member below refers into the record, so each keeps it alive.
    view.plugin_config = [context](std::string_view name) -> const nlohmann::json* {
        const JsonValue* value = context->config.plugin_config(name);
        return value != nullptr ? &value->json() : nullptr;
    };
    view.asset = [context](std::string_view path) -> std::optional<std::vector<std::uint8_t>> {
        if (!context->assets) return std::nullopt;
        return context->assets->get(path);
    };
    if (context->config.app.with_global_api && context->global_api_scripts) {
        view.page_scripts = *context->global_api_scripts;
    }
    // This constructor shares ownership of the whole context but points at the table inside it, so
    // holding the table keeps the context alive.
    view.access_table = std::shared_ptr<const CommandAccessTable>(context, &context->authority.access_table);
    return view;
}

}  // namespace shell
