/*
 * Gathers the built-in configuration, frontend files, product data, access rules, icon and page
 * scripts into one application context. build_context does the work in order, as later steps read
 * what earlier ones stored, and returns the first error it meets. build_context_entry wraps it for
 * a caller that takes only a context or nothing, and deals with errors and memory exhaustion
 * there.
 */
#include "config/context.hpp"

#include <cstdio>
#include <cstdlib>
#include <new>

#include "config/access_grants.hpp"
#include "config/build_settings.hpp"
#include "config/builtin_config.hpp"
#include "config/default_icon.hpp"
#include "config/permission_manifests.hpp"
#include "dist/frontend.hpp"
#include "shell/js/page_scripts.hpp"

namespace sirm::config {

Result<shell::AppContext, ContextError> build_context() {
    shell::AppContext context;
    context.config = make_builtin_config();
    context.assets = std::make_unique<const shell::AssetTable>(frontend_asset_table());

    // The version is kept parsed only.
    const auto version = semver::parse(std::string(product_version));
    // The message names the rejected text along with the parser's reason, because the error
    // carries nothing but this description.
    if (!version)
        return fail(
            ContextError{"version \"" + std::string(product_version) + "\": " + version.error().message});
    context.product_info = shell::ProductInfo{.name = std::string(product_name),
                                              .version = *version,
                                              .authors = product_authors,
                                              .description = product_description,
                                              .package_name = package_name};

    context.authority.permission_manifests = make_permission_manifests();
    // Has to come before the loop below, which walks the table's command_scopes and files each
    // cache under the same scope reference. A pattern that fails to compile leaves the function
    // here, and the half-filled context is dropped.
    SIRM_TRY(context.authority.access_table, make_access_table(build_settings::trusted_site_origins));
    // One cache per command scope; the built-in table has none.
    for (const auto& [scope_ref, values] : context.authority.access_table.command_scopes) {
        context.authority.command_scope_caches.emplace(scope_ref, std::make_unique<shell::ScopeCache>());
    }

    context.default_window_icon = default_window_icon();
    context.isolation_mode = shell::IsolationMode::Plain;
    // Present because the page API is on: the shell's API script, then its plugins' in byte order of names.
    if (context.config.app.with_global_api) context.global_api_scripts = shell::detail::global_api_scripts();
    return context;
}

// An ordinary error becomes an empty optional, so the caller must check before use; its text goes
// to standard error only.
std::optional<shell::AppContext> build_context_entry() {
    try {
        auto context = build_context();
        if (!context) {
            std::fprintf(stderr, "called `Result::unwrap()` on an `Err` value: %s\n",
                         context.error().description.c_str());
            return std::nullopt;
        }
        return std::move(*context);
    } catch (const std::bad_alloc&) {
        // Writes a fixed text without formatting or building a string, since memory has just run
        // out.
        std::fputs("memory allocation failed while building the application context\n", stderr);
        std::abort();
    }
}

}  // namespace sirm::config
