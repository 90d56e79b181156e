/*
 * Converts a UTF-8 domain to ASCII and appends it to the caller's string. Plain ASCII names are
 * copied and lower-cased directly; the rest go through one shared ICU converter, opened on first
 * use. That path tries a stack buffer, then once more with a heap buffer of the size ICU asked
 * for. Failures append nothing and come back as IdnaError.
 */
#include "support/url/idna.hpp"

#include <unicode/uidna.h>

#include <memory>
#include <vector>

namespace sirm::url::detail {

namespace {

struct IdnaCloser {
    void operator()(UIDNA* idna) const noexcept { uidna_close(idna); }
};

// One converter for the process: ICU's UTS #46 object is immutable after opening and may be shared by
// threads.
const UIDNA* converter() {
    static const std::unique_ptr<UIDNA, IdnaCloser> instance = [] {
        UErrorCode status = U_ZERO_ERROR;
        UIDNA* idna = uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ |
                                          UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_NONTRANSITIONAL_TO_UNICODE,
                                      &status);
        // A failed open stays null for the life of the process, because the static is set once;
        // domain_to_ascii tests for it.
        return std::unique_ptr<UIDNA, IdnaCloser>(U_SUCCESS(status) ? idna : nullptr);
    }();
    return instance.get();
}

// ICU always checks hyphens and DNS lengths; those checks are off for URLs, so their errors are ignored.
constexpr std::uint32_t ignored_errors = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                         UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
                                         UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;

char ascii_lower(char c) noexcept {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

// Plain ASCII without any "xn--" label maps to its lower-case form: nothing else in UTS #46 applies.
bool is_plain_ascii(std::string_view domain) noexcept {
    bool label_start = true;
    for (std::size_t i = 0; i < domain.size(); ++i) {
        const char c = domain[i];
        if (static_cast<unsigned char>(c) >= 0x80) return false;
        // In "a.XN--b" the match comes at i = 2, just after the dot; ICU must check the Punycode
        // in such a label. The size test keeps the look-ahead inside the text.
        if (label_start && i + 4 <= domain.size() && ascii_lower(c) == 'x' &&
            ascii_lower(domain[i + 1]) == 'n' && domain[i + 2] == '-' && domain[i + 3] == '-') {
            return false;
        }
        label_start = c == '.';
    }
    return true;
}

}  // namespace

Result<void, ErrorKind> domain_to_ascii(std::string_view domain, std::string& out) {
    if (is_plain_ascii(domain)) {
        // The scan finds nothing wrong with an empty name, so it is rejected here.
        if (domain.empty()) return fail(ErrorKind::IdnaError);
        const std::size_t start = out.size();
        out.append(domain);
        for (std::size_t i = start; i < out.size(); ++i) out[i] = ascii_lower(out[i]);
        return {};
    }
    const UIDNA* idna = converter();
    if (idna == nullptr || domain.size() > INT32_MAX / 4) return fail(ErrorKind::IdnaError);

    char small[256];
    std::vector<char> large;
    char* dest = small;
    auto capacity = static_cast<std::int32_t>(sizeof small);
    for (int attempt = 0; attempt < 2; ++attempt) {
        UIDNAInfo info = UIDNA_INFO_INITIALIZER;
        UErrorCode status = U_ZERO_ERROR;
        const std::int32_t length = uidna_nameToASCII_UTF8(
            idna, domain.data(), static_cast<std::int32_t>(domain.size()), dest, capacity, &info, &status);
        if (status == U_BUFFER_OVERFLOW_ERROR && attempt == 0) {
            // ICU has reported the length it needs, say 300; 301 bytes leave room for the closing
            // NUL.
            large.resize(static_cast<std::size_t>(length) + 1);
            dest = large.data();
            capacity = static_cast<std::int32_t>(large.size());
            continue;
        }
        // Empty-label errors are masked, so a name that maps to nothing, such as a lone soft
        // hyphen, is caught by the length test.
        if (U_FAILURE(status) || (info.errors & ~ignored_errors) != 0 || length <= 0) {
            return fail(ErrorKind::IdnaError);
        }
        out.append(dest, static_cast<std::size_t>(length));
        return {};
    }
    return fail(ErrorKind::IdnaError);
}

}  // namespace sirm::url::detail
