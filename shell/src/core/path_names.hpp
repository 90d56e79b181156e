#pragma once
// Path names computed as text, the POSIX way (the page API's path module): nothing here touches the disk.
#include <string>
#include <string_view>
#include <vector>

namespace shell::detail::path_names {

inline constexpr char separator = '/';
inline constexpr char delimiter = ':';

// "." and ".." resolved, runs of "/" made one; a trailing "/" stays; "" is ".".
[[nodiscard]] std::string normalize(std::string_view path);
// The non-empty parts joined with "/", then normalized; nothing to join is ".".
[[nodiscard]] std::string join(const std::vector<std::string>& parts);
// The parts taken from the right until one is absolute, in front of `current_folder`; normalized, without
// a trailing "/".
[[nodiscard]] std::string resolve(const std::vector<std::string>& parts, std::string_view current_folder);
[[nodiscard]] std::string dirname(std::string_view path);
// The last part; without `ext` at its end when given (and not the whole part).
[[nodiscard]] std::string basename(std::string_view path, std::string_view ext = {});
// From the last "." of the last part ("" when there is none, or it only starts the part).
[[nodiscard]] std::string extname(std::string_view path);
[[nodiscard]] bool is_absolute(std::string_view path);

}  // namespace shell::detail::path_names
