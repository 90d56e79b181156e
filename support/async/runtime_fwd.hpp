#pragma once
// Light forward declarations of the async runtime for headers that only pass a runtime around.
// Include "support/async/runtime.hpp" where tasks are spawned or awaited.
namespace sirm::async {

class Runtime;

// The program's async runtime: created on first use, lives until the process exits.
Runtime& default_runtime();

}  // namespace sirm::async
