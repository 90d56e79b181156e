/*
 * Checks signature verification for update packages against keys and signatures freshly made by
 * the signing fixture. Each test signs a small text, parses key and signature back from their file
 * or setting form, and calls verify. After the good case one thing at a time is changed, be it
 * package, key or trusted comment, and the error text shows which check refused it. A last test
 * feeds malformed text straight to the parsers.
 */
#include "shell/plugins/updater/minisign.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "signing_fixture.hpp"

namespace shell::updater {
namespace {

// A view and not a copy: the string has to live as long as the span is used. A temporary is fine
// inside a single call, as it lives to the end of the full expression.
std::span<const std::uint8_t> bytes_of(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

class MinisignTest : public ::testing::Test {
protected:
    void TearDown() override { std::filesystem::remove_all(folder_); }
    // Declared before the key, since members are initialised in this order and the key's path is
    // built from the folder.
    std::filesystem::path folder_ = test_support::fresh_folder("sirm-minisign");
    test_support::SigningKey key_{folder_ / "a"};
};

TEST_F(MinisignTest, BothSignatureFormsVerifyAndRejectTamperedData) {
    const auto key = parse_public_key_setting(key_.public_key_setting());
    ASSERT_TRUE(key) << key.error();
    const std::string package = "#!/bin/sh\necho new version\n";
    // Runs the same checks on both kinds of signature; the parsed algorithm shows that the file
    // really was of the kind asked for.
    for (const bool prehashed : {true, false}) {
        SCOPED_TRACE(prehashed ? "prehashed" : "plain");
        const auto signature = parse_signature_file(key_.sign(package, prehashed));
        ASSERT_TRUE(signature) << signature.error();
        EXPECT_EQ(signature->algorithm,
                  prehashed ? Signature::Algorithm::Prehashed : Signature::Algorithm::Plain);
        EXPECT_TRUE(verify(*key, *signature, bytes_of(package)));

        std::string tampered = package;
        // Flips one bit and keeps the length: the "b" of "/bin" becomes "c". The check with an "x"
        // appended covers a changed length.
        tampered[3] ^= 1;
        const auto refused = verify(*key, *signature, bytes_of(tampered));
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error(), "the signature does not match the package");
        EXPECT_FALSE(verify(*key, *signature, bytes_of(package + "x")));
    }
}

// Verification compares key ids first, which gives a clearer message than a failed signature
// would. The id is only a label, though, so the second half makes the ids agree and expects the
// signature check to refuse.
TEST_F(MinisignTest, AnotherKeyIsRefusedByItsIdAndByItsSignature) {
    test_support::SigningKey other(folder_ / "b");
    const std::string package = "payload";
    const auto signature = parse_signature_file(other.sign(package));
    ASSERT_TRUE(signature);
    const auto key = parse_public_key_file(key_.public_key_file());
    ASSERT_TRUE(key);

    const auto by_id = verify(*key, *signature, bytes_of(package));
    ASSERT_FALSE(by_id);
    EXPECT_EQ(by_id.error(), "the signature was made with another key than the configured one");

    // Same id, other key bytes: the signature itself must fail.
    PublicKey forged = *key;
    forged.key_id = signature->key_id;
    EXPECT_FALSE(verify(forged, *signature, bytes_of(package)));
}

// The package and its own signature stay untouched here. Only the second signature, the one that
// covers the trusted comment, can notice the change, and the error has to name it.
TEST_F(MinisignTest, AChangedTrustedCommentIsRefused) {
    const std::string package = "payload";
    const auto key = parse_public_key_file(key_.public_key_file());
    auto signature = parse_signature_file(key_.sign(package, true, "version 1.0"));
    ASSERT_TRUE(key && signature);
    EXPECT_EQ(signature->trusted_comment, "version 1.0");
    signature->trusted_comment = "version 9.9";
    const auto refused = verify(*key, *signature, bytes_of(package));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "the trusted comment signature does not match");
}

// A setting holds the whole file, comment lines included, encoded once more as Base64, so that it
// fits on one line. Both ways of reading it must arrive at the same signature bytes.
TEST_F(MinisignTest, SettingFormsAreBase64OfTheFiles) {
    const std::string package = "payload";
    const std::string file = key_.sign(package, false);
    const auto from_setting = parse_signature_setting(test_support::base64(file));
    const auto from_file = parse_signature_file(file);
    ASSERT_TRUE(from_setting && from_file);
    EXPECT_EQ(from_setting->signature, from_file->signature);
    // The configured key form is about 152 characters for the tool's standard comment line.
    EXPECT_GT(key_.public_key_setting().size(), 100U);
}

TEST(MinisignParse, MalformedInputsAreRefused) {
    const std::string good_key_line = "RWRSi8piZzrHHnZZLPmytHNSa4rAJ2R3ajA+FsQe3qdnFJpxd1ENSZWU";
    // The control case: the key line is good as it stands, so each refusal below comes from what
    // was done around it or to it.
    EXPECT_TRUE(parse_public_key_file("untrusted comment: k\n" + good_key_line + "\n"));
    // The truncated line still has 52 of its 56 characters, a multiple of four and so well-formed
    // Base64. Refusing it takes a check of the decoded content, not just of the encoding.
    const std::string bad_keys[] = {
        "",
        good_key_line,                                  // no comment line
        "untrusted comment: k\n" + good_key_line.substr(4),  // truncated
        "untrusted comment: k\n!!!!\n",                   // not Base64
        "untrusted comment: k\n" + good_key_line + "\nextra\n",
    };
    for (const std::string& text : bad_keys) EXPECT_FALSE(parse_public_key_file(text)) << text;
    EXPECT_FALSE(parse_public_key_setting("not base64 at all"));
    // All four lines are there and decode, but "AAAA" is only three bytes, far too short for a
    // signature. The next case has the comment line alone.
    EXPECT_FALSE(parse_signature_file("untrusted comment: s\nAAAA\ntrusted comment: t\nAAAA\n"));
    EXPECT_FALSE(parse_signature_file("untrusted comment: s\n"));
}

}  // namespace
}  // namespace shell::updater
