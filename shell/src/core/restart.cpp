#include "restart.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "support/log/init.hpp"

namespace shell::detail {
namespace {

constexpr const char* self_link = "/proc/self/exe";

std::string read_started_executable() {
    std::error_code error;
    const std::filesystem::path path = std::filesystem::read_symlink(self_link, error);
    return error ? std::string(self_link) : path.string();
}

// Read as the program is loaded, while the link still names the file the program was started from. An
// update later puts a new file at that path, and from then on the link names the old, unlinked file: a
// restart through it would start the old version again.
const std::string started_executable = read_started_executable();

}  // namespace

void restart_process() {
    // The arguments the process was started with, NUL-separated.
    std::ifstream cmdline("/proc/self/cmdline", std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
    std::vector<std::string> args;
    std::string current;
    for (char c : all) {
        if (c == '\0') {
            args.push_back(current);
            current.clear();
        } else {
            current.push_back(c);
        }
    }
    if (args.empty()) args.emplace_back(self_link);
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    sirm::log::flush();  // the new image starts without the records still on their way
    std::fflush(nullptr);
    ::execv(started_executable.c_str(), argv.data());
    // Nothing at that path any more: start the running version again.
    ::execv(self_link, argv.data());
    std::fprintf(stderr, "shell: restart failed: %s\n", std::strerror(errno));
}

}  // namespace shell::detail
