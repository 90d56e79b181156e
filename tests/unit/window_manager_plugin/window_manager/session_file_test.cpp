/*
 * Checks the JSON text of a saved session in both directions, from snapshot to text and back. The
 * writing tests compare serialize_snapshot's output byte for byte or look for fragments in it,
 * starting from the snapshot that one_window() builds. The reading tests pass hand-written texts
 * to parse_snapshot, which yields either a snapshot or an error with a message and a position.
 * Round trips join the two by comparing whole snapshots.
 */
#include "window_manager_plugin/window_manager/session_file.hpp"

#include <gtest/gtest.h>

#include "tests/unit/window_manager_plugin/window_manager/test_url.hpp"

#include <fstream>
#include <sstream>

namespace wm = window_manager_plugin::window_manager;

namespace {

using window_manager_test::url;

// Binary mode keeps line ends as they are in the file, since the comparison is exact. A file that
// cannot be opened yields an empty text, so the failure shows as a mismatch and not as an open
// error.
std::string fixture(const std::string& name) {
    std::ifstream in(std::string(SIRM_WINDOW_MANAGER_FIXTURES) + "/" + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// These values are also written out in one-window.json, so a change here needs the same change
// there. Tests that need something else alter their own copy.
wm::Snapshot one_window() {
    wm::WindowSnapshot window{.id = "5b0e2c7a-91d4-4f63-8a2e-3c7d9f1b6e40",
                              .active_tab_id = "c81f4a2d-06b7-4e95-b3c1-7a9e5d2f8b16",
                              .width = 1280,
                              .height = 720,
                              .x = 100,
                              .y = 100,
                              .maximized = false,
                              .visible = true,
                              .fullscreen = false,
                              .tabs = {{"c81f4a2d-06b7-4e95-b3c1-7a9e5d2f8b16",
                                        url("http://localhost/qelt-tessik-site/")}}};
    return wm::Snapshot{.windows = {window}, .recent_closed = {}, .last_saved = 1765700000};
}

}  // namespace

TEST(SessionFile, WritesTheExactPrettyText) {
    auto text = wm::serialize_snapshot(one_window());
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(*text, fixture("one-window.json"));
}

// An empty list is written as [] with no line break inside, and the text ends at the closing brace
// without a newline.
TEST(SessionFile, EmptyListsStayOnTheirKeysLine) {
    auto text = wm::serialize_snapshot(wm::Snapshot{});
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(*text, "{\n  \"windows\": [],\n  \"recent_closed\": [],\n  \"last_saved\": 0\n}");
}

TEST(SessionFile, TextsAreEscapedOnlyWhereJsonNeedsIt) {
    wm::Snapshot snapshot = one_window();
    // A hex escape takes in every hex digit that follows it, so the character after \x01 must not
    // be one.
    snapshot.windows[0].id = "a\"b\\c\nd\x01é";
    snapshot.windows[0].x = -7;
    auto text = wm::serialize_snapshot(snapshot);
    ASSERT_TRUE(text.has_value());
    EXPECT_NE(text->find(R"("id": "a\"b\\c\nd\u0001é")"), std::string::npos) << *text;
    EXPECT_NE(text->find("\"x\": -7,"), std::string::npos);
    auto back = wm::parse_snapshot(*text);
    ASSERT_TRUE(back.has_value()) << back.error().text();
    EXPECT_EQ(*back, snapshot);
}

TEST(SessionFile, ReadsBackWhatItWrites) {
    wm::Snapshot snapshot = one_window();
    // The copy keeps its first tab, so the same tab id occurs in two windows, and the reader must
    // accept that.
    snapshot.windows.push_back(snapshot.windows[0]);
    snapshot.windows[1].id = "second";
    snapshot.windows[1].tabs.push_back({"t2", url("https://example.test/a?b#c")});
    snapshot.windows[1].tabs.push_back({"t3", url("about:blank")});
    auto back = wm::parse_snapshot(wm::serialize_snapshot(snapshot).value());
    ASSERT_TRUE(back.has_value()) << back.error().text();
    EXPECT_EQ(*back, snapshot);
}

// A record may be an object with its keys in any order or an array with its values in field order.
// The tab object here puts url before id to show the first; the window array shows the second,
// down to its nested tab.
TEST(SessionFile, AcceptsBothRecordFormsAndSkipsUnknownKeys) {
    const std::string tab_object = R"({"url": "about:blank", "id": "t"})";
    // The numbers sit at the ends of their ranges: 0 and 4294967295 for the unsigned sizes,
    // -2147483648 and 2147483647 for the signed position.
    const std::string window_array =
        R"(["w", "t", 0, 4294967295, -2147483648, 2147483647, true, false, true, [["t2", "http://a.test"]]])";
    struct Case {
        std::string text;
        std::size_t windows;
    };
    // Beyond the two forms, the cases cover whitespace around the document, the largest 64-bit
    // last_saved, an unknown key with a nested value, and a window without tabs.
    const Case cases[] = {
        {R"([[], [], 0])", 0},
        {" \t\r\n{\"last_saved\": 18446744073709551615, \"recent_closed\": [], \"windows\": []}\n", 0},
        {R"({"version": {"any": [1, null]}, "windows": [], "recent_closed": [], "last_saved": 0})", 0},
        {R"({"windows": [)" + window_array + R"(], "recent_closed": [], "last_saved": 1})", 1},
        {R"({"windows": [{"id": "w", "active_tab_id": "", "width": 1, "height": 2, "x": -5, "y": 0,
             "maximized": false, "visible": true, "fullscreen": false, "tabs": [)" + tab_object + R"(]}],
             "recent_closed": [], "last_saved": 1})", 1},
        {R"({"windows": [{"id": "w", "active_tab_id": "", "width": 1, "height": 2, "x": -5, "y": 0,
             "maximized": false, "visible": true, "fullscreen": false, "tabs": []}],
             "recent_closed": [], "last_saved": 1})", 1},
    };
    for (const auto& c : cases) {
        auto read = wm::parse_snapshot(c.text);
        ASSERT_TRUE(read.has_value()) << c.text << "\n" << read.error().text();
        EXPECT_EQ(read->windows.size(), c.windows);
    }
    // Counting windows does not show that each array value reached its own field, so this text is
    // read again and its values are checked one by one.
    auto array_window = wm::parse_snapshot(R"({"windows": [)" + window_array + R"(], "recent_closed": [], "last_saved": 1})");
    const wm::WindowSnapshot& w = array_window->windows.at(0);
    EXPECT_EQ(w.width, 0u);
    EXPECT_EQ(w.height, 4294967295u);
    EXPECT_EQ(w.x, -2147483648);
    EXPECT_EQ(w.y, 2147483647);
    EXPECT_EQ(w.tabs.at(0).url.href(), "http://a.test/");
}

TEST(SessionFile, RefusesAnythingElseNamingTheFault) {
    // Builds a valid session with one window and swaps the value of one field, so that a single
    // fault can be tested at a time: ("width", "-1") turns "width": 1 into "width": -1. The value
    // may carry more than a value, as with y, where it brings in a second y key.
    auto window_with = [](std::string field, std::string value) {
        std::string window = R"({"id": "w", "active_tab_id": "t", "width": 1, "height": 2, "x": 3, "y": 4,
            "maximized": false, "visible": true, "fullscreen": false, "tabs": [{"id": "t", "url": "http://a.test/"}]})";
        if (!field.empty()) {
            const auto at = window.find("\"" + field + "\": ");
            const auto end = window.find_first_of(",}", at);
            window.replace(at, end - at, "\"" + field + "\": " + value);
        }
        return R"({"windows": [)" + window + R"(], "recent_closed": [], "last_saved": 0})";
    };
    struct Case {
        std::string text;
        std::string message;  // part of the error text
    };
    // The number cases lie just outside what a field takes: 4294967296 is one above the unsigned
    // 32-bit maximum and 2147483648 one above the signed one. 1280.0 and 1e3 are refused by type,
    // although both are whole numbers.
    const Case cases[] = {
        {R"({"windows": [], "last_saved": 0})", "missing field `recent_closed`"},
        {R"({"windows": [], "recent_closed": [], "last_saved": 0, "windows": []})", "duplicate field `windows`"},
        {R"([[], []])", "invalid length 2, expected struct Snapshot with 3 elements"},
        {R"([[], [], 0, 1])", "invalid length 4"},
        {R"("session")", "expected struct Snapshot"},
        {R"({"windows": [7], "recent_closed": [], "last_saved": 0})", "expected struct WindowSnapshot"},
        {R"({"windows": [{"id": "w", "active_tab_id": "t", "width": 1, "height": 2, "x": 3, "y": 4,
            "maximized": false, "visible": true, "fullscreen": false, "tabs": [["t"]]}], "recent_closed": [],
            "last_saved": 0})", "expected struct TabSnapshot with 2 elements"},
        {R"({"windows": null, "recent_closed": [], "last_saved": 0})", "invalid type: null"},
        {R"({"windows": [], "recent_closed": [], "last_saved": -1})", "invalid value"},
        {window_with("width", "-1"), "invalid value"},
        {window_with("width", "4294967296"), "invalid value"},
        {window_with("width", "1280.0"), "invalid type"},
        {window_with("height", "1e3"), "invalid type"},
        {window_with("x", "2147483648"), "invalid value"},
        {window_with("visible", "1"), "invalid type"},
        {window_with("id", "null"), "invalid type: null"},
        {window_with("y", "1, \"y\": 2"), "duplicate field `y`"},
        {window_with("tabs", R"([{"id": "t", "url": "/just/a/path"}])"), "relative URL without a base"},
        {window_with("tabs", R"([{"id": "t", "url": ""}])"), "invalid value: string \"\""},
        {window_with("", "") + " x", ""},
        {"\xEF\xBB\xBF" + window_with("", ""), ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        auto read = wm::parse_snapshot(c.text);
        // The error may be read only after a refusal, so an accepted text must end the test here.
        ASSERT_FALSE(read.has_value()) << c.text;
        EXPECT_NE(read.error().text().find(c.message), std::string::npos) << c.text << "\n" << read.error().text();
        // Whatever the fault, the message must also say where in the text it was found.
        EXPECT_NE(read.error().text().find(" at line "), std::string::npos) << read.error().text();
    }
}
