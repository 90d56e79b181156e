/*
 * Lets pages open a URL or the folder around a file through the app handle's open_path. A URL must
 * parse and match the configured scope; a path must be absolute and exist. Both commands produce a
 * Result that one helper turns into the reply, so each handled call is answered once.
 */
#include "shell/plugins/opener/opener_plugin.hpp"

#include <filesystem>

#include <nlohmann/json.hpp>

#include "shell/channel.hpp"
#include "shell/access_table.hpp"
#include "support/url/url.hpp"

namespace shell::opener {
namespace {

// Without an access table or an "opener" entry the scope is empty, and an empty scope allows no
// URL. It is rebuilt from the table for each open_url call.
UrlScope scope_of(const AppHandle& app) {
    const auto& table = app.context().access_table;
    if (!table) return {};
    const auto& scopes = table->global_scopes;
    const auto it = scopes.find("opener");
    return it == scopes.end() ? UrlScope() : UrlScope::from(it->second);
}

void answer(Invoke& invoke, const sirm::Result<void, Error>& result) {
    if (result) {
        invoke.responder().resolve_null();
    } else {
        invoke.responder().reject(result.error());
    }
}

sirm::Result<void, Error> open_url(const AppHandle& app, const UrlScope& scope, const std::string& text) {
    const auto url = sirm::url::Url::parse(text);
    // Only a URL that the scope allows as written reaches the handler, and only in its parsed form.
    if (!url || !scope.allows(text)) {
        return sirm::fail(Error(ErrorKind::InvalidArgument, "Not allowed to open URL " + text));
    }
    return app.open_path(url->href());
}

}  // namespace

// Also callable from the program itself, so it checks the path here and not in the command
// handler.
sirm::Result<void, Error> reveal_item_in_dir(const AppHandle& app, const std::string& path) {
    const std::filesystem::path item(path);
    if (!item.is_absolute()) return sirm::fail(Error(ErrorKind::InvalidArgument, "Not an absolute path: " + path));
    std::error_code error;
    // The error_code overload does not throw; a path that cannot be examined counts as missing.
    if (!std::filesystem::exists(item, error)) {
        return sirm::fail(Error(ErrorKind::InvalidArgument, "No such file or folder: " + path));
    }
    // Normalizing first removes dot segments, so "/srv/a/../b.txt" becomes "/srv/b.txt" and opens
    // "/srv".
    const std::filesystem::path folder = item.lexically_normal().parent_path();
    return app.open_path(folder.empty() ? std::string("/") : folder.string());
}

Plugin make_plugin() {
    Plugin plugin;
    plugin.name = "opener";
    plugin.on_invoke = [](Invoke& invoke) {
        if (invoke.command() == "open_url") {
            auto url = arg<std::string>(invoke, "url");
            answer(invoke, url ? open_url(invoke.app(), scope_of(invoke.app()), *url)
                               : sirm::Result<void, Error>(sirm::fail(url.error())));
            return true;
        }
        if (invoke.command() == "reveal_item_in_dir") {
            auto path = arg<std::string>(invoke, "path");
            answer(invoke, path ? reveal_item_in_dir(invoke.app(), *path)
                                : sirm::Result<void, Error>(sirm::fail(path.error())));
            return true;
        }
        return false;
    };
    return plugin;
}

}  // namespace shell::opener
