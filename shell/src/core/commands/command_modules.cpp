/*
 * Holds the list of the shell's command modules and runs single rows out of them. A module is
 * found by name, then a row by command name, both by a linear scan that gives null for no match.
 * run_command_row then picks the thread, and the row's reply reaches the page through the invoke's
 * responder.
 */
#include "command_modules.hpp"

#include <algorithm>
#include <array>

#include "../app_core.hpp"

namespace shell::detail {

std::span<const CommandModule* const> shell_command_modules() {
    static const std::array modules = {
        &app_commands(),       &event_commands(), &image_commands(),   &menu_commands(), &path_commands(),
        &resources_commands(), &tray_commands(),  &webview_commands(), &window_commands(),
    };
    return modules;
}

const CommandModule* find_shell_command_module(std::string_view plugin) {
    for (const CommandModule* module : shell_command_modules()) {
        if (module->name == plugin) return module;
    }
    return nullptr;
}

const CommandRow* CommandModule::find(std::string_view command) const {
    const auto it = std::find_if(rows.begin(), rows.end(), [&](const CommandRow& row) { return row.name == command; });
    return it == rows.end() ? nullptr : &*it;
}

namespace {

void answer(const Invoke& invoke, const Reply& reply) {
    // A body may already have answered through the responder; what it returned is then dropped.
    if (invoke.responder().answered()) return;
    if (reply) {
        invoke.responder().resolve(*reply);
    } else {
        invoke.responder().reject(reply.error());
    }
}

void run_now(AppCore& core, const CommandRow& row, Invoke& invoke) {
    Call call{core, invoke};
    try {
        answer(invoke, row.run(call));
    } catch (const std::exception& e) {
        // Nothing a page sends may end the program: a body that throws answers with what it threw.
        answer(invoke, sirm::fail(Error(ErrorKind::InvalidArgument, e.what())));
    }
}

}  // namespace

void run_command_row(AppCore& core, const CommandRow& row, Invoke invoke) {
    if (row.runs == Runs::Anywhere || core.is_main_thread()) {
        run_now(core, row, invoke);
        return;
    }
    // Held weakly, so a queued call does not keep the core alive and does not run once the core is
    // gone. The row is captured by reference and must outlive the queue, as the static module
    // tables do.
    std::weak_ptr<AppCore> weak = core.weak_from_this();
    core.post([weak, &row, invoke]() mutable {
        if (auto owner = weak.lock()) run_now(*owner, row, invoke);
    });
}

}  // namespace shell::detail
