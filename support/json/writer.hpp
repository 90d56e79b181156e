#pragma once
// Exact JSON writers.
//  - pretty: two spaces per level, members in the order written, "key": value, "[]" and "{}" for empty
//    containers, no line feed at the end;
//  - compact_sorted: no white space at all, the members of every object in ascending byte order of their keys.
// Strings escape only the quotation mark, the backslash and control characters (\b \f \n \r \t, others as
// \u00XX); everything else is written as itself in UTF-8. A string that is not valid UTF-8 makes finish fail.
#include "support/json/error.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace sirm::json {

enum class Style { pretty, compact_sorted };

class Writer {
public:
    explicit Writer(Style style);
    ~Writer();
    Writer(Writer&&) noexcept;
    Writer& operator=(Writer&&) noexcept;

    void begin_object();
    // The next member's key; its value follows.
    void key(std::string_view name);
    void end_object();
    void begin_array();
    void end_array();

    void string(std::string_view value);
    void boolean(bool value);
    void integer(std::int64_t value);
    void unsigned_integer(std::uint64_t value);
    void null();
    // A complete JSON value given as text, re-written in this writer's style.
    void raw(std::string_view json_text);

    // The text of the one value written. Fails on a string that is not UTF-8, raw text that is not JSON,
    // or calls out of order (a value without key inside an object, unbalanced ends, no value).
    [[nodiscard]] Result<std::string> finish() &&;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace sirm::json
