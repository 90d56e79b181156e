/*
 * Turns a page's message text into a checked call and splits command keys, reporting bad input
 * through return values.
 */
#include "invoke_message.hpp"

namespace shell::detail {

sirm::Result<InvokeMessage, MessageError> parse_invoke_message(std::string_view text) {
    // The false turns exceptions off: bad syntax yields a discarded value, tested next.
    nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) return sirm::fail(MessageError{{}, "the call is not a JSON object"});
    const auto id = doc.find("id");
    // An id such as -1, 1.5 or "7" counts as missing. From here on errors carry the id.
    if (id == doc.end() || !id->is_number_unsigned()) return sirm::fail(MessageError{{}, "the call has no id"});
    InvokeMessage message;
    message.id = id->get<std::uint64_t>();
    const auto cmd = doc.find("cmd");
    if (cmd == doc.end() || !cmd->is_string()) {
        return sirm::fail(MessageError{message.id, "the call names no command"});
    }
    message.cmd = cmd->get<std::string>();
    // Absent or null arguments leave the default empty object in place.
    if (const auto args = doc.find("args"); args != doc.end() && !args->is_null()) {
        if (!args->is_object()) {
            return sirm::fail(MessageError{message.id, "the arguments of " + message.cmd + " are not a JSON object"});
        }
        message.args = std::move(*args);
    }
    return message;
}

std::optional<CommandKey> split_command_key(std::string_view key) {
    constexpr std::string_view prefix = "plugin:";
    if (!key.starts_with(prefix)) return std::nullopt;
    key.remove_prefix(prefix.size());
    // The first bar splits: "plugin:event|emit_to" gives "event" and "emit_to", and further bars
    // stay in the command. Both parts are views into the caller's text.
    const auto bar = key.find('|');
    if (bar == std::string_view::npos) return std::nullopt;
    return CommandKey{key.substr(0, bar), key.substr(bar + 1)};
}

std::string not_found_text(std::string_view command) { return "Command " + std::string(command) + " not found"; }

}  // namespace shell::detail
