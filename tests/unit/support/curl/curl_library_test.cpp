#include "support/curl/curl_library.hpp"

#include <gtest/gtest.h>

#include <string>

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

}  // namespace
}  // namespace sirm::curl
