#pragma once
// Facts about the operating system, as the os plugin answers them on Linux.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace shell::os {

[[nodiscard]] std::string platform();       // "linux"
[[nodiscard]] std::string arch();           // the processor as the kernel names it: "x86_64", "aarch64"
[[nodiscard]] std::string version();        // the kernel release
[[nodiscard]] std::string family();         // "unix"
[[nodiscard]] std::string os_type();        // "linux"
[[nodiscard]] std::string exe_extension();  // "" (executables carry no extension)
[[nodiscard]] std::string hostname();

// The user's language as a BCP 47 tag ("en-US"), from LC_ALL, LC_MESSAGES or LANG in that order;
// nothing for the C and POSIX locales or when none is set.
using EnvLookup = std::function<std::optional<std::string>(std::string_view name)>;
[[nodiscard]] std::optional<std::string> locale(const EnvLookup& env);
[[nodiscard]] std::optional<std::string> locale();

}  // namespace shell::os
