#pragma once
// Reading a command call's arguments from its JSON object by key. The error texts are what the page
// receives: they name the command and the key, and for a value of the wrong type carry the JSON reader's
// message; a channel argument that is not a channel reference quotes the value given.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "support/result/result.hpp"

namespace shell {

// Supported: std::string, bool, std::int64_t, std::uint64_t, double, nlohmann::json (any value).
template <class T>
[[nodiscard]] sirm::Result<T, std::string> argument(std::string_view command, const nlohmann::json& args,
                                                    std::string_view key);

// A missing key and a JSON null both read as nothing.
template <class T>
[[nodiscard]] sirm::Result<std::optional<T>, std::string> optional_argument(std::string_view command,
                                                                            const nlohmann::json& args,
                                                                            std::string_view key);

// A channel made by the page, as it travels in the arguments: its id within the calling document.
struct ChannelId {
    std::uint32_t value = 0;
    friend bool operator==(const ChannelId&, const ChannelId&) = default;
};
[[nodiscard]] sirm::Result<ChannelId, std::string> channel_argument(std::string_view command,
                                                                    const nlohmann::json& args, std::string_view key);

// The text form of a channel reference in the arguments ("__CHANNEL__:7"); the page script writes it.
[[nodiscard]] std::string channel_reference_text(ChannelId id);

[[nodiscard]] std::string invalid_argument_text(std::string_view command, std::string_view key,
                                                std::string_view reason);

}  // namespace shell
