// state-probe: reads one JSON object per line on stdin, {"kind": "window-state" | "app-state", "path": text},
// reads that file with the program's own strict reader and prints one JSON object per line: what the file
// holds ({"ok": true, "windows": [...]} or {"ok": true, "versions": {...}, "httpPort": n | null}), or
// {"ok": false, "error": text} when the file is missing or does not read.
#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>
#include <string>

#include "window_manager_plugin/app_cache/models.hpp"
#include "tools/json_lines.hpp"
#include "window_manager_plugin/window_manager/session_file.hpp"

namespace {

using nlohmann::json;

json failure(std::string text) { return json{{"ok", false}, {"error", std::move(text)}}; }

json window_state(const std::string& text) {
    auto snapshot = window_manager_plugin::window_manager::parse_snapshot(text);
    if (!snapshot) return failure(snapshot.error().text());
    json windows = json::array();
    for (const auto& window : snapshot->windows) {
        json tabs = json::array();
        for (const auto& tab : window.tabs) tabs.push_back(json{{"id", tab.id}, {"url", tab.url.href()}});
        windows.push_back(json{{"id", window.id}, {"active_tab_id", window.active_tab_id}, {"tabs", tabs}});
    }
    return json{{"ok", true}, {"windows", windows}};
}

json app_state(const std::string& text) {
    auto state = window_manager_plugin::app_cache::deserialize_app_state(text);
    if (!state) return failure(state.error().message);
    json versions = json::object();
    for (const auto& [app, version] : state->versions) versions[app] = version;
    return json{{"ok", true}, {"versions", versions}, {"httpPort", state->http_port ? json(*state->http_port) : json()}};
}

json answer(const json& request) {
    const auto kind = request.at("kind").get<std::string>();
    const auto path = request.at("path").get<std::string>();
    std::ifstream file(path, std::ios::binary);
    if (!file) return failure("cannot open " + path);
    std::ostringstream content;
    content << file.rdbuf();
    if (kind == "window-state") return window_state(content.str());
    if (kind == "app-state") return app_state(content.str());
    return failure("unknown kind " + kind);
}

}  // namespace

int main() { return sirm::tools::run_json_lines(answer); }
