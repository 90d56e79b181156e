#include "window_manager_plugin/src/app_updater.hpp"

#include <gtest/gtest.h>

#include "shell/app.hpp"
#include "shell/headless.hpp"
#include "shell/plugins/updater/updater_plugin.hpp"
#include "support/log/capture.hpp"

namespace {

// Without usable "updater" settings the stage is passed over without a record of its own.
TEST(AppUpdater, NoSettingsMeansNoCheckAndNoRecord) {
    shell::ContextView context;
    context.identifier = "com.example.updater-test";
    context.product_name = "QELT Sirm";
    context.version = "0.84.0";
    context.plugin_config = [](std::string_view) -> const nlohmann::json* { return nullptr; };
    shell::AppBuilder builder;
    builder.plugin(shell::updater::make_plugin());
    auto app = std::move(builder).build(std::move(context));
    ASSERT_TRUE(app.has_value()) << app.error().text();
    shell::headless::Driver driver(app->handle());
    driver.start();

    sirm::log::Capture capture;
    sirm::async::Runtime runtime(1, 1);
    runtime.block_on(window_manager_plugin::check_and_install_app_update(app->handle()));
    for (const auto& record : capture.records()) {
        EXPECT_NE(record.target, "window_manager_plugin::app_updater") << record.message;
    }
    driver.finish();
}

}  // namespace
