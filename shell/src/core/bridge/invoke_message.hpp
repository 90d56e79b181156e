#pragma once
// A command call as the page script sends it through the relay:
//   {"id": <call number>, "cmd": "<command key>", "args": {<named arguments>}}
// and the split of a command key into plugin and command ("plugin:" + plugin + "|" + command).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "support/result/result.hpp"

namespace shell::detail {

struct InvokeMessage {
    std::uint64_t id = 0;
    std::string cmd;
    nlohmann::json args = nlohmann::json::object();
};

struct MessageError {
    std::optional<std::uint64_t> id;  // known when the message got that far: the call can be rejected
    std::string text;
};

[[nodiscard]] sirm::Result<InvokeMessage, MessageError> parse_invoke_message(std::string_view text);

struct CommandKey {
    std::string_view plugin;
    std::string_view command;
};
// Nothing for a key without "plugin:" or without "|".
[[nodiscard]] std::optional<CommandKey> split_command_key(std::string_view key);

// The answer for a command that no handler takes.
[[nodiscard]] std::string not_found_text(std::string_view command);

}  // namespace shell::detail
