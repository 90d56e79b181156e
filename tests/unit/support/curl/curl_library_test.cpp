#include "support/curl/curl_library.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace sirm::curl {
namespace {

TEST(CurlLibrary, TheSystemLibraryLoadsOnceWithEveryEntryPointAndMakesHandles) {
    const auto first = library();
    ASSERT_TRUE(first) << first.error();
    const auto second = library();
    ASSERT_TRUE(second);
    EXPECT_EQ(*first, *second);

    const Library& lib = **first;
    CURL* easy = lib.easy_init();
    ASSERT_NE(easy, nullptr);
    EXPECT_EQ(lib.easy_setopt(easy, CURLOPT_URL, "http://127.0.0.1:1/"), CURLE_OK);
    lib.easy_cleanup(easy);
    CURLM* multi = lib.multi_init();
    ASSERT_NE(multi, nullptr);
    EXPECT_EQ(lib.multi_cleanup(multi), CURLM_OK);
    EXPECT_STREQ(lib.easy_strerror(CURLE_OK), "No error");
}

TEST(CurlLibrary, ALibraryThatIsMissingOrIsNotLibcurlIsRefusedWithTheReason) {
    const struct {
        const char* soname;
        const char* named;  // what the error must name
    } cases[] = {
        {"libsirm-no-such-library.so.1", "libsirm-no-such-library.so.1"},
        {"libz.so.1", "curl_easy_init"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.soname);
        const auto loaded = load_library(c.soname);
        ASSERT_FALSE(loaded);
        EXPECT_NE(loaded.error().find(c.named), std::string::npos) << loaded.error();
    }
}

// A first use from a thread that ends only as the process ends, after the TLS library's own clean-up at exit,
// leaves none of the library's per-thread set-up behind: the leak check of the sanitizer builds would see it
// and fail the process.
TEST(CurlLibraryDeathTest, AFirstUseFromAThreadThatEndsWithTheProcessLeavesNothingBehind) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            struct JoinedAtExit {
                std::atomic<bool> loaded{false};
                std::atomic<bool> ending{false};
                std::thread thread;
                ~JoinedAtExit() {
                    ending = true;
                    thread.join();
                }
            };
            static JoinedAtExit user;  // destroyed after every exit handler registered by the load
            user.thread = std::thread([] {
                user.loaded = library().has_value();
                while (!user.ending) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            });
            while (!user.loaded) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace sirm::curl
