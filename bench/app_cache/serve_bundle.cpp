// Serves bundles on a loopback port as the program does, for load tests and the bare-window baseline:
//   app_cache_serve BUNDLE.zip APP [BUNDLE.zip APP ...]
// prints the port on one line and serves until standard input closes.
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>

#include "window_manager_plugin/app_cache/http_server.hpp"
#include "window_manager_plugin/app_cache/mounted_archives.hpp"

int main(int argc, char** argv) {
    using namespace window_manager_plugin::app_cache;
    if (argc < 3 || argc % 2 != 1) {
        std::fprintf(stderr, "usage: %s BUNDLE.zip APP [BUNDLE.zip APP ...]\n", argv[0]);
        return 2;
    }
    auto archives = std::make_shared<MountedArchives>();
    for (int i = 1; i + 1 < argc; i += 2) {
        if (auto mounted = mount_archive(archives->archives, {argv[i + 1], "bench", argv[i]}); !mounted) {
            std::fprintf(stderr, "%s: %s\n", argv[i], mounted.error().error.display().c_str());
            return 1;
        }
    }
    auto server = start_http_server(archives, std::nullopt);
    if (!server) {
        std::fprintf(stderr, "%s\n", server.error().message.c_str());
        return 1;
    }
    std::cout << (*server)->port() << std::endl;
    std::string ignored;
    while (std::getline(std::cin, ignored)) {
    }
    return 0;
}
