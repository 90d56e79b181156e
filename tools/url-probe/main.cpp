// url-probe: reads one JSON object per line on stdin, {"input": text, "base": text?, "setPort": n?}, and
// prints one JSON object per line with the parsed URL's parts, or {"ok": false} when parsing fails.
// A line that is not such an object prints {"error": ...} so a comparison shows it.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>

#include "support/url/url.hpp"
#include "tools/json_lines.hpp"

namespace {

using nlohmann::json;
using sirm::url::Url;

json parts(const Url& url) {
    return json{{"ok", true},
                {"href", url.href()},
                {"protocol", url.protocol()},
                {"username", url.username()},
                {"password", url.password()},
                {"hostname", url.hostname()},
                {"port", url.port()},
                {"pathname", url.pathname()},
                {"search", url.search()},
                {"hash", url.hash()}};
}

json answer(const json& request) {
    const std::string input = request.at("input").get<std::string>();
    std::optional<Url> base;
    if (request.contains("base")) {
        auto parsed_base = Url::parse(request.at("base").get<std::string>());
        if (!parsed_base) return json{{"ok", false}};
        base = std::move(*parsed_base);
    }
    auto url = Url::parse(input, base ? &*base : nullptr);
    if (!url) return json{{"ok", false}};
    json out = parts(*url);
    if (request.contains("setPort")) {
        const auto port = request.at("setPort").get<std::uint16_t>();
        out["setPortOk"] = url->set_port(port);
        out["hrefAfterPort"] = url->href();
    }
    return out;
}

}  // namespace

int main() { return sirm::tools::run_json_lines(answer); }
