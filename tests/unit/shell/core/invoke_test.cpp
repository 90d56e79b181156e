/*
 * Checks that a responder gives its sink one answer, whether the call is resolved, rejected or
 * dropped unanswered. The tests collect what the sink receives and compare the success flag and
 * the JSON text.
 */
#include "shell/invoke.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace {

struct Answers {
    std::vector<std::pair<bool, std::string>> list;
    // The sink keeps a pointer to this object, so it must outlive the responders holding it.
    shell::Responder::Sink sink() {
        return [this](bool ok, std::string json) { list.emplace_back(ok, std::move(json)); };
    }
};

TEST(Responder, AnswersExactlyOnce) {
    Answers answers;
    {
        shell::Responder responder(answers.sink());
        // Copies share one answered state: the copy's resolve makes the original's later reject a
        // no-op.
        shell::Responder copy = responder;
        copy.resolve(nlohmann::json{{"id", 1}});
        responder.reject("late");
        EXPECT_TRUE(responder.answered());
    }
    EXPECT_EQ(answers.list, (std::vector<std::pair<bool, std::string>>{{true, R"({"id":1})"}}));
}

TEST(Responder, ErrorsAreJsonStringsThatCannotBreakOut) {
    Answers answers;
    shell::Responder(answers.sink()).reject("quote \" and </script>\n");
    ASSERT_EQ(answers.list.size(), 1u);
    EXPECT_FALSE(answers.list[0].first);
    EXPECT_EQ(nlohmann::json::parse(answers.list[0].second), "quote \" and </script>\n");
}

TEST(Responder, ADroppedCallStillGetsOneFailure) {
    Answers answers;
    { shell::Responder responder(answers.sink()); }
    ASSERT_EQ(answers.list.size(), 1u);
    EXPECT_FALSE(answers.list[0].first);
}

}  // namespace
