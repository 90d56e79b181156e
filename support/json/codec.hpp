#pragma once
// Codecs: how one C++ type is read from and written as JSON. A codec is a type with
//   using value_type = T;
//   static Result<T> read(Reader&);           // reads exactly one value
//   static void write(Writer&, const T& value);
// Codec<T> is the default codec of T: bool, std::string, every integer type (checked against its range),
// std::vector, std::optional (null reads as empty), string-keyed std::map and std::unordered_map, RawJson,
// and records (record.hpp). The generic codecs below compose: ListCodec<TextCodec<UrlText>> reads a list
// of strings through a parser of the caller's own.
#include "support/json/error.hpp"
#include "support/json/reader.hpp"
#include "support/json/writer.hpp"

#include <concepts>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace sirm::json {

template <class T>
struct Codec;

template <>
struct Codec<bool> {
    using value_type = bool;
    static Result<bool> read(Reader& reader) { return reader.read_bool("a boolean"); }
    static void write(Writer& writer, bool value) { writer.boolean(value); }
};

template <>
struct Codec<std::string> {
    using value_type = std::string;
    static Result<std::string> read(Reader& reader) { return reader.read_string("a string"); }
    static void write(Writer& writer, const std::string& value) { writer.string(value); }
};

namespace detail {

// "u8" ... "u64", "i8" ... "i64": how errors name the integer types.
template <class I>
constexpr std::string_view integer_name() {
    constexpr bool is_signed = std::is_signed_v<I>;
    switch (sizeof(I)) {
        case 1: return is_signed ? "i8" : "u8";
        case 2: return is_signed ? "i16" : "u16";
        case 4: return is_signed ? "i32" : "u32";
        default: return is_signed ? "i64" : "u64";
    }
}

}  // namespace detail

template <class I>
    requires(std::integral<I> && !std::same_as<I, bool> && !std::same_as<I, char>)
struct Codec<I> {
    using value_type = I;
    static Result<I> read(Reader& reader) {
        constexpr auto name = detail::integer_name<I>();
        if constexpr (std::is_signed_v<I>) {
            auto value = reader.read_signed(std::numeric_limits<I>::min(), std::numeric_limits<I>::max(), name);
            if (!value) return fail(std::move(value).error());
            return static_cast<I>(*value);
        } else {
            auto value = reader.read_unsigned(std::numeric_limits<I>::max(), name);
            if (!value) return fail(std::move(value).error());
            return static_cast<I>(*value);
        }
    }
    static void write(Writer& writer, I value) {
        if constexpr (std::is_signed_v<I>)
            writer.integer(value);
        else
            writer.unsigned_integer(value);
    }
};

// A JSON array of elements read and written by codec C.
template <class C>
struct ListCodec {
    using value_type = std::vector<typename C::value_type>;
    static Result<value_type> read(Reader& reader) {
        if (auto begun = reader.begin_array("a sequence"); !begun) return fail(std::move(begun).error());
        value_type list;
        while (true) {
            auto more = reader.next_element();
            if (!more) return fail(std::move(more).error());
            if (!*more) break;
            auto element = C::read(reader);
            if (!element) return fail(std::move(element).error());
            list.push_back(std::move(*element));
        }
        if (auto ended = reader.end_array(); !ended) return fail(std::move(ended).error());
        return list;
    }
    static void write(Writer& writer, const value_type& list) {
        writer.begin_array();
        for (const auto& element : list) C::write(writer, element);
        writer.end_array();
    }
};

// null reads as empty; anything else is read by C. Empty writes null (record fields leave it out instead).
template <class C>
struct OptionalCodec {
    using value_type = std::optional<typename C::value_type>;
    static Result<value_type> read(Reader& reader) {
        auto was_null = reader.read_null_if_present();
        if (!was_null) return fail(std::move(was_null).error());
        if (*was_null) return value_type{};
        auto value = C::read(reader);
        if (!value) return fail(std::move(value).error());
        return value_type{std::move(*value)};
    }
    static void write(Writer& writer, const value_type& value) {
        if (value)
            C::write(writer, *value);
        else
            writer.null();
    }
};

// A JSON object read as a map from key to a value read by C. A repeated key keeps its last value.
// Written in the map's iteration order (the compact writer sorts anyway).
template <class Map, class C>
struct MapCodec {
    using value_type = Map;
    static Result<Map> read(Reader& reader) {
        if (auto begun = reader.begin_object("a map"); !begun) return fail(std::move(begun).error());
        Map map;
        while (true) {
            auto key = reader.next_key();
            if (!key) return fail(std::move(key).error());
            if (!*key) break;
            auto value = C::read(reader);
            if (!value) return fail(std::move(value).error());
            map.insert_or_assign(std::move(**key), std::move(*value));
        }
        if (auto ended = reader.end_object(); !ended) return fail(std::move(ended).error());
        return map;
    }
    static void write(Writer& writer, const Map& map) {
        writer.begin_object();
        for (const auto& [key, value] : map) {
            writer.key(key);
            C::write(writer, value);
        }
        writer.end_object();
    }
};

// A value kept as a JSON string and checked by a parser of the caller's own. Traits supplies
//   static constexpr std::string_view expecting;        // e.g. "a string representing an URL"
//   static sirm::Result<T, std::string> parse(std::string_view text);
//   static std::string print(const T& value);
// Another JSON type fails with "invalid type: ..., expected <expecting>"; a string that the parser refuses
// fails with "invalid value: string \"<text>\", expected <the parser's message>".
template <class Traits>
struct TextCodec {
    using value_type = std::remove_cvref_t<decltype(*Traits::parse(std::string_view{}))>;
    static Result<value_type> read(Reader& reader) {
        auto text = reader.read_string(Traits::expecting);
        if (!text) return fail(std::move(text).error());
        auto parsed = Traits::parse(*text);
        if (!parsed) return fail(reader.invalid_value(Reader::describe_string(*text), parsed.error()));
        return value_type(std::move(*parsed));
    }
    static void write(Writer& writer, const value_type& value) { writer.string(Traits::print(value)); }
};

// Any well-formed JSON value kept as its text, e.g. a payload that is passed on unread.
struct RawJson {
    std::string text;
    friend bool operator==(const RawJson&, const RawJson&) = default;
};

template <>
struct Codec<RawJson> {
    using value_type = RawJson;
    static Result<RawJson> read(Reader& reader) {
        auto text = reader.read_raw();
        if (!text) return fail(std::move(text).error());
        return RawJson{std::string(*text)};
    }
    static void write(Writer& writer, const RawJson& value) { writer.raw(value.text); }
};

template <class T>
struct Codec<std::vector<T>> : ListCodec<Codec<T>> {};

template <class T>
struct Codec<std::optional<T>> : OptionalCodec<Codec<T>> {};

template <class T>
struct Codec<std::map<std::string, T>> : MapCodec<std::map<std::string, T>, Codec<T>> {};

template <class T>
struct Codec<std::unordered_map<std::string, T>> : MapCodec<std::unordered_map<std::string, T>, Codec<T>> {};

}  // namespace sirm::json
