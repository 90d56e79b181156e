#pragma once
// The built-in context is made on a thread of its own with a fixed 8 MiB stack, joined before the shell is
// built: that is the start-up order the program keeps. The build itself needs far less (it runs on a few
// tens of KiB); the fixed size only keeps start-up independent of the stack limit the process inherits for
// its main thread.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "shell/context.hpp"
#include "support/result/result.hpp"

namespace qelt_sirm {

inline constexpr std::size_t context_thread_stack_size = 8 * 1024 * 1024;

// Runs `body` on a new thread with an 8 MiB stack and waits for it. Fails with the operating system's
// error text when the thread cannot be started.
[[nodiscard]] sirm::Result<std::optional<shell::AppContext>, std::string> run_on_big_stack(
    std::function<std::optional<shell::AppContext>()> body, std::size_t stack_size = context_thread_stack_size);

// The context thread's body: builds the built-in context (nothing when a built-in pattern failed).
[[nodiscard]] std::optional<shell::AppContext> create_context_on_big_stack();

}  // namespace qelt_sirm
