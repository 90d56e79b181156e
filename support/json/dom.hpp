#pragma once
// Bridges to nlohmann::json values, for code that holds a DOM (e.g. configuration objects or command
// arguments handed over by the shell). Include only where needed: this header pulls in nlohmann.
#include "support/json/json.hpp"

#include <nlohmann/json.hpp>

namespace sirm::json {

// Reads a DOM value by the same rules as text. Errors carry no position: a DOM has none.
template <class T, class C = Codec<T>>
[[nodiscard]] Result<T> from_dom(const nlohmann::json& value) {
    std::string text;
    try {
        text = value.dump();
    } catch (const nlohmann::json::type_error&) {
        return fail(Error{"invalid unicode code point"});
    }
    auto result = read<T, C>(text);
    if (!result) {
        result.error().line = 0;
        result.error().column = 0;
    }
    return result;
}

// The DOM of a value as its codec writes it (object members sorted, as nlohmann::json keeps them).
template <class T, class C = Codec<T>>
[[nodiscard]] Result<nlohmann::json> to_dom(const T& value) {
    auto text = write_compact<T, C>(value);
    if (!text) return fail(std::move(text).error());
    return nlohmann::json::parse(*text, nullptr, false);  // the writer's own text always parses
}

// A DOM value as a field: any JSON value is accepted and kept.
template <>
struct Codec<nlohmann::json> {
    using value_type = nlohmann::json;
    static Result<nlohmann::json> read(Reader& reader) {
        auto text = reader.read_raw();
        if (!text) return fail(std::move(text).error());
        auto value = nlohmann::json::parse(*text, nullptr, false);
        if (value.is_discarded()) return fail(reader.error("value not representable"));
        return value;
    }
    static void write(Writer& writer, const nlohmann::json& value) {
        try {
            writer.raw(value.dump());
        } catch (const nlohmann::json::type_error&) {
            writer.raw("");  // not UTF-8: makes the writer fail instead of writing something else
        }
    }
};

}  // namespace sirm::json
