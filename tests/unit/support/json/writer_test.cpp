/*
 * Checks the text made from records, and from direct calls to Writer, in its two styles. Pretty
 * output keeps the declared field order and indents by two spaces, while compact output drops the
 * spacing and sorts the members. With a Writer the test opens and closes containers itself and
 * then moves the writer into finish(), which returns either the text or an error. Several tests
 * read the output back to show that nothing was lost.
 */
#include "records.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

using namespace json_test;
using sirm::json::Style;
using sirm::json::write_compact;
using sirm::json::write_pretty;

// Loads the expected bytes in binary mode, so that line ends stay untouched. Without
// SIRM_SOURCE_DIR the path starts at the current directory. A file that can't be opened gives an
// empty string and no error, which is why the caller checks for empty text first.
std::string fixture(const std::string& name) {
    const char* root = std::getenv("SIRM_SOURCE_DIR");
    std::ifstream in(std::string(root ? root : ".") + "/tests/fixtures/json/" + name, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Has to agree with session.json value by value; a change to either one needs the same change in
// the other.
const Session kDefaultSession{
    {Window{"5b0e2c7a-91d4-4f63-8a2e-3c7d9f1b6e40", "c81f4a2d-06b7-4e95-b3c1-7a9e5d2f8b16", 1280, 720, 100, 100,
            false, true, false,
            {Tab{"c81f4a2d-06b7-4e95-b3c1-7a9e5d2f8b16", Link{"http://localhost/qelt-tessik-site/"}}}}},
    {},
    1765700000};

TEST(JsonWriter, PrettyFormIsByteExact) {
    const auto text = write_pretty(kDefaultSession);
    ASSERT_TRUE(text) << text.error().text();
    const std::string expected = fixture("session.json");
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(*text, expected);

    const auto back = sirm::json::read<Session>(*text);
    ASSERT_TRUE(back) << back.error().text();
    EXPECT_EQ(*back, kDefaultSession);

    // Empty lists stay on one line as [], and no newline follows the closing brace.
    EXPECT_EQ(*write_pretty(Session{}), "{\n  \"windows\": [],\n  \"recent_closed\": [],\n  \"last_saved\": 0\n}");
}

TEST(JsonWriter, OptionalFieldsAreLeftOutWhenEmpty) {
    EXPECT_EQ(*write_pretty(CacheState{{{"a", "1"}}, 5000}),
              "{\n  \"versions\": {\n    \"a\": \"1\"\n  },\n  \"httpPort\": 5000\n}");
    // A port of 0 is still written, because only an empty optional counts as absent.
    EXPECT_EQ(*write_pretty(CacheState{{}, 0}), "{\n  \"versions\": {},\n  \"httpPort\": 0\n}");
    EXPECT_EQ(*write_pretty(CacheState{}), "{\n  \"versions\": {}\n}");
}

TEST(JsonWriter, CompactFormSortsMembersByBytes) {
    // Members are added out of order on both levels, for example event before data and url before
    // id, so the expected text holds only if each object is sorted on its own. Array elements keep
    // their order.
    sirm::json::Writer writer(Style::compact_sorted);
    writer.begin_object();
    writer.key("event");
    writer.string("tabsInitialized");
    writer.key("data");
    writer.begin_object();
    writer.key("tabs");
    writer.begin_array();
    writer.begin_object();
    writer.key("url");
    writer.string("http://localhost:5000/a/");
    writer.key("id");
    writer.string("t1");
    writer.end_object();
    writer.end_array();
    writer.key("active_tab_id");
    writer.string("t1");
    writer.key("Zed");  // upper case sorts before lower case, byte-wise
    writer.null();
    writer.key("\xc3\xa9");  // and non-ASCII after everything ASCII
    writer.integer(-1);
    writer.end_object();
    writer.end_object();
    const auto text = std::move(writer).finish();
    ASSERT_TRUE(text) << text.error().text();
    EXPECT_EQ(*text,
              R"({"data":{"Zed":null,"active_tab_id":"t1","tabs":[{"id":"t1","url":"http://localhost:5000/a/"}],)"
              "\"\xc3\xa9\":-1},\"event\":\"tabsInitialized\"}");
    EXPECT_EQ(*write_compact(Tab{"t", Link{"about:blank"}}), R"({"id":"t","url":"about:blank"})");
}

TEST(JsonWriter, EscapesOnlyQuoteBackslashAndControlCharacters) {
    std::string value = "q\" b\\ / \xc3\xa9 \xe2\x80\xa8 \b\f\n\r\t \x01\x1f\x7f";
    // Appended separately, because a zero inside the literal would end the string built from it.
    value.push_back('\0');
    const auto pretty = write_pretty(std::vector<std::string>{value});
    ASSERT_TRUE(pretty);
    EXPECT_EQ(*pretty, "[\n  \"q\\\" b\\\\ / \xc3\xa9 \xe2\x80\xa8 \\b\\f\\n\\r\\t \\u0001\\u001f\x7f\\u0000\"\n]");
    const auto back = sirm::json::read<std::vector<std::string>>(*pretty);
    ASSERT_TRUE(back) << back.error().text();
    EXPECT_EQ(back->front(), value);
}

TEST(JsonWriter, FailsInsteadOfWritingBrokenText) {
    const auto not_utf8 = write_pretty(std::string("a\xff"));
    ASSERT_FALSE(not_utf8);
    EXPECT_EQ(not_utf8.error().line, 0u);

    sirm::json::Writer unbalanced(Style::pretty);
    unbalanced.begin_array();
    EXPECT_FALSE(std::move(unbalanced).finish());

    // The object is closed properly, so the missing key before the value is the only fault. It
    // shows up in finish(), not at the call that caused it.
    sirm::json::Writer keyless(Style::pretty);
    keyless.begin_object();
    keyless.boolean(true);
    keyless.end_object();
    EXPECT_FALSE(std::move(keyless).finish());
}

TEST(JsonWriter, RawValuesAreRewrittenInTheWritersStyle) {
    sirm::json::Writer writer(Style::compact_sorted);
    // The raw text is not copied as it stands: its spacing is dropped and its members are sorted
    // like those written through key().
    writer.raw(R"( { "b" : [1, 2.5, true], "a" : {} } )");
    EXPECT_EQ(*std::move(writer).finish(), R"({"a":{},"b":[1,2.5,true]})");
}

}  // namespace
