// Started as a copy of itself in a scratch folder: puts the file named by its argument in place of its
// own executable, as an install does, then restarts through the app's normal exit path. What starts then
// is whatever is at its path; a probe that finds itself started again ends at once with 7.
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "shell/app.hpp"
#include "shell/plugins/updater/install.hpp"

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    if (std::getenv("SIRM_RESTART_PROBE_STARTED") != nullptr) return 7;
    ::setenv("SIRM_RESTART_PROBE_STARTED", "1", 1);
    std::ifstream in(argv[1], std::ios::binary);
    const std::string package((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto self = shell::updater::running_executable();
    if (!self) return 3;
    if (!shell::updater::replace_executable(
            *self, {reinterpret_cast<const std::uint8_t*>(package.data()), package.size()})) {
        return 4;
    }

    shell::ContextView context;
    context.identifier = "com.example.restart-probe";
    context.product_name = "Restart Probe";
    context.version = "0.84.0";
    context.plugin_config = [](std::string_view) -> const nlohmann::json* { return nullptr; };
    shell::AppBuilder builder;
    builder.setup([](const shell::AppHandle& app) -> sirm::Result<void, std::string> {
        app.restart();
        return {};
    });
    auto app = std::move(builder).build(std::move(context));
    if (!app) return 5;
    app->run();
    return 6;  // the restart did not happen
}
