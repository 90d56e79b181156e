#pragma once
// Records: a struct described once, as an ordered list of fields, is read and written by that description.
//
//   struct TabSnapshot {
//       std::string id;
//       url::Url url;       // read by Codec<url::Url> from url_text.hpp
//       // Found by argument-dependent lookup; may also be a free function in TabSnapshot's namespace
//       // (then it only needs to be visible where the record is read or written).
//       friend constexpr auto json_record(sirm::json::tag<TabSnapshot>) {
//           using sirm::json::field;
//           return sirm::json::record("TabSnapshot", field("id", &TabSnapshot::id),
//                                     field("url", &TabSnapshot::url));
//       }
//   };
//
// A field reads and writes its member by Codec<member type>, or by the codec it names:
// field<SomeCodec>("key", &S::member).
//
// Reading accepts
//  - an object: keys in any order, unknown keys skipped with their value, a field key twice is
//    "duplicate field `k`", a missing field is "missing field `k`" (the first missing one in field order);
//    a field of type std::optional may be missing or null;
//  - an array of exactly one element per field, in field order: fewer is
//    "invalid length N, expected struct TabSnapshot with 2 elements", more is
//    "invalid length N, expected fewer elements in array";
//  - nothing else: "invalid type: <what was found>, expected struct TabSnapshot".
// Writing gives an object with the fields in order; an empty std::optional field is left out.
// The record is built by assigning its members when it is default-constructible, otherwise by aggregate
// initialisation from the fields (which must then list every member in declaration order).
#include "support/json/codec.hpp"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstddef>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

namespace sirm::json {

template <class T>
struct tag {};

template <class S, class M, class C>
struct Field {
    using record_type = S;
    using member_type = M;
    using codec = C;
    static_assert(std::is_same_v<typename C::value_type, M>, "the codec must read the member's type");

    std::string_view key;
    M S::*member;
};

// A field read and written by Codec<M>, or by the codec given as the template argument.
template <class C = void, class S, class M>
constexpr auto field(std::string_view key, M S::*member) {
    using FieldCodec = std::conditional_t<std::is_void_v<C>, Codec<M>, C>;
    return Field<S, M, FieldCodec>{key, member};
}

template <class S, class... F>
struct RecordDescription {
    std::string_view name;
    std::tuple<F...> fields;
};

template <class First, class... F>
constexpr auto record(std::string_view name, First first, F... fields) {
    return RecordDescription<typename First::record_type, First, F...>{name, {first, fields...}};
}

template <class T>
concept HasRecord = requires { json_record(tag<T>{}); };

namespace detail {

template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};

template <class T>
constexpr bool field_is_optional = is_optional<typename T::member_type>::value;

template <class... F>
using Slots = std::tuple<std::optional<typename F::member_type>...>;

template <class Tuple, class Fn, std::size_t... I>
constexpr void for_each_indexed(Tuple& tuple, Fn&& fn, std::index_sequence<I...>) {
    (fn(std::integral_constant<std::size_t, I>{}, std::get<I>(tuple)), ...);
}

template <class T, class... F, std::size_t... I>
T build(const std::tuple<F...>& fields, Slots<F...>& slots, std::index_sequence<I...>) {
    if constexpr (std::is_default_constructible_v<T>) {
        T value{};
        ((value.*(std::get<I>(fields).member) = std::move(*std::get<I>(slots))), ...);
        return value;
    } else {
        T value{std::move(*std::get<I>(slots))...};
        // Aggregate initialisation follows declaration order: a description listing members in another
        // order would silently fill the wrong ones.
        [[maybe_unused]] const void* addresses[] = {&(value.*(std::get<I>(fields).member))...};
        assert(std::is_sorted(std::begin(addresses), std::end(addresses), std::less<const void*>{}) &&
               "the fields of a record without default constructor must follow declaration order");
        return value;
    }
}

}  // namespace detail

template <class T>
    requires HasRecord<T>
struct RecordCodec {
    using value_type = T;

    static Result<T> read(Reader& reader) {
        constexpr auto description = json_record(tag<T>{});
        const std::string expected = "struct " + std::string(description.name);
        auto kind = reader.peek();
        if (!kind) return fail(std::move(kind).error());
        if (*kind == Kind::object) return read_object(reader, description, expected);
        if (*kind == Kind::array) return read_array(reader, description, expected);
        return fail(reader.invalid_type(expected));
    }

    static void write(Writer& writer, const T& value) {
        constexpr auto description = json_record(tag<T>{});
        writer.begin_object();
        std::apply(
            [&](const auto&... fields) {
                (
                    [&](const auto& f) {
                        using FieldType = std::remove_cvref_t<decltype(f)>;
                        const auto& member = value.*(f.member);
                        if constexpr (detail::field_is_optional<FieldType>) {
                            if (!member) return;
                        }
                        writer.key(f.key);
                        FieldType::codec::write(writer, member);
                    }(fields),
                    ...);
            },
            description.fields);
        writer.end_object();
    }

private:
    template <class... F>
    static Result<T> read_object(Reader& reader, const RecordDescription<T, F...>& description,
                                 const std::string& expected) {
        constexpr std::size_t count = sizeof...(F);
        if (auto begun = reader.begin_object(expected); !begun) return fail(std::move(begun).error());
        detail::Slots<F...> slots;
        std::array<bool, count> seen{};
        while (true) {
            auto key = reader.next_key();
            if (!key) return fail(std::move(key).error());
            if (!*key) break;
            bool matched = false;
            Result<void> status;
            detail::for_each_indexed(
                slots,
                [&](auto index, auto& slot) {
                    const auto& f = std::get<decltype(index)::value>(description.fields);
                    if (matched || f.key != **key) return;
                    matched = true;
                    if (seen[index]) {
                        status = fail(reader.error("duplicate field `" + **key + "`"));
                        return;
                    }
                    seen[index] = true;
                    auto value = std::remove_cvref_t<decltype(f)>::codec::read(reader);
                    if (!value)
                        status = fail(std::move(value).error());
                    else
                        slot = std::move(*value);
                },
                std::index_sequence_for<F...>{});
            if (!status) return fail(std::move(status).error());
            if (!matched) {
                if (auto skipped = reader.skip_value(); !skipped) return fail(std::move(skipped).error());
            }
        }
        if (auto ended = reader.end_object(); !ended) return fail(std::move(ended).error());
        std::string missing;
        detail::for_each_indexed(
            slots,
            [&](auto index, auto& slot) {
                const auto& f = std::get<decltype(index)::value>(description.fields);
                if (seen[index] || !missing.empty()) return;
                if constexpr (detail::field_is_optional<std::remove_cvref_t<decltype(f)>>)
                    slot.emplace();
                else
                    missing = f.key;
            },
            std::index_sequence_for<F...>{});
        if (!missing.empty()) return fail(reader.error("missing field `" + missing + "`"));
        return detail::build<T>(description.fields, slots, std::index_sequence_for<F...>{});
    }

    template <class... F>
    static Result<T> read_array(Reader& reader, const RecordDescription<T, F...>& description,
                                const std::string& expected) {
        constexpr std::size_t count = sizeof...(F);
        if (auto begun = reader.begin_array(expected); !begun) return fail(std::move(begun).error());
        detail::Slots<F...> slots;
        std::size_t read_count = 0;
        Result<void> status;
        detail::for_each_indexed(
            slots,
            [&](auto index, auto& slot) {
                if (!status || read_count < index) return;
                auto more = reader.next_element();
                if (!more) {
                    status = fail(std::move(more).error());
                    return;
                }
                if (!*more) return;
                const auto& f = std::get<decltype(index)::value>(description.fields);
                auto value = std::remove_cvref_t<decltype(f)>::codec::read(reader);
                if (!value) {
                    status = fail(std::move(value).error());
                    return;
                }
                slot = std::move(*value);
                ++read_count;
            },
            std::index_sequence_for<F...>{});
        if (!status) return fail(std::move(status).error());
        if (read_count < count) {
            if (auto ended = reader.end_array(); !ended) return fail(std::move(ended).error());
            return fail(reader.error("invalid length " + std::to_string(read_count) + ", expected " + expected +
                                     " with " + std::to_string(count) +
                                     (count == 1 ? " element" : " elements")));
        }
        std::size_t total = count;
        while (true) {
            auto more = reader.next_element();
            if (!more) return fail(std::move(more).error());
            if (!*more) break;
            if (auto skipped = reader.skip_value(); !skipped) return fail(std::move(skipped).error());
            ++total;
        }
        if (auto ended = reader.end_array(); !ended) return fail(std::move(ended).error());
        if (total > count)
            return fail(reader.error("invalid length " + std::to_string(total) +
                                     ", expected fewer elements in array"));
        return detail::build<T>(description.fields, slots, std::index_sequence_for<F...>{});
    }
};

template <class T>
    requires HasRecord<T>
struct Codec<T> : RecordCodec<T> {};

}  // namespace sirm::json
