#pragma once
// Answers a request for one of the app's own pages (app://localhost/<path>) from the context's assets.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace shell::detail {

struct AppAssetResponse {
    int status = 200;  // 200, or 404 when not even the index page exists
    std::string content_type;
    std::vector<std::uint8_t> body;
    std::string served_path;  // the asset key that answered
};

using AssetLookup = std::function<std::optional<std::vector<std::uint8_t>>(std::string_view path)>;

// The request path (without query or fragment): one trailing "/" removed, percent-decoded, empty meaning
// "/index.html"; then the key, key + ".html", key + "/index.html" and "/index.html" are tried in turn.
[[nodiscard]] AppAssetResponse serve_app_asset(std::string_view request_path, const AssetLookup& lookup);

// The content type for an asset key, by its extension.
[[nodiscard]] std::string content_type_for(std::string_view path);

}  // namespace shell::detail
