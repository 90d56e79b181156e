#pragma once
// Nothing may escape into the loop: a throwing task or handler is reported and the loop goes on.
#include <cstdio>
#include <exception>

namespace shell::detail {

template <class F>
void run_guarded(const char* what, F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "shell: %s failed: %s\n", what, e.what());
    } catch (...) {
        std::fprintf(stderr, "shell: %s failed\n", what);
    }
}

}  // namespace shell::detail
