// URL fields through the real URL parser, and reading from a DOM.
#include "support/json/dom.hpp"
#include "support/json/url_text.hpp"

#include <gtest/gtest.h>

namespace {

using sirm::json::read;

// Like the plugin configuration: URLs, a list of URLs, a whole-second count, a flag. url::Url has no public
// default constructor, so this record is built by aggregate initialisation.
struct Settings {
    // The members are filled by aggregate initialisation in this order. interval and flag have no
    // default value, so an initialiser that omitted them would make them 0 and false without an
    // error.
    sirm::url::Url home;
    std::vector<sirm::url::Url> endpoints;
    std::uint64_t interval;
    bool flag;
    friend constexpr auto json_record(sirm::json::tag<Settings>) {
        using sirm::json::field;
        return sirm::json::record("Config", field("home", &Settings::home), field("endpoints", &Settings::endpoints),
                                  field("interval", &Settings::interval), field("flag", &Settings::flag));
    }
};

TEST(JsonUrl, FieldsParseAsAbsoluteUrls) {
    const auto settings = read<Settings>(
        R"({"home":"HTTP://localhost","endpoints":["about:blank","https://h.example/init.json"],"interval":0,"flag":true})");
    ASSERT_TRUE(settings) << settings.error().text();
    EXPECT_EQ(settings->home.href(), "http://localhost/");
    ASSERT_EQ(settings->endpoints.size(), 2u);
    EXPECT_EQ(settings->endpoints[0].href(), "about:blank");
    // The compact form sorts members by name, so endpoints comes first although home is declared
    // first. The URLs are written in their normalised form.
    EXPECT_EQ(*sirm::json::write_compact(*settings),
              R"({"endpoints":["about:blank","https://h.example/init.json"],"flag":true,"home":"http://localhost/","interval":0})");

    struct Case {
        std::string home, error;
    };
    const Case cases[] = {
        {R"("qelt-tessik-site")", "invalid value: string \"qelt-tessik-site\", expected relative URL without a base at line 1 column 26"},
        {R"("/a/b")", "invalid value: string \"/a/b\", expected relative URL without a base at line 1 column 14"},
        {R"("")", "invalid value: string \"\", expected relative URL without a base at line 1 column 10"},
        {R"(null)", "invalid type: null, expected a string representing an URL at line 1 column 12"},
    };
    for (const auto& c : cases) {
        // Only home varies, and its value starts at column 9. The null therefore ends at column
        // 12, and the 18 characters of the quoted site name end at column 26.
        const auto refused = read<Settings>(R"({"home":)" + c.home + R"(,"endpoints":[],"interval":1,"flag":false})");
        ASSERT_FALSE(refused) << c.home;
        EXPECT_EQ(refused.error().text(), c.error);
    }
}

TEST(JsonDom, ReadsByTheSameRulesWithoutPositions) {
    // The unknown member more has to be skipped here too, as it is when reading from text.
    const auto object = nlohmann::json::parse(
        R"({"home":"http://localhost/","endpoints":[],"interval":100,"flag":false,"more":1})");
    const auto settings = sirm::json::from_dom<Settings>(object);
    ASSERT_TRUE(settings) << settings.error().text();
    EXPECT_EQ(settings->interval, 100u);

    struct Case {
        nlohmann::json value;
        std::string error;
    };
    // The wording matches that of the text reader, but text() ends without a line and column,
    // because a DOM keeps no source positions. nlohmann::json does keep the kind of each number,
    // so 100.0 is still floating point and refused for a u64, and -1 is still an integer, refused
    // for its range. A record of four fields refuses both three and five elements, with a
    // different message for each.
    const Case cases[] = {
        {nullptr, "invalid type: null, expected struct Config"},
        {nlohmann::json::parse(R"(["http://a/",[],1])"), "invalid length 3, expected struct Config with 4 elements"},
        {nlohmann::json::parse(R"(["http://a/",[],1,true,5])"), "invalid length 5, expected fewer elements in array"},
        {nlohmann::json::parse(R"({"home":"http://a/","endpoints":[],"interval":100.0,"flag":true})"),
         "invalid type: floating point `100.0`, expected u64"},
        {nlohmann::json::parse(R"({"home":"http://a/","endpoints":[],"interval":-1,"flag":true})"),
         "invalid value: integer `-1`, expected u64"},
        {nlohmann::json::parse(R"({"home":"http://a/","endpoints":[],"interval":"100","flag":true})"),
         "invalid type: string \"100\", expected u64"},
        {nlohmann::json::parse(R"({"home":"http://a/","interval":1,"flag":true})"), "missing field `endpoints`"},
    };
    // Every case must be refused; the dumped value identifies the case if one is accepted by
    // mistake.
    for (const auto& c : cases) {
        const auto refused = sirm::json::from_dom<Settings>(c.value);
        ASSERT_FALSE(refused) << c.value.dump();
        EXPECT_EQ(refused.error().text(), c.error);
    }

    // The opposite direction: a URL field becomes a plain JSON string in the DOM.
    const auto dom = sirm::json::to_dom(*settings);
    ASSERT_TRUE(dom);
    EXPECT_EQ((*dom)["home"], "http://localhost/");
}

TEST(JsonDom, DomFieldsPassAnyValueThrough) {
    // A nlohmann::json element accepts any kind of value, so an object, a string and a fraction
    // can share one list. Writing them back compactly sorts the object's members, which turns b, a
    // into a, b.
    const auto values = read<std::vector<nlohmann::json>>(R"([{"b":1,"a":[null]}, "x", 2.5])");
    ASSERT_TRUE(values) << values.error().text();
    EXPECT_EQ(values->at(0)["a"][0], nullptr);
    EXPECT_EQ(*sirm::json::write_compact(*values), R"([{"a":[null],"b":1},"x",2.5])");
}

}  // namespace
