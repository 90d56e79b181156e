#pragma once
// The JSON module's entry points: read a whole text into a value, write a value in one of the two styles.
// Types are read and written by their codec (codec.hpp, record.hpp); a different codec may be named.
#include "support/json/codec.hpp"
#include "support/json/error.hpp"
#include "support/json/reader.hpp"
#include "support/json/record.hpp"
#include "support/json/writer.hpp"

#include <string>
#include <string_view>

namespace sirm::json {

// The text must be exactly one value with only white space (space, tab, LF, CR) around it.
template <class T, class C = Codec<T>>
[[nodiscard]] Result<T> read(std::string_view text) {
    Reader reader(text);
    auto value = C::read(reader);
    if (!value) return value;
    if (auto end = reader.finish(); !end) return fail(std::move(end).error());
    return value;
}

template <class T, class C = Codec<T>>
[[nodiscard]] Result<std::string> write(const T& value, Style style) {
    Writer writer(style);
    C::write(writer, value);
    return std::move(writer).finish();
}

template <class T, class C = Codec<T>>
[[nodiscard]] Result<std::string> write_pretty(const T& value) {
    return write<T, C>(value, Style::pretty);
}

template <class T, class C = Codec<T>>
[[nodiscard]] Result<std::string> write_compact(const T& value) {
    return write<T, C>(value, Style::compact_sorted);
}

}  // namespace sirm::json
