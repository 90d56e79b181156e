// The reader accepts exactly the texts that nlohmann's validating parser accepts (RFC 8259), over many
// small mutations of valid documents; the one intended difference is the byte-order mark, which we refuse.
#include "support/json/json.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <random>

namespace {

TEST(JsonReaderDifferential, AcceptsWhatAValidatingParserAccepts) {
    const std::vector<std::string> seeds = {
        R"({"windows":[{"id":"w","x":-5,"tabs":[{"url":"http://a/"}]}],"recent_closed":[],"last_saved":0})",
        R"([1, -0, 0.5, 1e3, 1E-2, -12.75e+1, true, false, null, "", "\u00e9\ud83d\ude00\n\"\\\/"])",
        R"({"a":{"b":{"c":[[],[{}],{"d":"caf)" "\xc3\xa9" R"("}]}}})",
        " \t\r\n 42 \n",
    };
    const std::string alphabet = "{}[],:\"\\/ \t\n\r0123456789-+.eEtrufalsn\x01\x7f\xc3\xa9\xed\xa0\x80\xff";
    std::mt19937 random(20261216);
    int accepted = 0;
    for (int round = 0; round < 20000; ++round) {
        std::string text = seeds[random() % seeds.size()];
        const int edits = 1 + static_cast<int>(random() % 3);
        for (int e = 0; e < edits && !text.empty(); ++e) {
            const std::size_t at = random() % text.size();
            const char c = alphabet[random() % alphabet.size()];
            switch (random() % 3) {
                case 0: text[at] = c; break;
                case 1: text.insert(at, 1, c); break;
                default: text.erase(at, 1); break;
            }
        }
        const bool ours = static_cast<bool>(sirm::json::read<sirm::json::RawJson>(text));
        const bool theirs = nlohmann::json::accept(text);
        ASSERT_EQ(ours, theirs) << "text: " << text;
        accepted += ours;
    }
    EXPECT_GT(accepted, 1000);  // the mutations must not all be refusals, or the comparison says little

    EXPECT_TRUE(nlohmann::json::accept("\xef\xbb\xbf{}"));
    EXPECT_FALSE(sirm::json::read<sirm::json::RawJson>("\xef\xbb\xbf{}"));
}

}  // namespace
