/*
 * Supplies operating system facts from fixed Linux values, uname, gethostname and the locale
 * variables. Failed system calls give empty strings instead of errors. The locale parser takes its
 * variable lookup as a parameter, so it can run without the real environment.
 */
#include "shell/plugins/os/os_info.hpp"

#include <sys/utsname.h>
#include <unistd.h>

#include <array>
#include <cstdlib>

namespace shell::os {
namespace {

utsname kernel() {
    utsname info{};
    if (::uname(&info) != 0) return utsname{};
    return info;
}

}  // namespace

std::string platform() { return "linux"; }
std::string arch() { return kernel().machine; }
std::string version() { return kernel().release; }
std::string family() { return "unix"; }
std::string os_type() { return "linux"; }
std::string exe_extension() { return ""; }

std::string hostname() {
    std::array<char, 256> name{};
    // One byte less than the buffer is offered, so the zeroed last byte ends the name even if it
    // was cut.
    if (::gethostname(name.data(), name.size() - 1) != 0) return {};
    return name.data();
}

std::optional<std::string> locale(const EnvLookup& env) {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const std::optional<std::string> value = env(name);
        if (!value || value->empty()) continue;
        // language[_territory][.codeset][@modifier] → language[-territory]
        std::string tag = value->substr(0, value->find_first_of(".@"));
        // The first non-empty variable decides: LC_ALL=C gives nothing even when LANG is
        // "en_US.UTF-8". Otherwise "de_DE.UTF-8" is cut to "de_DE" and returned as "de-DE".
        if (tag == "C" || tag == "POSIX" || tag.empty()) return std::nullopt;
        for (char& c : tag) {
            if (c == '_') c = '-';
        }
        return tag;
    }
    return std::nullopt;
}

std::optional<std::string> locale() {
    return locale([](std::string_view name) -> std::optional<std::string> {
        const char* value = std::getenv(std::string(name).c_str());
        return value ? std::optional<std::string>(value) : std::nullopt;
    });
}

}  // namespace shell::os
