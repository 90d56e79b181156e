/*
 * Turns minisign key and signature text into fixed-size fields and checks an update package
 * against them. The setting parsers undo one Base64 layer and hand the text to the file parsers,
 * which split it into lines, decode the Base64 inside and cut the blob at fixed offsets. Both
 * verify functions compare key ids first, then reduce the package to the message that was signed,
 * either its bytes or a 64-byte digest, and end in the same pair of Ed25519 checks. Failures come
 * back as text in the Result.
 */
#include "shell/plugins/updater/minisign.hpp"

#include <fcntl.h>
#include <sodium.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <algorithm>
#include <vector>

namespace shell::updater {
namespace {

constexpr std::string_view untrusted_prefix = "untrusted comment:";
constexpr std::string_view trusted_prefix = "trusted comment: ";

// sodium_init returns 0 on the first start, 1 when the library is already running and -1 on
// failure, so 0 and 1 both count as ready. The static makes the call happen once, even with
// several threads, and a failure is remembered for the rest of the process.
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
        // No further LF means this was the last line. "a\r\nb" and "a\r\nb\n" both give "a" and
        // "b", but a second LF at the end adds an empty line, which the parsers' exact line counts
        // then reject.
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

// Reads N bytes with no length check, so callers must have checked the decoded size first.
template <std::size_t N>
void copy_into(std::array<std::uint8_t, N>& out, std::string_view bytes) {
    std::copy_n(reinterpret_cast<const std::uint8_t*>(bytes.data()), N, out.begin());
}

}  // namespace

sirm::Result<std::string, std::string> decode_base64(std::string_view text) {
    if (!sodium_ready()) return sirm::fail(std::string("the signature library cannot start"));
    text = trim(text);
    // Four characters carry three bytes, and the extra three cover a short last group. The 56
    // characters of a key line get room for 45 bytes and decode to 42; the resize below cuts the
    // rest.
    std::string out(text.size() / 4 * 3 + 3, '\0');
    std::size_t length = 0;
    const char* end = nullptr;
    // Given an end pointer, the decoder stops at the first character it cannot use and may still
    // report success, so the text is valid only when its end was reached. No characters are
    // ignored, so a line break inside the text is an error too.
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
    // 2 bytes of algorithm, 8 of key id and 32 of key make 42; the offsets 2 and 10 below follow
    // from that.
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
    // 2 + 8 + 64 bytes: algorithm, key id and Ed25519 signature.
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
    // Kept untrimmed after the prefix, since this exact text goes into the second signature check.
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

namespace {

sirm::Result<void, std::string> check_key(const PublicKey& key, const Signature& signature) {
    if (!sodium_ready()) return sirm::fail(std::string("the signature library cannot start"));
    // Comparing the ids first gives a wrong key its own message. Matching ids prove nothing; that
    // is left to check_signatures.
    if (key.key_id != signature.key_id) {
        return sirm::fail(std::string("the signature was made with another key than the configured one"));
    }
    return {};
}

// `message` is the package itself (plain) or its BLAKE2b-512 digest (prehashed).
sirm::Result<void, std::string> check_signatures(const PublicKey& key, const Signature& signature,
                                                 std::span<const std::uint8_t> message) {
    if (crypto_sign_verify_detached(signature.signature.data(), message.data(), message.size(), key.key.data()) != 0)
        return sirm::fail(std::string("the signature does not match the package"));
    // The trusted comment is signed together with the signature it accompanies.
    std::vector<std::uint8_t> signed_comment(signature.signature.begin(), signature.signature.end());
    // The order matters: the 64 signature bytes first, then the comment without its prefix. This
    // ties the comment to one signature, so a comment taken from another signature file fails.
    signed_comment.insert(signed_comment.end(), signature.trusted_comment.begin(), signature.trusted_comment.end());
    if (crypto_sign_verify_detached(signature.global_signature.data(), signed_comment.data(), signed_comment.size(),
                                    key.key.data()) != 0) {
        return sirm::fail(std::string("the trusted comment signature does not match"));
    }
    return {};
}

// Read-only view of a whole file for the plain form, where Ed25519 needs the message in one piece.
// The constructor reports trouble through ok() and leaves closing to the destructor, so errno
// still holds the failed call's reason when verify_file builds its message. The span from bytes()
// is valid only while the object lives.
class MappedFile {
public:
    explicit MappedFile(const std::filesystem::path& path) {
        fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd_ < 0) return;
        struct stat info {};
        if (::fstat(fd_, &info) != 0) return;
        size_ = static_cast<std::size_t>(info.st_size);
        // mmap refuses a length of zero, so an empty file is accepted unmapped and bytes() gives
        // an empty span.
        if (size_ == 0) {
            ok_ = true;
            return;
        }
        void* data = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd_, 0);
        if (data == MAP_FAILED) return;
        data_ = data;
        ok_ = true;
    }
    ~MappedFile() {
        if (data_ != nullptr) ::munmap(data_, size_);
        if (fd_ >= 0) ::close(fd_);
    }
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    [[nodiscard]] bool ok() const { return ok_; }
    [[nodiscard]] std::span<const std::uint8_t> bytes() const {
        return {static_cast<const std::uint8_t*>(data_), data_ != nullptr ? size_ : 0};
    }

private:
    int fd_ = -1;
    void* data_ = nullptr;
    std::size_t size_ = 0;
    bool ok_ = false;
};

}  // namespace

sirm::Result<void, std::string> verify(const PublicKey& key, const Signature& signature,
                                       std::span<const std::uint8_t> data) {
    SIRM_TRY_VOID(check_key(key, signature));
    if (signature.algorithm == Signature::Algorithm::Plain) return check_signatures(key, signature, data);
    // The maximum is 64 bytes, which makes this BLAKE2b-512. The length is itself an input to the
    // hash, so a shorter digest would not be a prefix of this one.
    std::array<std::uint8_t, crypto_generichash_BYTES_MAX> digest{};
    crypto_generichash(digest.data(), digest.size(), data.data(), data.size(), nullptr, 0);
    return check_signatures(key, signature, digest);
}

sirm::Result<void, std::string> verify_file(const PublicKey& key, const Signature& signature,
                                            const std::filesystem::path& path) {
    SIRM_TRY_VOID(check_key(key, signature));
    if (signature.algorithm == Signature::Algorithm::Plain) {
        const MappedFile mapped(path);
        if (!mapped.ok()) return sirm::fail("cannot read the package " + path.string() + ": " + std::strerror(errno));
        return check_signatures(key, signature, mapped.bytes());
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return sirm::fail("cannot read the package " + path.string() + ": " + std::strerror(errno));
    crypto_generichash_state state{};
    // No key and the same 64-byte length as in verify, so hashing in pieces gives the same digest
    // as hashing at once.
    crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
    std::vector<std::uint8_t> buffer(1 << 16);
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // Saved before close, which may set errno itself.
            const std::string why = std::strerror(errno);
            ::close(fd);
            return sirm::fail("cannot read the package " + path.string() + ": " + why);
        }
        if (n == 0) break;
        crypto_generichash_update(&state, buffer.data(), static_cast<std::size_t>(n));
    }
    ::close(fd);
    std::array<std::uint8_t, crypto_generichash_BYTES_MAX> digest{};
    crypto_generichash_final(&state, digest.data(), digest.size());
    return check_signatures(key, signature, digest);
}

}  // namespace shell::updater
