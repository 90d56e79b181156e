#include "launcher.hpp"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <thread>

extern char** environ;

namespace shell::detail {

sirm::Result<void, Error> spawn_detached(const std::vector<std::string>& argv) {
    if (argv.empty()) return sirm::fail(Error(ErrorKind::InvalidArgument, "no program to start"));
    std::vector<std::string> copies = argv;
    std::vector<char*> raw;
    for (auto& arg : copies) raw.push_back(arg.data());
    raw.push_back(nullptr);
    pid_t pid = 0;
    const int rc = ::posix_spawnp(&pid, raw[0], nullptr, nullptr, raw.data(), environ);
    if (rc != 0) {
        return sirm::fail(Error::io("failed to start " + argv[0] + ": " + std::strerror(rc)));
    }
    // Reap the child whenever it ends, so it leaves no zombie behind.
    std::thread([pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return {};
}

sirm::Result<void, Error> open_with_default_handler(const std::string& target) {
    // "--" is not understood by xdg-open; a target starting with "-" would read as an option, so make it a
    // path that cannot.
    std::string safe = target;
    if (!safe.empty() && safe.front() == '-') safe = "./" + safe;
    return spawn_detached({"xdg-open", safe});
}

}  // namespace shell::detail
