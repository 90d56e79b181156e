// SIGINT and SIGTERM end the GTK loop through the normal exit path.
#include <gtest/gtest.h>

#include <csignal>
#include <nlohmann/json.hpp>

#include "shell/app.hpp"

namespace {

// Runs a whole application once per signal, with a plugin recording the events, and expects an
// orderly exit with code 0.
TEST(GtkLoop, TerminationSignalsEndTheRunThroughExit) {
    for (int signal_number : {SIGTERM, SIGINT}) {
        std::vector<std::string> events;
        shell::Plugin recorder;
        recorder.name = "recorder";
        recorder.on_event = [&](const shell::AppHandle&, const shell::RunEvent& event) {
            // Anything that is not an exit is recorded as "ready", so an extra event of another
            // kind would also break the comparison.
            events.push_back(event.is_exit() ? "exit " + std::to_string(event.exit_code) : "ready");
        };
        shell::AppBuilder builder;
        builder.plugin(recorder).setup([signal_number](const shell::AppHandle& app) -> sirm::Result<void, std::string> {
            auto window = app.create_window({.label = "kept-open"});
            if (!window) return sirm::fail(window.error().text());
            // The signal's default action would kill the test process, so handlers must be in
            // place before setup runs. Nothing here closes the window, so the signal has to end
            // the run.
            std::raise(signal_number);
            return {};
        });
        shell::ContextView context;
        context.identifier = "com.example.signals";
        auto app = std::move(builder).build(std::move(context));
        ASSERT_TRUE(app.has_value()) << app.error().text();
        EXPECT_EQ(app->run(), 0);
        EXPECT_EQ(events, (std::vector<std::string>{"ready", "exit 0"})) << signal_number;
    }
}

}  // namespace
