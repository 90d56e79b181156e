/*
 * Reads typed arguments of a page's command out of its JSON object and words the error when one is
 * missing or has the wrong type. The argument templates find the value by key, convert it through
 * one shared reader and add the command and key to any failure. Channel references build on the
 * string case and then parse the number behind a fixed prefix.
 */
#include "shell/args.hpp"

#include <charconv>

#include <nlohmann/json.hpp>

#include "support/json/reader.hpp"

namespace shell {
namespace {

constexpr std::string_view channel_prefix = "__CHANNEL__:";

// The pointer refers into args and holds only while args is alive and unchanged. If args is not an
// object, every key counts as absent.
const nlohmann::json* find_value(const nlohmann::json& args, std::string_view key) {
    if (!args.is_object()) return nullptr;
    const auto it = args.find(key);
    return it == args.end() ? nullptr : &*it;
}

// Reads the value through the strict JSON reader so that a wrong type is reported in its words.
template <class T>
sirm::Result<T, std::string> read_value(const nlohmann::json& value) {
    const std::string text = value.dump();
    sirm::json::Reader reader(text);
    auto fail_with = [](const sirm::json::Error& error) { return sirm::fail(error.message); };
    if constexpr (std::is_same_v<T, std::string>) {
        auto read = reader.read_string("a string");
        if (!read) return fail_with(read.error());
        return std::move(read).value();
    } else if constexpr (std::is_same_v<T, bool>) {
        auto read = reader.read_bool("a boolean");
        if (!read) return fail_with(read.error());
        return *read;
    } else if constexpr (std::is_same_v<T, std::uint64_t>) {
        auto read = reader.read_unsigned(UINT64_MAX, "an unsigned integer");
        if (!read) return fail_with(read.error());
        return *read;
    } else if constexpr (std::is_same_v<T, std::int64_t>) {
        auto read = reader.read_signed(INT64_MIN, INT64_MAX, "an integer");
        if (!read) return fail_with(read.error());
        return *read;
    } else if constexpr (std::is_same_v<T, double>) {
        // The check is made on the parsed value, so integers pass too: 3 is read as 3.0. The
        // reader only supplies the wording of the error.
        if (!value.is_number()) return fail_with(reader.invalid_type("a number"));
        return value.get<double>();
    } else {
        // A type without a branch above stops the build here instead of being handed back as raw
        // JSON.
        static_assert(std::is_same_v<T, nlohmann::json>);
        return value;
    }
}

}  // namespace

std::string invalid_argument_text(std::string_view command, std::string_view key, std::string_view reason) {
    return "invalid argument \"" + std::string(key) + "\" of command " + std::string(command) + ": " +
           std::string(reason);
}

template <class T>
sirm::Result<T, std::string> argument(std::string_view command, const nlohmann::json& args, std::string_view key) {
    const nlohmann::json* value = find_value(args, key);
    // Only an absent key is "missing". A null value goes on to read_value, which returns it
    // unchanged when T is JSON.
    if (!value) return sirm::fail(invalid_argument_text(command, key, "missing"));
    auto read = read_value<T>(*value);
    if (!read) return sirm::fail(invalid_argument_text(command, key, read.error()));
    return std::move(read).value();
}

template <class T>
sirm::Result<std::optional<T>, std::string> optional_argument(std::string_view command, const nlohmann::json& args,
                                                              std::string_view key) {
    const nlohmann::json* value = find_value(args, key);
    // Absent and null both mean "not given", even when T is JSON. A value of the wrong type is
    // still an error, not an empty optional.
    if (!value || value->is_null()) return std::optional<T>{};
    auto read = read_value<T>(*value);
    if (!read) return sirm::fail(invalid_argument_text(command, key, read.error()));
    return std::optional<T>(std::move(read).value());
}

// The templates are defined in this source file, so other files can link only against the types
// instantiated below. A new type needs a line here and a branch in read_value.
#define SIRM_ARGUMENT_TYPE(T)                                                                                      \
    template sirm::Result<T, std::string> argument<T>(std::string_view, const nlohmann::json&, std::string_view); \
    template sirm::Result<std::optional<T>, std::string> optional_argument<T>(std::string_view,                   \
                                                                              const nlohmann::json&, std::string_view);
SIRM_ARGUMENT_TYPE(std::string)
SIRM_ARGUMENT_TYPE(bool)
SIRM_ARGUMENT_TYPE(std::int64_t)
SIRM_ARGUMENT_TYPE(std::uint64_t)
SIRM_ARGUMENT_TYPE(double)
SIRM_ARGUMENT_TYPE(nlohmann::json)
#undef SIRM_ARGUMENT_TYPE

sirm::Result<ChannelId, std::string> channel_argument(std::string_view command, const nlohmann::json& args,
                                                      std::string_view key) {
    SIRM_TRY(const std::string text, argument<std::string>(command, args, key));
    // The min keeps substr from throwing when the text is shorter than the prefix; digits is then
    // empty and refused below.
    const std::string_view digits = std::string_view(text).substr(std::min(text.size(), channel_prefix.size()));
    std::uint32_t id = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
    // The prefix is checked only here, after the parse. "__CHANNEL__:7" gives 7, "__CHANNEL__:7x"
    // fails because parsing stops before the end, and "__CHANNEL__:4294967296" fails because it
    // does not fit in 32 bits.
    if (!text.starts_with(channel_prefix) || digits.empty() || error != std::errc() ||
        end != digits.data() + digits.size()) {
        return sirm::fail("invalid channel reference \"" + text + "\" for argument \"" + std::string(key) +
                          "\" of command " + std::string(command));
    }
    return ChannelId{id};
}

// The inverse of channel_argument: the text built here is read back as the same id.
std::string channel_reference_text(ChannelId id) { return std::string(channel_prefix) + std::to_string(id.value); }

}  // namespace shell
