/*
 * Checks how JSON text is read into the records of records.hpp, covering both the accepted values
 * and the exact wording of refusals. Each test calls read<T>, which gives either a record or an
 * error, and asserts which of the two it got before using it. Most tables compare error().text(),
 * which ends with the line and column; the integer table compares error().message, which leaves
 * the position out. No state is shared between the tests, so they can run in any order.
 */
#include "records.hpp"

#include <gtest/gtest.h>

namespace {

using namespace json_test;
using sirm::json::read;

// Reduces a read to its error, so that one loop can handle different record types: the results for
// Window and Session are unrelated types, but both become an optional Error here. An empty
// optional means that the text was accepted, which the caller in this file counts as a failure.
template <class T>
std::optional<sirm::json::Error> error_of(std::string_view text) {
    auto result = read<T>(text);
    if (result) return std::nullopt;
    return result.error();
}


TEST(JsonRecord, ObjectFormTakesKeysInAnyOrderAndSkipsUnknownOnes) {
    // The members come in another order than Window declares them, and the unknown ones, version
    // and extra, hold nested values that have to be skipped whole. The numbers sit on the edges of
    // their types: 4294967295 is the largest uint32, and x and y take the two int32 limits. The
    // JSON escape for e-acute must arrive as the two UTF-8 bytes c3 a9.
    const auto window = read<Window>(
        R"({"tabs":[{"url":"about:blank","id":"t","extra":{"deep":[1,{"x":null}]}}],"fullscreen":true,
            "visible":false,"maximized":true,"y":-2147483648,"x":2147483647,"height":0,"width":4294967295,
            "active_tab_id":"t\u00e9\n","id":"w","version":[1,2.5e3,"z"]})");
    ASSERT_TRUE(window) << window.error().text();
    EXPECT_EQ(*window, (Window{"w", "t\xc3\xa9\n", 4294967295u, 0, 2147483647, -2147483648, true, false, true,
                               {Tab{"t", Link{"about:blank"}}}}));
}

TEST(JsonRecord, ArrayFormTakesFieldsInOrder) {
    // In array form only the position picks the field, so the three elements are windows,
    // recent_closed and last_saved. Two empty lists and a zero equal a default-built Session.
    const auto session = read<Session>(R"([[], [], 0])");
    ASSERT_TRUE(session) << session.error().text();
    EXPECT_EQ(*session, Session{});
    const auto tab = read<Tab>(R"(["t", "http://localhost/a/"])");
    ASSERT_TRUE(tab) << tab.error().text();
    EXPECT_EQ(*tab, (Tab{"t", Link{"http://localhost/a/"}}));
}

// The refusals, each with the exact text a caller shows.
TEST(JsonRecord, RefusalsNameTheFaultAndItsPosition) {
    struct Case {
        std::string text;
        std::string error;
    };
    // Columns count from 1, and a scalar of the wrong type is reported at its last character: in
    // the windows:null case the null fills columns 12 to 15, hence 15. A missing field is reported
    // at the closing brace, and the first one in declared order is named. A duplicate is reported
    // at the colon after the second key. An integer one past the u64 limit is refused as a
    // floating point value, not as an integer out of range. Empty text gives column 0.
    const Case cases[] = {
        {R"({"x":1,"id":"w","active_tab_id":"t","width":1280,"height":720,"x":100,"y":100,"maximized":false,"visible":true,"fullscreen":false,"tabs":[]})",
         "duplicate field `x` at line 1 column 66"},
        {R"({"id":"w"})", "missing field `active_tab_id` at line 1 column 10"},
        {R"({"windows":[],"last_saved":1})", "missing field `recent_closed` at line 1 column 29"},
        {R"({})", "missing field `windows` at line 1 column 2"},
        {R"(["w","t",1,2,3,4,true,true,true])", "invalid length 9, expected struct WindowSnapshot with 10 elements at line 1 column 32"},
        {R"([[],[]])", "invalid length 2, expected struct Snapshot with 3 elements at line 1 column 7"},
        {R"([[],[],0,0])", "invalid length 4, expected fewer elements in array at line 1 column 11"},
        {R"(null)", "invalid type: null, expected struct Snapshot at line 1 column 4"},
        {R"("windows")", "invalid type: string \"windows\", expected struct Snapshot at line 1 column 9"},
        {R"(7)", "invalid type: integer `7`, expected struct Snapshot at line 1 column 1"},
        {R"(true)", "invalid type: boolean `true`, expected struct Snapshot at line 1 column 4"},
        {R"({"windows":null,"recent_closed":[],"last_saved":0})", "invalid type: null, expected a sequence at line 1 column 15"},
        {R"({"windows":[5],"recent_closed":[],"last_saved":0})", "invalid type: integer `5`, expected struct WindowSnapshot at line 1 column 13"},
        {R"({"windows":[],"recent_closed":[],"last_saved":-1})", "invalid value: integer `-1`, expected u64 at line 1 column 48"},
        {R"({"windows":[],"recent_closed":[],"last_saved":18446744073709551616})", "invalid type: floating point `1.8446744073709552e19`, expected u64 at line 1 column 66"},
        {R"([[],[],18446744073709551615] x)", "trailing characters at line 1 column 30"},
        {"\xef\xbb\xbf[[],[],0]", "expected value at line 1 column 1"},
        {"", "EOF while parsing a value at line 1 column 0"},
        {"[[],[],0", "EOF while parsing a list at line 1 column 8"},
        {"{\"windows\":[],\n  \"recent_closed\":[],\n  \"last_saved\":1.5}", "invalid type: floating point `1.5`, expected u64 at line 3 column 18"},
    };
    for (const auto& c : cases) {
        // The table mixes two record types, so the type is picked from the text: an "id" key or an
        // array starting with "w" means Window, and the rest is read as Session. A new Window case
        // without either mark would be read as a Session and give the wrong message.
        const bool is_window = c.text.find("\"id\"") != std::string::npos || c.text.starts_with("[\"w\"");
        const auto error = is_window ? error_of<Window>(c.text) : error_of<Session>(c.text);
        ASSERT_TRUE(error) << c.text;
        EXPECT_EQ(error->text(), c.error) << c.text;
    }
}

TEST(JsonRecord, IntegerFieldsAreCheckedByKindAndRange) {
    struct Case {
        std::string members;
        std::string error;  // empty: accepted
    };
    // Two kinds of refusal are kept apart. An integer outside the range is an invalid value, such
    // as 4294967296 for a u32, while anything that is not an integer is an invalid type. A
    // fraction or an exponent makes a number floating point even when its value is whole, so
    // 1280.0 and 1e3 are refused, and 1e3 is shown as 1000.0. Malformed numbers such as 01 or a
    // lone minus fail earlier, with no expected type in the message.
    const Case cases[] = {
        {R"("width":0,"height":4294967295,"x":-5,"y":0)", ""},
        {R"("width":-1,"height":0,"x":0,"y":0)", "invalid value: integer `-1`, expected u32"},
        {R"("width":4294967296,"height":0,"x":0,"y":0)", "invalid value: integer `4294967296`, expected u32"},
        {R"("width":1280.0,"height":0,"x":0,"y":0)", "invalid type: floating point `1280.0`, expected u32"},
        {R"("width":1e3,"height":0,"x":0,"y":0)", "invalid type: floating point `1000.0`, expected u32"},
        {R"("width":null,"height":0,"x":0,"y":0)", "invalid type: null, expected u32"},
        {R"("width":"1280","height":0,"x":0,"y":0)", "invalid type: string \"1280\", expected u32"},
        {R"("width":0,"height":0,"x":2147483648,"y":0)", "invalid value: integer `2147483648`, expected i32"},
        {R"("width":0,"height":0,"x":-2147483649,"y":0)", "invalid value: integer `-2147483649`, expected i32"},
        {R"("width":0,"height":0,"x":0,"y":-0.5)", "invalid type: floating point `-0.5`, expected i32"},
        {R"("width":0,"height":0,"x":0,"y":01)", "invalid number"},
        {R"("width":0,"height":0,"x":0,"y":-)", "invalid number"},
    };
    for (const auto& c : cases) {
        // Only the four integer members vary; the fixed ones around them complete the record, so a
        // refusal can come from nothing but the number under test.
        const std::string text = std::string(R"({"id":"w","active_tab_id":"t",)") + c.members +
                                 R"(,"maximized":false,"visible":true,"fullscreen":false,"tabs":[]})";
        const auto window = read<Window>(text);
        if (c.error.empty()) {
            // GoogleTest evaluates the streamed part only when the check fails, so error() is not
            // called on a window that was read.
            EXPECT_TRUE(window) << text << ": " << window.error().text();
        } else {
            ASSERT_FALSE(window) << text;
            EXPECT_TRUE(window.error().message == c.error) << text << ": " << window.error().text();
        }
    }
}

TEST(JsonRecord, CustomParserErrorsCarryTheParsersMessage) {
    struct Case {
        std::string url;
        std::string error;
    };
    // The first two texts reach LinkText::parse, whose message follows "expected"; the 5 is not a
    // string, so the codec's expecting text is shown instead. The value begins at column 17, which
    // puts the end of the six characters of "/a/b", quotes included, at column 22.
    const Case cases[] = {
        {R"("/a/b")", "invalid value: string \"/a/b\", expected relative URL without a base at line 1 column 22"},
        {R"("")", "invalid value: string \"\", expected relative URL without a base at line 1 column 18"},
        {R"(5)", "invalid type: integer `5`, expected a string representing an URL at line 1 column 17"},
    };
    for (const auto& c : cases) {
        const auto tab = read<Tab>(R"({"id":"t","url":)" + c.url + "}");
        ASSERT_FALSE(tab) << c.url;
        EXPECT_EQ(tab.error().text(), c.error);
    }
}

TEST(JsonRecord, OptionalFieldsMayBeAbsentOrNull) {
    struct Case {
        std::string text;
        std::optional<CacheState> expected;  // nullopt: refused
        std::string error;
    };
    // In object form httpPort may be missing or null, and both give an empty optional. The array
    // form is stricter: it needs both elements, so a lone versions map is refused with length 1.
    // For a container of the wrong kind the column is that of its opening bracket, 13 in the last
    // case, not of its end.
    const Case cases[] = {
        {R"({"versions":{}})", CacheState{}, ""},
        {R"({"versions":{},"httpPort":null})", CacheState{}, ""},
        {R"({"versions":{"a":"1"},"other":[1,{"b":[]}]})", CacheState{{{"a", "1"}}, std::nullopt}, ""},
        {R"([{"a":"1"},5000])", CacheState{{{"a", "1"}}, 5000}, ""},
        {R"([{}])", std::nullopt, "invalid length 1, expected struct AppState with 2 elements at line 1 column 4"},
        {R"({"httpPort":5000})", std::nullopt, "missing field `versions` at line 1 column 17"},
        {R"({"versions":{},"versions":{}})", std::nullopt, "duplicate field `versions` at line 1 column 26"},
        {R"({"versions":{},"httpPort":65536})", std::nullopt, "invalid value: integer `65536`, expected u16 at line 1 column 31"},
        {R"({"versions":{},"httpPort":"80"})", std::nullopt, "invalid type: string \"80\", expected u16 at line 1 column 30"},
        {R"({"versions":{"a":1}})", std::nullopt, "invalid type: integer `1`, expected a string at line 1 column 18"},
        {R"({"versions":[]})", std::nullopt, "invalid type: sequence, expected a map at line 1 column 13"},
    };
    for (const auto& c : cases) {
        const auto state = read<CacheState>(c.text);
        if (c.expected) {
            ASSERT_TRUE(state) << c.text << ": " << state.error().text();
            EXPECT_EQ(*state, *c.expected) << c.text;
        } else {
            ASSERT_FALSE(state) << c.text;
            EXPECT_EQ(state.error().text(), c.error);
        }
    }
}

}  // namespace
