/*
 * Checks how run_on_big_stack runs a body on a thread of its own and hands its context back. The
 * result has two levels: the outer one fails when the thread cannot be made, the inner optional is
 * empty when the body gives no context.
 */
#include "app/src/context_thread.hpp"

#include <gtest/gtest.h>

#include <pthread.h>

#include <limits>
#include <stdexcept>

#include "shell/context.hpp"

namespace {

using qelt_sirm::run_on_big_stack;

TEST(ContextThread, TheBodyRunsOnItsOwnThreadWithAnEightMebibyteStack) {
    // Stays 0 if the attributes cannot be read, which fails the size check at the end.
    std::size_t stack_size = 0;
    bool other_thread = false;
    const pthread_t caller = pthread_self();
    auto result = run_on_big_stack([&]() -> std::optional<shell::AppContext> {
        other_thread = !pthread_equal(pthread_self(), caller);
        pthread_attr_t attributes;
        if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
            pthread_attr_getstacksize(&attributes, &stack_size);
            pthread_attr_destroy(&attributes);
        }
        shell::AppContext context;
        context.product_info.name = "made on the thread";
        return context;
    });
    ASSERT_TRUE(result.has_value()) << result.error();
    ASSERT_TRUE(result->has_value());
    EXPECT_EQ((*result)->product_info.name, "made on the thread");
    EXPECT_TRUE(other_thread);
    EXPECT_EQ(stack_size, 8u * 1024 * 1024);
}

TEST(ContextThread, ABodyThatThrowsGivesNoContext) {
    auto result = run_on_big_stack([]() -> std::optional<shell::AppContext> { throw std::runtime_error("no"); });
    // The exception must not escape the thread; it arrives as an empty optional, not as an error.
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_FALSE(result->has_value());
}

TEST(ContextThread, AThreadThatCannotBeMadeIsAnErrorWithTheSystemsText) {
    bool ran = false;
    auto result = run_on_big_stack(
        [&]() -> std::optional<shell::AppContext> {
            ran = true;
            return std::nullopt;
        },
        std::numeric_limits<std::size_t>::max() / 2);
    ASSERT_FALSE(result.has_value());
    EXPECT_FALSE(result.error().empty());
    EXPECT_FALSE(ran);
}

}  // namespace
