#pragma once
// Signature checks for update packages: a public key and a signature in the minisign file formats,
// verified with Ed25519 over the package bytes (the plain form) or over their BLAKE2b-512 digest (the
// prehashed form), plus the signature over the trusted comment.
#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "support/result/result.hpp"

namespace shell::updater {

struct PublicKey {
    std::array<std::uint8_t, 8> key_id{};
    std::array<std::uint8_t, 32> key{};
};

struct Signature {
    enum class Algorithm : std::uint8_t {
        Plain,      // "Ed": Ed25519 over the bytes themselves
        Prehashed,  // "ED": Ed25519 over the BLAKE2b-512 digest of the bytes
    };
    Algorithm algorithm = Algorithm::Prehashed;
    std::array<std::uint8_t, 8> key_id{};
    std::array<std::uint8_t, 64> signature{};
    std::string trusted_comment;
    std::array<std::uint8_t, 64> global_signature{};
};

// The text of a public-key file: an "untrusted comment:" line and the Base64 key line.
[[nodiscard]] sirm::Result<PublicKey, std::string> parse_public_key_file(std::string_view text);
// The configured form: the Base64 of a whole public-key file.
[[nodiscard]] sirm::Result<PublicKey, std::string> parse_public_key_setting(std::string_view base64);

// The text of a signature file: untrusted comment, signature line, trusted comment, global signature.
[[nodiscard]] sirm::Result<Signature, std::string> parse_signature_file(std::string_view text);
// The form a release manifest carries: the Base64 of a whole signature file.
[[nodiscard]] sirm::Result<Signature, std::string> parse_signature_setting(std::string_view base64);

// Checks the key id, the signature over `data` and the signature over the trusted comment.
[[nodiscard]] sirm::Result<void, std::string> verify(const PublicKey& key, const Signature& signature,
                                                     std::span<const std::uint8_t> data);

// The same over a file's content: read in pieces for the prehashed form, mapped for the plain one, so a large
// package is never held in memory.
[[nodiscard]] sirm::Result<void, std::string> verify_file(const PublicKey& key, const Signature& signature,
                                                          const std::filesystem::path& path);

// Base64 (standard alphabet, padded) decoding; white space around the text is ignored.
[[nodiscard]] sirm::Result<std::string, std::string> decode_base64(std::string_view text);

}  // namespace shell::updater
