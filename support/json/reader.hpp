#pragma once
// A strict pull reader over JSON text (RFC 8259), for reading records. Each call reads or inspects the next
// value and fails with an Error that carries the position where reading stopped. Codecs (codec.hpp) are
// written against it; most code only calls sirm::json::read<T> (json.hpp).
#include "support/json/error.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sirm::json {

enum class Kind { null, boolean, number, string, array, object };

class Reader {
public:
    // Objects and arrays may nest `max_depth` levels deep; one more is an error.
    explicit Reader(std::string_view text, std::size_t max_depth = 128);

    // The kind of the next value, after white space (space, tab, LF, CR). Fails at the end of the text or
    // on a character that cannot begin a value.
    [[nodiscard]] Result<Kind> peek();
    // Succeeds when only white space is left.
    [[nodiscard]] Result<void> finish();

    // Scalars. Each reads the next value when it has the right kind; otherwise it fails with
    // "invalid type: <what was found>, expected <expected>".
    [[nodiscard]] Result<std::string> read_string(std::string_view expected);
    [[nodiscard]] Result<bool> read_bool(std::string_view expected);
    // An integer (no fraction, no exponent) from 0 to `max`; outside the range: "invalid value".
    [[nodiscard]] Result<std::uint64_t> read_unsigned(std::uint64_t max, std::string_view expected);
    // An integer from `min` to `max`; outside the range: "invalid value".
    [[nodiscard]] Result<std::int64_t> read_signed(std::int64_t min, std::int64_t max, std::string_view expected);
    // Reads a null if one comes next and says so; leaves anything else unread.
    [[nodiscard]] Result<bool> read_null_if_present();

    // Objects: begin_object, then next_key until it gives nullopt, then end_object.
    [[nodiscard]] Result<void> begin_object(std::string_view expected);
    // The next member's key, with its ":" read (the value comes next); nullopt at the closing brace.
    [[nodiscard]] Result<std::optional<std::string>> next_key();
    [[nodiscard]] Result<void> end_object();

    // Arrays: begin_array, then next_element (true: an element comes next) until false, then end_array.
    [[nodiscard]] Result<void> begin_array(std::string_view expected);
    [[nodiscard]] Result<bool> next_element();
    [[nodiscard]] Result<void> end_array();

    // Reads over the next value, checking that it is well-formed.
    [[nodiscard]] Result<void> skip_value();
    // The exact text of the next (well-formed) value.
    [[nodiscard]] Result<std::string_view> read_raw();

    // An error positioned just after the last character read.
    [[nodiscard]] Error error(std::string message) const;
    // "invalid type: <the next value>, expected <expected>"; reads over a scalar so the position follows it.
    [[nodiscard]] Error invalid_type(std::string_view expected);
    // "invalid value: <unexpected>, expected <expected>", for a value that has just been read.
    [[nodiscard]] Error invalid_value(std::string_view unexpected, std::string_view expected) const;

    // How errors show a string value: string "text" (quotes, backslashes and control characters escaped).
    [[nodiscard]] static std::string describe_string(std::string_view value);

    struct Number {
        enum class Type { unsigned_integer, signed_integer, floating } type;
        std::uint64_t unsigned_value = 0;
        std::int64_t signed_value = 0;
        double floating_value = 0;
    };

private:
    [[nodiscard]] Error error_at(std::size_t index, std::string message) const;
    [[nodiscard]] Error peek_error(std::string message) const;
    void skip_white_space();
    [[nodiscard]] Result<void> scan_string(std::string* out);
    [[nodiscard]] Result<Number> scan_number();
    [[nodiscard]] Result<Number> read_integer(std::string_view expected);
    [[nodiscard]] Result<void> scan_literal(std::string_view word);
    [[nodiscard]] Result<void> enter(char bracket, std::string_view expected);
    [[nodiscard]] Result<void> leave(char bracket);
    [[nodiscard]] Result<bool> next_member(char closing);
    [[nodiscard]] Result<std::string> describe_next();

    std::string_view text_;
    std::size_t pos_ = 0;
    std::size_t max_depth_;
    std::vector<bool> first_member_;  // one entry per open container: no member read yet
};

}  // namespace sirm::json
