/*
 * Pins down what the JSON reader accepts, how it decodes values into C++ types and the exact
 * wording and position of its errors. Reading into RawJson tests the syntax alone, while reading
 * into strings, numbers and containers adds type and range checks. Most errors are compared as
 * full text, so a change of wording or of column counting shows up here.
 */
#include "support/json/json.hpp"

#include <gtest/gtest.h>

#include <map>

namespace {

using sirm::json::RawJson;
using sirm::json::read;

// Reads into RawJson so that no target type adds errors of its own. Valid input gives "accepted",
// which lets one table hold both outcomes.
std::string error_text(std::string_view text) {
    const auto value = read<RawJson>(text);
    return value ? std::string("accepted") : value.error().text();
}

TEST(JsonReader, SyntaxErrorsNameTheFaultAndPointAtIt) {
    struct Case {
        std::string text;
        std::string error;
    };
    const Case cases[] = {
        {R"({"a" 1})", "expected `:` at line 1 column 6"},
        {R"({"a":1 "b":2})", "expected `,` or `}` at line 1 column 8"},
        {R"([1 2])", "expected `,` or `]` at line 1 column 4"},
        {R"([1,])", "trailing comma at line 1 column 4"},
        {R"({"a":1,})", "trailing comma at line 1 column 8"},
        {R"({1:2})", "key must be a string at line 1 column 2"},
        {R"({"a":1)", "EOF while parsing an object at line 1 column 6"},
        {"tru", "EOF while parsing a value at line 1 column 3"},
        {"nul1", "expected ident at line 1 column 4"},
        {R"("abc)", "EOF while parsing a string at line 1 column 4"},
        {R"("a\qb")", "invalid escape at line 1 column 4"},
        {R"("\u12G4")", "invalid escape at line 1 column 6"},
        {R"("\ud800")", "unexpected end of hex escape at line 1 column 7"},
        {R"("\ud800\u0041")", "lone leading surrogate in hex escape at line 1 column 13"},
        {R"("\udc00")", "lone leading surrogate in hex escape at line 1 column 7"},
        {"\"a\tb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
        {"\"a\xff\"", "invalid unicode code point at line 1 column 3"},
        {"\"\xc0\xaf\"", "invalid unicode code point at line 1 column 2"},      // overlong "/"
        {"\"\xed\xa0\x80\"", "invalid unicode code point at line 1 column 2"},  // a surrogate in UTF-8
        {"1.", "EOF while parsing a value at line 1 column 2"},
        {"1.e5", "invalid number at line 1 column 3"},
        {"-x", "invalid number at line 1 column 2"},
        {"01", "invalid number at line 1 column 2"},
        {"1e400", "number out of range at line 1 column 5"},
        {"-0.0001e-400", "accepted"},  // too small to represent: zero
        {"[1e-400, 0.000e999999999999999999]", "accepted"},
        {"\xef\xbb\xbf{}", "expected value at line 1 column 1"},
        {"\f{}", "expected value at line 1 column 1"},
        {"{} {}", "trailing characters at line 1 column 4"},
        {"[\n  1,\n  x\n]", "expected value at line 3 column 3"},
        {"", "EOF while parsing a value at line 1 column 0"},
        {" \t\r\n", "EOF while parsing a value at line 2 column 0"},
    };
    for (const auto& c : cases) EXPECT_EQ(error_text(c.text), c.error) << c.text;
}

TEST(JsonReader, AcceptsOneValueWithWhiteSpaceAround) {
    for (const char* text : {" \t\r\n[1, -2.5e-3, true, false, null, \"x\", {}]\r\n ", "0", "-0", "\"\"", "1E+2"}) {
        const auto raw = read<RawJson>(text);
        ASSERT_TRUE(raw) << text << ": " << raw.error().text();
        // The raw text must start at the first character that is not white space and match the
        // input from there, with numbers and escapes left as written.
        EXPECT_EQ(raw->text, std::string_view(text).substr(std::string_view(text).find_first_not_of(" \t\r\n"),
                                                          raw->text.size()));
    }
}

TEST(JsonReader, StringsDecodeEveryEscape) {
    const auto text = read<std::string>(R"("\"\\\/\b\f\n\r\t\u0041\u00e9\u20ac\ud83d\ude00 \u0000")");
    ASSERT_TRUE(text) << text.error().text();
    // The zero character is added separately because a std::string built from a literal stops at
    // the first one.
    EXPECT_EQ(*text, std::string("\"\\/\b\f\n\r\tA\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80 ") + '\0');
    const auto utf8 = read<std::string>("\"caf\xc3\xa9 \xf0\x9f\x98\x80\"");
    ASSERT_TRUE(utf8);
    EXPECT_EQ(*utf8, "caf\xc3\xa9 \xf0\x9f\x98\x80");
}

TEST(JsonReader, NestingIsLimitedNotFatal) {
    // Builds depth opening brackets followed by as many closing ones, so the text is valid and
    // only its depth can be refused.
    const auto nested = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    EXPECT_EQ(error_text(nested(128)), "accepted");
    EXPECT_EQ(error_text(nested(129)), "recursion limit exceeded at line 1 column 129");
    // A million open brackets fail at the same place as 129: the reader stops at the limit, so the
    // input's length cannot exhaust the stack.
    EXPECT_EQ(error_text(std::string(1'000'000, '[')), "recursion limit exceeded at line 1 column 129");
    std::string objects;
    for (int i = 0; i < 200; ++i) objects += R"({"a":)";
    // Each opening {"a": takes 5 characters, so the 129th object starts at 128 * 5 + 1 = 641.
    // Objects and arrays have the same limit.
    EXPECT_EQ(error_text(objects), "recursion limit exceeded at line 1 column 641");
    // Typed reading counts the same levels.
    const auto lists = read<std::vector<std::vector<int>>>("[[[1]]]");
    ASSERT_FALSE(lists);
    // The third bracket stands where an int is due, so the type error comes at column 3, before
    // the 1 is looked at.
    EXPECT_EQ(lists.error().text(), "invalid type: sequence, expected i32 at line 1 column 3");
}

TEST(JsonReader, ContainersOfScalars) {
    // The key "b" comes twice and the later list replaces the earlier one; merging them would give
    // three values.
    const auto map = read<std::map<std::string, std::vector<bool>>>(R"({"b":[true],"a":[],"b":[false,false]})");
    ASSERT_TRUE(map) << map.error().text();
    EXPECT_EQ(*map, (std::map<std::string, std::vector<bool>>{{"a", {}}, {"b", {false, false}}}));

    // A null becomes an empty optional, and -128 and 127 are the two ends of the 8-bit range.
    const auto optional = read<std::vector<std::optional<std::int8_t>>>("[null, -128, 127]");
    ASSERT_TRUE(optional) << optional.error().text();
    EXPECT_EQ(*optional, (std::vector<std::optional<std::int8_t>>{std::nullopt, -128, 127}));

    const auto too_big = read<std::vector<std::uint8_t>>("[255, 256]");
    ASSERT_FALSE(too_big);
    // 255 is the largest u8 and passes. The error for 256 points at its last digit, column 9,
    // because the value is known only once the whole number has been read.
    EXPECT_EQ(too_big.error().text(), "invalid value: integer `256`, expected u8 at line 1 column 9");

    const auto not_a_list = read<std::vector<std::string>>(R"({"a":1})");
    ASSERT_FALSE(not_a_list);
    // A wrong kind of value is reported at its opening character, here column 1, without reading
    // what it contains.
    EXPECT_EQ(not_a_list.error().text(), "invalid type: map, expected a sequence at line 1 column 1");

    // The magnitude of the smallest value is one more than the largest i64, so it cannot be read
    // as a positive i64 and then negated.
    const auto i64 = read<std::vector<std::int64_t>>("[-9223372036854775808, 9223372036854775807]");
    ASSERT_TRUE(i64) << i64.error().text();
    const auto i64_over = read<std::int64_t>("9223372036854775808");
    ASSERT_FALSE(i64_over);
    // Compares the message alone, which does not include the line and column found in text().
    EXPECT_EQ(i64_over.error().message, "invalid value: integer `9223372036854775808`, expected i64");
}

}  // namespace
