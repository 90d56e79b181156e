/*
 * Pulls typed values out of JSON text in one forward pass, without building a tree. The reading
 * methods look at the next value's first character, then hand over to a scan routine that enforces
 * the grammar and moves the shared position pos_ past what it took. Containers are walked by
 * begin, then next_key or next_element before each member until it reports none, then end; a stack
 * with one flag per open container tracks separators and depth. Failures come back as results
 * whose line and column are worked out from pos_, which is not wound back, so reading does not
 * resume after an error.
 */
#include "support/json/reader.hpp"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace sirm::json {
namespace {

// JSON allows just these four characters as white space, whereas std::isspace also takes vertical
// tab and form feed and depends on the locale.
bool is_white_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Each branch puts the high bits in the lead byte and six bits in each byte after it: U+20AC takes
// the three-byte branch and becomes e2 82 ac. Surrogates are not checked here; scan_string has
// refused or combined them before it calls.
void append_utf8(std::string& out, std::uint32_t code_point) {
    if (code_point < 0x80) {
        out.push_back(static_cast<char>(code_point));
    } else if (code_point < 0x800) {
        out.push_back(static_cast<char>(0xc0 | (code_point >> 6)));
        out.push_back(static_cast<char>(0x80 | (code_point & 0x3f)));
    } else if (code_point < 0x10000) {
        out.push_back(static_cast<char>(0xe0 | (code_point >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3f)));
        out.push_back(static_cast<char>(0x80 | (code_point & 0x3f)));
    } else {
        out.push_back(static_cast<char>(0xf0 | (code_point >> 18)));
        out.push_back(static_cast<char>(0x80 | ((code_point >> 12) & 0x3f)));
        out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3f)));
        out.push_back(static_cast<char>(0x80 | (code_point & 0x3f)));
    }
}

// Length of the well-formed UTF-8 sequence at text[i] (a byte >= 0x80), or 0 when it is not one
// (overlong forms, surrogates and values past U+10FFFF are refused).
std::size_t utf8_sequence_length(std::string_view text, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    std::size_t length = 0;
    // Narrowing the second byte is enough to refuse bad sequences whose lead byte looks fine.
    // After e0, a second byte below a0 would be an overlong form; after ed, one above 9f would be
    // a surrogate; after f0, one below 90 would be overlong; after f4, one above 8f would pass
    // U+10FFFF.
    unsigned char low = 0x80, high = 0xbf;  // allowed range of the second byte
    // Leads c0 and c1 are left out because they could only start overlong forms of ASCII
    // characters; they end in the last branch, as do stray continuation bytes.
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        if (lead == 0xe0) low = 0xa0;
        if (lead == 0xed) high = 0x9f;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        if (lead == 0xf0) low = 0x90;
        if (lead == 0xf4) high = 0x8f;
    } else {
        return 0;
    }
    // Must come before the reads below: a sequence cut off by the end of the text would otherwise
    // be read past its end.
    if (i + length > text.size()) return 0;
    if (byte(i + 1) < low || byte(i + 1) > high) return 0;
    for (std::size_t k = 2; k < length; ++k)
        if (byte(i + k) < 0x80 || byte(i + k) > 0xbf) return 0;
    return length;
}

// Shortest text that reads back as `value`, in the form errors use: "1280.0", "0.5", "1e300".
std::string describe_floating(double value) {
    char buffer[64];
    const double magnitude = std::fabs(value);
    // Zero needs its own test, since it lies below the lower bound but is still written plainly,
    // as "0.0".
    const bool plain = magnitude == 0 || (magnitude >= 1e-5 && magnitude < 1e16);
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value,
                                      plain ? std::chars_format::fixed : std::chars_format::scientific);
    std::string text(buffer, result.ptr);
    if (plain) {
        // Fixed form gives 1280 as "1280"; the added ".0" shows the reader of the message that the
        // value was a floating-point number, not an integer.
        if (text.find('.') == std::string::npos) text += ".0";
    } else if (const auto e = text.find("e+"); e != std::string::npos) {
        // to_chars writes 1e300 as "1e+300"; only the plus sign is dropped, and a minus sign
        // stays.
        text.erase(e + 1, 1);
    }
    return text;
}

// The power of ten of a number token's leading digit (1.5e3 -> 3, 0.02 -> -2), saturated; for telling an
// overflow from an underflow.
long decimal_exponent(std::string_view token) {
    // The result is integer_digits - leading_zeros - 1 + exponent. For 0.001e400 that is 1 - 3 - 1
    // + 400 = 397, so the number is too large although its digits start far behind the point.
    long integer_digits = 0;
    long leading_zeros = 0;  // zeros before the first non-zero digit, counted over both parts
    bool seen_point = false;
    bool seen_non_zero = false;
    std::size_t i = token.front() == '-' ? 1 : 0;
    for (; i < token.size() && (is_digit(token[i]) || token[i] == '.'); ++i) {
        if (token[i] == '.') {
            seen_point = true;
            continue;
        }
        if (!seen_point) ++integer_digits;
        if (!seen_non_zero && token[i] == '0') ++leading_zeros;
        if (token[i] != '0') seen_non_zero = true;
    }
    // With only zeros in the digits the value is zero whatever the exponent says, so the result is
    // the lowest possible one and the caller cannot take it for an overflow.
    if (!seen_non_zero) return std::numeric_limits<long>::min();
    long exponent = 0;
    if (i < token.size()) {  // 'e' or 'E'
        ++i;
        // There is a character here without a check because scan_number has already required at
        // least one digit in the exponent.
        const bool negative = token[i] == '-';
        if (token[i] == '-' || token[i] == '+') ++i;
        for (; i < token.size(); ++i) exponent = std::min(exponent * 10 + (token[i] - '0'), 1'000'000'000L);
        if (negative) exponent = -exponent;
    }
    return integer_digits - leading_zeros - 1 + exponent;
}

}  // namespace

Reader::Reader(std::string_view text, std::size_t max_depth) : text_(text), max_depth_(max_depth) {}

// `index` is the number of bytes consumed, so index - line_start is directly the 1-based column of
// the last one. In "a\nbc" with index 3, the line is 2 and the column 3 - 2 = 1, the "b". Right
// after a line feed the column is 0. The text is rescanned from its start, a cost paid only when
// an error is built.
Error Reader::error_at(std::size_t index, std::string message) const {
    std::size_t line = 1;
    std::size_t line_start = 0;
    for (std::size_t i = 0; i < index && i < text_.size(); ++i) {
        if (text_[i] == '\n') {
            ++line;
            line_start = i + 1;
        }
    }
    return Error{std::move(message), line, index - line_start};
}

Error Reader::error(std::string message) const { return error_at(pos_, std::move(message)); }

// Points at the character that could not be taken (its column), rather than after the last one read.
Error Reader::peek_error(std::string message) const {
    // Counts the refused character as if it had been read; the limit keeps the position inside the
    // text when nothing is left.
    return error_at(std::min(pos_ + 1, text_.size()), std::move(message));
}

void Reader::skip_white_space() {
    while (pos_ < text_.size() && is_white_space(text_[pos_])) ++pos_;
}

// Skips white space but takes nothing of the value, so it may be called repeatedly. On success
// pos_ is on an existing character, which the scan routines rely on. The kind is a guess from that
// one character: "nul" is reported as null and fails later in scan_literal.
Result<Kind> Reader::peek() {
    skip_white_space();
    if (pos_ >= text_.size()) return fail(error("EOF while parsing a value"));
    switch (text_[pos_]) {
        case '{': return Kind::object;
        case '[': return Kind::array;
        case '"': return Kind::string;
        case 't':
        case 'f': return Kind::boolean;
        case 'n': return Kind::null;
        default:
            if (text_[pos_] == '-' || is_digit(text_[pos_])) return Kind::number;
            return fail(peek_error("expected value"));
    }
}

// Meant for after the outermost value: anything but white space left over, as in "1 2", is an
// error.
Result<void> Reader::finish() {
    skip_white_space();
    if (pos_ < text_.size()) return fail(peek_error("trailing characters"));
    return {};
}

// Compares character by character so that the error points at the first wrong one: "trux" fails at
// column 4. It does not look past the word; in "nullx" the "x" is left for whatever checks the
// next separator or the end of the text.
Result<void> Reader::scan_literal(std::string_view word) {
    for (const char expected : word) {
        if (pos_ >= text_.size()) return fail(error("EOF while parsing a value"));
        if (text_[pos_] != expected) return fail(peek_error("expected ident"));
        ++pos_;
    }
    return {};
}

// Expects pos_ on the opening quotation mark. The decoded text is appended to `out`; with a null
// `out` every check still runs and nothing is stored, which is how skip_value passes over strings.
Result<void> Reader::scan_string(std::string* out) {
    ++pos_;  // the opening quotation mark
    while (true) {
        if (pos_ >= text_.size()) return fail(error("EOF while parsing a string"));
        const char c = text_[pos_];
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"') {
            ++pos_;
            return {};
        }
        // JSON requires these to be escaped inside strings. The position moves first so that the
        // reported column is that of the refused byte; the UTF-8 check below does the same.
        if (byte < 0x20) {
            ++pos_;
            return fail(error("control character (\\u0000-\\u001F) found while parsing a string"));
        }
        if (byte >= 0x80) {
            const std::size_t length = utf8_sequence_length(text_, pos_);
            if (length == 0) {
                ++pos_;
                return fail(error("invalid unicode code point"));
            }
            if (out) out->append(text_.substr(pos_, length));
            pos_ += length;
            continue;
        }
        if (c != '\\') {
            if (out) out->push_back(c);
            ++pos_;
            continue;
        }
        ++pos_;
        if (pos_ >= text_.size()) return fail(error("EOF while parsing a string"));
        const char escape = text_[pos_++];
        // The `continue` statements go on with the outer loop, the character being finished. Only
        // "u" breaks out of the switch, to reach the hex handling after it.
        switch (escape) {
            case '"': if (out) out->push_back('"'); continue;
            case '\\': if (out) out->push_back('\\'); continue;
            case '/': if (out) out->push_back('/'); continue;
            case 'b': if (out) out->push_back('\b'); continue;
            case 'f': if (out) out->push_back('\f'); continue;
            case 'n': if (out) out->push_back('\n'); continue;
            case 'r': if (out) out->push_back('\r'); continue;
            case 't': if (out) out->push_back('\t'); continue;
            case 'u': break;
            default: return fail(error("invalid escape"));
        }
        const auto read_hex4 = [&]() -> Result<std::uint32_t> {
            std::uint32_t value = 0;
            for (int i = 0; i < 4; ++i) {
                if (pos_ >= text_.size()) return fail(error("EOF while parsing a string"));
                const int digit = hex_value(text_[pos_++]);
                if (digit < 0) return fail(error("invalid escape"));
                value = value * 16 + static_cast<std::uint32_t>(digit);
            }
            return value;
        };
        auto unit = read_hex4();
        if (!unit) return fail(std::move(unit).error());
        std::uint32_t code_point = *unit;
        // A second-half surrogate (dc00 to dfff) is valid only behind a first half, and the branch
        // below consumes it there, so meeting one here means it stands alone.
        if (code_point >= 0xdc00 && code_point <= 0xdfff)
            return fail(error("lone leading surrogate in hex escape"));
        if (code_point >= 0xd800 && code_point <= 0xdbff) {
            if (pos_ + 1 >= text_.size() || text_[pos_] != '\\' || text_[pos_ + 1] != 'u') {
                if (pos_ >= text_.size()) return fail(error("EOF while parsing a string"));
                return fail(error("unexpected end of hex escape"));
            }
            pos_ += 2;
            auto low = read_hex4();
            if (!low) return fail(std::move(low).error());
            if (*low < 0xdc00 || *low > 0xdfff) return fail(error("lone leading surrogate in hex escape"));
            code_point = 0x10000 + ((code_point - 0xd800) << 10) + (*low - 0xdc00);
        }
        if (out) append_utf8(*out, code_point);
    }
}

// Expects pos_ on "-" or a digit, as peek has found. It checks the JSON grammar and gathers the
// integer value in the same pass, then chooses the narrowest fitting form: unsigned, signed, or
// floating.
Result<Reader::Number> Reader::scan_number() {
    const std::size_t start = pos_;
    const bool negative = text_[pos_] == '-';
    if (negative) ++pos_;
    if (pos_ >= text_.size()) return fail(error("EOF while parsing a value"));
    if (!is_digit(text_[pos_])) return fail(peek_error("invalid number"));
    bool integral = true;
    bool overflow = false;
    std::uint64_t magnitude = 0;
    // A leading zero must stand alone: "0" and "0.5" pass, "012" fails at the "1".
    if (text_[pos_] == '0') {
        ++pos_;
        if (pos_ < text_.size() && is_digit(text_[pos_])) return fail(peek_error("invalid number"));
    } else {
        while (pos_ < text_.size() && is_digit(text_[pos_])) {
            const auto digit = static_cast<std::uint64_t>(text_[pos_] - '0');
            // Tested before multiplying, so the wrap never goes unnoticed. With
            // 1844674407370955161 gathered, a next digit 5 still fits (the 64-bit maximum), while
            // 6 lowers the limit to 1844674407370955160 and sets the flag. The wrapped magnitude
            // is then ignored, and the number is converted from its text instead.
            if (magnitude > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) overflow = true;
            magnitude = magnitude * 10 + digit;
            ++pos_;
        }
    }
    if (pos_ < text_.size() && text_[pos_] == '.') {
        integral = false;
        ++pos_;
        if (pos_ >= text_.size()) return fail(error("EOF while parsing a value"));
        if (!is_digit(text_[pos_])) return fail(peek_error("invalid number"));
        while (pos_ < text_.size() && is_digit(text_[pos_])) ++pos_;
    }
    if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
        integral = false;
        ++pos_;
        if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
        if (pos_ >= text_.size()) return fail(error("EOF while parsing a value"));
        if (!is_digit(text_[pos_])) return fail(peek_error("invalid number"));
        while (pos_ < text_.size() && is_digit(text_[pos_])) ++pos_;
    }
    Number number;
    // 2^63, the magnitude of the lowest int64_t, is one more than the highest. It is handled apart
    // below because it cannot be cast to int64_t and then negated.
    constexpr auto most_negative = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1;
    if (integral && !overflow && !negative) {
        number.type = Number::Type::unsigned_integer;
        number.unsigned_value = magnitude;
        return number;
    }
    if (integral && !overflow && magnitude <= most_negative) {
        number.type = Number::Type::signed_integer;
        number.signed_value = magnitude == most_negative ? std::numeric_limits<std::int64_t>::min()
                                                         : -static_cast<std::int64_t>(magnitude);
        return number;
    }
    // A fraction, an exponent, or an integer too large for 64 bits: a floating-point number.
    number.type = Number::Type::floating;
    // Converting the token itself keeps the digits that a wrapped magnitude has lost. The grammar
    // was checked above, so what remains to go wrong is the range.
    const std::string_view token = text_.substr(start, pos_ - start);
    const auto result = std::from_chars(token.data(), token.data() + token.size(), number.floating_value);
    if (result.ec == std::errc::result_out_of_range) {
        // from_chars reports both ends alike; a value too small to represent is just zero.
        if (decimal_exponent(token) >= 0) return fail(error("number out of range"));
        number.floating_value = 0;
    } else if (result.ec != std::errc() || !std::isfinite(number.floating_value)) {
        return fail(error("number out of range"));
    }
    return number;
}

// Names the next value for an "invalid type" message and consumes it, so the error's position lies
// behind it. For arrays and objects only the opening bracket is taken; their contents are not
// read.
Result<std::string> Reader::describe_next() {
    auto kind = peek();
    if (!kind) return fail(std::move(kind).error());
    switch (*kind) {
        case Kind::null: {
            if (auto r = scan_literal("null"); !r) return fail(std::move(r).error());
            return std::string("null");
        }
        case Kind::boolean: {
            const bool value = text_[pos_] == 't';
            if (auto r = scan_literal(value ? "true" : "false"); !r) return fail(std::move(r).error());
            return std::string(value ? "boolean `true`" : "boolean `false`");
        }
        case Kind::number: {
            auto number = scan_number();
            if (!number) return fail(std::move(number).error());
            switch (number->type) {
                case Number::Type::unsigned_integer:
                    return "integer `" + std::to_string(number->unsigned_value) + "`";
                case Number::Type::signed_integer:
                    return "integer `" + std::to_string(number->signed_value) + "`";
                case Number::Type::floating:
                    return "floating point `" + describe_floating(number->floating_value) + "`";
            }
            return std::string("number");
        }
        case Kind::string: {
            std::string value;
            if (auto r = scan_string(&value); !r) return fail(std::move(r).error());
            return describe_string(value);
        }
        case Kind::array: ++pos_; return std::string("sequence");
        case Kind::object: ++pos_; return std::string("map");
    }
    return std::string("value");
}

// A value that is itself malformed reports its own error first: where a string is expected, "nul"
// gives the EOF error, not an invalid type.
Error Reader::invalid_type(std::string_view expected) {
    auto found = describe_next();
    if (!found) return std::move(found).error();
    return error("invalid type: " + *found + ", expected " + std::string(expected));
}

// For values already read: it consumes nothing, so the position is the end of the refused value.
Error Reader::invalid_value(std::string_view unexpected, std::string_view expected) const {
    return error("invalid value: " + std::string(unexpected) + ", expected " + std::string(expected));
}

std::string Reader::describe_string(std::string_view value) {
    std::string out = "string \"";
    for (const char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (byte < 0x20 || byte == 0x7f) {
                    static constexpr char hex[] = "0123456789abcdef";
                    out += "\\u{";
                    if (byte >= 0x10) out.push_back(hex[byte >> 4]);
                    out.push_back(hex[byte & 0xf]);
                    out += "}";
                } else {
                    out.push_back(c);
                }
        }
    }
    out += "\"";
    return out;
}

Result<std::string> Reader::read_string(std::string_view expected) {
    auto kind = peek();
    if (!kind) return fail(std::move(kind).error());
    if (*kind != Kind::string) return fail(invalid_type(expected));
    std::string value;
    if (auto r = scan_string(&value); !r) return fail(std::move(r).error());
    return value;
}

Result<bool> Reader::read_bool(std::string_view expected) {
    auto kind = peek();
    if (!kind) return fail(std::move(kind).error());
    if (*kind != Kind::boolean) return fail(invalid_type(expected));
    const bool value = text_[pos_] == 't';
    if (auto r = scan_literal(value ? "true" : "false"); !r) return fail(std::move(r).error());
    return value;
}

// The next value as an integer; any other kind of value, fractions and exponents included, is "invalid type".
Result<Reader::Number> Reader::read_integer(std::string_view expected) {
    auto kind = peek();
    if (!kind) return fail(std::move(kind).error());
    if (*kind != Kind::number) return fail(invalid_type(expected));
    auto number = scan_number();
    if (!number) return fail(std::move(number).error());
    // The number has been consumed by now, so invalid_type would describe the value after it; the
    // message is built here instead. Integers too large for 64 bits also end up here, as
    // scan_number returns them as floating.
    if (number->type == Number::Type::floating)
        return fail(error("invalid type: floating point `" + describe_floating(number->floating_value) +
                          "`, expected " + std::string(expected)));
    return number;
}

// A negative number such as -1 is well-formed JSON of the right type, so it is refused as an
// invalid value, not an invalid type, just like one above `max`.
Result<std::uint64_t> Reader::read_unsigned(std::uint64_t max, std::string_view expected) {
    auto number = read_integer(expected);
    if (!number) return fail(std::move(number).error());
    if (number->type == Number::Type::signed_integer)
        return fail(invalid_value("integer `" + std::to_string(number->signed_value) + "`", expected));
    if (number->unsigned_value > max)
        return fail(invalid_value("integer `" + std::to_string(number->unsigned_value) + "`", expected));
    return number->unsigned_value;
}

Result<std::int64_t> Reader::read_signed(std::int64_t min, std::int64_t max, std::string_view expected) {
    auto number = read_integer(expected);
    if (!number) return fail(std::move(number).error());
    if (number->type == Number::Type::unsigned_integer) {
        // Compared as unsigned, before the cast: 9223372036854775808 does not fit int64_t and must
        // be refused while it still has its true value.
        if (number->unsigned_value > static_cast<std::uint64_t>(max))
            return fail(invalid_value("integer `" + std::to_string(number->unsigned_value) + "`", expected));
        return static_cast<std::int64_t>(number->unsigned_value);
    }
    if (number->signed_value < min || number->signed_value > max)
        return fail(invalid_value("integer `" + std::to_string(number->signed_value) + "`", expected));
    return number->signed_value;
}

// False leaves the value unread for the caller to read next; true means the null has been
// consumed.
Result<bool> Reader::read_null_if_present() {
    auto kind = peek();
    if (!kind) return fail(std::move(kind).error());
    if (*kind != Kind::null) return false;
    if (auto r = scan_literal("null"); !r) return fail(std::move(r).error());
    return true;
}

Result<void> Reader::enter(char bracket, std::string_view expected) {
    auto kind = peek();
    if (!kind) return fail(std::move(kind).error());
    if (text_[pos_] != bracket) return fail(invalid_type(expected));
    // The stack's size is the number of containers now open, so with a limit of 2 the third nested
    // bracket is refused. This also bounds the recursion of code that reads nested values through
    // here.
    if (first_member_.size() >= max_depth_) return fail(peek_error("recursion limit exceeded"));
    ++pos_;
    // True means no member has been read yet, so next_member will not ask for a comma before the
    // first one.
    first_member_.push_back(true);
    return {};
}

// Fits after next_member has returned false, which leaves pos_ on the closing bracket. Called
// while members remain, it fails with the separator error instead of skipping them.
Result<void> Reader::leave(char bracket) {
    skip_white_space();
    if (pos_ >= text_.size())
        return fail(error(bracket == '}' ? "EOF while parsing an object" : "EOF while parsing a list"));
    if (text_[pos_] != bracket)
        return fail(peek_error(bracket == '}' ? "expected `,` or `}`" : "expected `,` or `]`"));
    ++pos_;
    if (!first_member_.empty()) first_member_.pop_back();
    return {};
}

// Reads the separator before the next member: true when a member follows, false at `closing`.
Result<bool> Reader::next_member(char closing) {
    const char* const eof = closing == '}' ? "EOF while parsing an object" : "EOF while parsing a list";
    skip_white_space();
    if (pos_ >= text_.size()) return fail(error(eof));
    if (text_[pos_] == closing) return false;
    // Without an open container there is no flag to look at, and back() on an empty stack would be
    // undefined.
    if (first_member_.empty()) return fail(peek_error("expected value"));
    // Only the flag changes here. In "[,1]" this returns true with pos_ on the comma, and the read
    // of the element then refuses it.
    if (first_member_.back()) {
        first_member_.back() = false;
        return true;
    }
    if (text_[pos_] != ',') return fail(peek_error(closing == '}' ? "expected `,` or `}`" : "expected `,` or `]`"));
    ++pos_;
    skip_white_space();
    if (pos_ >= text_.size()) return fail(error(eof));
    // Checked here because the next call could not tell "[1,]" from a properly closed list: the
    // comma would already be gone.
    if (text_[pos_] == closing) return fail(peek_error("trailing comma"));
    return true;
}

Result<void> Reader::begin_object(std::string_view expected) { return enter('{', expected); }

// An empty optional means the object has no more members; an empty key "" is still a key. After a
// key, pos_ is behind the colon, and the caller must read or skip the value before asking again.
// Repeated keys are handed out each time they occur.
Result<std::optional<std::string>> Reader::next_key() {
    auto more = next_member('}');
    if (!more) return fail(std::move(more).error());
    if (!*more) return std::optional<std::string>{};
    if (text_[pos_] != '"') return fail(peek_error("key must be a string"));
    std::string key;
    if (auto r = scan_string(&key); !r) return fail(std::move(r).error());
    skip_white_space();
    if (pos_ >= text_.size()) return fail(error("EOF while parsing an object"));
    if (text_[pos_] != ':') return fail(peek_error("expected `:`"));
    ++pos_;
    return std::optional<std::string>{std::move(key)};
}

Result<void> Reader::end_object() { return leave('}'); }

Result<void> Reader::begin_array(std::string_view expected) { return enter('[', expected); }

Result<bool> Reader::next_element() { return next_member(']'); }

Result<void> Reader::end_array() { return leave(']'); }

// Skipped values are checked as strictly as read ones: a bad escape or a number out of range, such
// as 1e999, fails here too.
Result<void> Reader::skip_value() {
    auto kind = peek();
    if (!kind) return fail(std::move(kind).error());
    switch (*kind) {
        case Kind::null: return scan_literal("null");
        case Kind::boolean: return scan_literal(text_[pos_] == 't' ? "true" : "false");
        case Kind::number: {
            auto number = scan_number();
            if (!number) return fail(std::move(number).error());
            return {};
        }
        case Kind::string: return scan_string(nullptr);
        case Kind::array:
        case Kind::object: {
            // Depth is bounded by max_depth, so the recursion is too.
            const bool object = *kind == Kind::object;
            // The kind is already known, so the expected texts cannot appear in an error; the
            // depth limit is what can fail here.
            if (auto r = object ? begin_object("a map") : begin_array("a sequence"); !r) return r;
            // Gives both containers the same loop: a key is read and dropped, leaving only whether
            // a member follows.
            const auto next = [&]() -> Result<bool> {
                if (!object) return next_element();
                auto key = next_key();
                if (!key) return fail(std::move(key).error());
                return key->has_value();
            };
            while (true) {
                auto more = next();
                if (!more) return fail(std::move(more).error());
                if (!*more) break;
                if (auto r = skip_value(); !r) return r;
            }
            return object ? end_object() : end_array();
        }
    }
    return {};
}

Result<std::string_view> Reader::read_raw() {
    skip_white_space();
    // Taken after the white space, so the result starts at the value's first character and ends at
    // its last, with inner white space kept. It is a view into the reader's text, not a copy, and
    // is usable only as long as that text exists.
    const std::size_t start = pos_;
    if (auto r = skip_value(); !r) return fail(std::move(r).error());
    return text_.substr(start, pos_ - start);
}

}  // namespace sirm::json
