#include "shell/plugins/updater/minisign.hpp"

#include <sodium.h>

#include <algorithm>
#include <vector>

namespace shell::updater {
namespace {

constexpr std::string_view untrusted_prefix = "untrusted comment:";
constexpr std::string_view trusted_prefix = "trusted comment: ";

bool sodium_ready() {
    static const bool ready = sodium_init() >= 0;
    return ready;
}

std::string_view trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// Splits into lines, dropping a CR before each LF and a final empty line.
std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

template <std::size_t N>
void copy_into(std::array<std::uint8_t, N>& out, std::string_view bytes) {
    std::copy_n(reinterpret_cast<const std::uint8_t*>(bytes.data()), N, out.begin());
}

}  // namespace

sirm::Result<std::string, std::string> decode_base64(std::string_view text) {
    if (!sodium_ready()) return sirm::fail(std::string("the signature library cannot start"));
    text = trim(text);
    std::string out(text.size() / 4 * 3 + 3, '\0');
    std::size_t length = 0;
    const char* end = nullptr;
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(),
                          nullptr, &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size()) {
        return sirm::fail(std::string("invalid Base64 text"));
    }
    out.resize(length);
    return out;
}

sirm::Result<PublicKey, std::string> parse_public_key_file(std::string_view text) {
    const std::vector<std::string_view> lines = lines_of(text);
    if (lines.size() != 2 || !lines[0].starts_with(untrusted_prefix)) {
        return sirm::fail(std::string("the public key is not a two-line key file"));
    }
    SIRM_TRY(const std::string blob, decode_base64(lines[1]));
    if (blob.size() != 42 || blob.substr(0, 2) != "Ed") {
        return sirm::fail(std::string("the public key is not an Ed25519 key"));
    }
    PublicKey key;
    copy_into(key.key_id, blob.substr(2, 8));
    copy_into(key.key, blob.substr(10, 32));
    return key;
}

sirm::Result<PublicKey, std::string> parse_public_key_setting(std::string_view base64) {
    SIRM_TRY(const std::string file, decode_base64(base64));
    return parse_public_key_file(file);
}

sirm::Result<Signature, std::string> parse_signature_file(std::string_view text) {
    const std::vector<std::string_view> lines = lines_of(text);
    if (lines.size() != 4 || !lines[0].starts_with(untrusted_prefix) || !lines[2].starts_with(trusted_prefix)) {
        return sirm::fail(std::string("the signature is not a four-line signature file"));
    }
    SIRM_TRY(const std::string blob, decode_base64(lines[1]));
    if (blob.size() != 74) return sirm::fail(std::string("the signature line has the wrong length"));
    Signature signature;
    if (blob.substr(0, 2) == "Ed") {
        signature.algorithm = Signature::Algorithm::Plain;
    } else if (blob.substr(0, 2) == "ED") {
        signature.algorithm = Signature::Algorithm::Prehashed;
    } else {
        return sirm::fail(std::string("the signature uses an unknown algorithm"));
    }
    copy_into(signature.key_id, blob.substr(2, 8));
    copy_into(signature.signature, blob.substr(10, 64));
    signature.trusted_comment = std::string(lines[2].substr(trusted_prefix.size()));
    SIRM_TRY(const std::string global, decode_base64(lines[3]));
    if (global.size() != 64) return sirm::fail(std::string("the trusted comment signature has the wrong length"));
    copy_into(signature.global_signature, global);
    return signature;
}

sirm::Result<Signature, std::string> parse_signature_setting(std::string_view base64) {
    SIRM_TRY(const std::string file, decode_base64(base64));
    return parse_signature_file(file);
}

sirm::Result<void, std::string> verify(const PublicKey& key, const Signature& signature,
                                       std::span<const std::uint8_t> data) {
    if (!sodium_ready()) return sirm::fail(std::string("the signature library cannot start"));
    if (key.key_id != signature.key_id) {
        return sirm::fail(std::string("the signature was made with another key than the configured one"));
    }
    int verified = -1;
    if (signature.algorithm == Signature::Algorithm::Plain) {
        verified = crypto_sign_verify_detached(signature.signature.data(), data.data(), data.size(), key.key.data());
    } else {
        std::array<std::uint8_t, crypto_generichash_BYTES_MAX> digest{};
        crypto_generichash(digest.data(), digest.size(), data.data(), data.size(), nullptr, 0);
        verified =
            crypto_sign_verify_detached(signature.signature.data(), digest.data(), digest.size(), key.key.data());
    }
    if (verified != 0) return sirm::fail(std::string("the signature does not match the package"));

    // The trusted comment is signed together with the signature it accompanies.
    std::vector<std::uint8_t> signed_comment(signature.signature.begin(), signature.signature.end());
    signed_comment.insert(signed_comment.end(), signature.trusted_comment.begin(), signature.trusted_comment.end());
    if (crypto_sign_verify_detached(signature.global_signature.data(), signed_comment.data(), signed_comment.size(),
                                    key.key.data()) != 0) {
        return sirm::fail(std::string("the trusted comment signature does not match"));
    }
    return {};
}

}  // namespace shell::updater
