/*
 * Parses the host part of a URL and appends its normalized form to the caller's string, returning
 * which kind of host it was. Bracketed text goes to the IPv6 parser, opaque hosts are only checked
 * and encoded, and everything else is percent-decoded, converted to an ASCII domain and then
 * tested for being an IPv4 address. Addresses are parsed to numbers and written out again, so
 * different spellings of one address end in the same text.
 */
#include "support/url/host.hpp"

#include <charconv>
#include <optional>

#include "support/url/idna.hpp"
#include "support/url/percent_encode.hpp"
#include "support/url/utf8.hpp"

namespace sirm::url::detail {

namespace {

// A percent sign is not in this set, so opaque hosts may carry percent-encoded bytes.
bool is_forbidden_host_byte(unsigned char c) noexcept {
    switch (c) {
        case 0x00:
        case '\t':
        case '\n':
        case '\r':
        case ' ':
        case '#':
        case '/':
        case ':':
        case '<':
        case '>':
        case '?':
        case '@':
        case '[':
        case '\\':
        case ']':
        case '^':
        case '|':
            return true;
        default:
            return false;
    }
}

// Applied after decoding, so a percent sign found here is a literal one, such as the "%25" in
// "a%25b" leaves behind.
bool is_forbidden_domain_byte(unsigned char c) noexcept {
    return is_forbidden_host_byte(c) || c <= 0x1F || c == '%' || c == 0x7F;
}

int digit_value(char c, int radix) noexcept {
    // 36 is above each radix in use, so a character that is no digit at all fails the same test as
    // a digit too large for the radix, such as '8' in octal.
    int value = 36;
    if (c >= '0' && c <= '9')
        value = c - '0';
    else if (c >= 'a' && c <= 'f')
        value = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
        value = c - 'A' + 10;
    return value < radix ? value : -1;
}

// One dot-separated part of an IPv4 address: decimal, octal with a leading "0", hex after "0x". Values are
// capped at 2^32, which is out of range in every position.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view text) noexcept {
    if (text.empty()) return std::nullopt;
    int radix = 10;
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        // A bare "0x" leaves no digits and so counts as zero.
        text.remove_prefix(2);
        radix = 16;
    } else if (text.size() >= 2 && text[0] == '0') {
        text.remove_prefix(1);
        radix = 8;
    }
    std::uint64_t value = 0;
    for (char c : text) {
        const int digit = digit_value(c, radix);
        if (digit < 0) return std::nullopt;
        value = value * static_cast<std::uint64_t>(radix) + static_cast<std::uint64_t>(digit);
        // Capping at each step also keeps the 64-bit product from overflowing on long input; once
        // capped, the value stays capped, as another digit can only bring it back above the limit.
        if (value > 0xFFFFFFFFull) value = 0x100000000ull;
    }
    return value;
}

Result<HostKind, ErrorKind> parse_opaque_host(std::string_view input, std::string& out) {
    // The whole input is checked before anything is appended, so a failure leaves out unchanged.
    for (char c : input) {
        if (is_forbidden_host_byte(static_cast<unsigned char>(c)))
            return fail(ErrorKind::InvalidDomainCharacter);
    }
    append_encoded(EncodeSet::C0Control, input, out);
    return input.empty() ? HostKind::Empty : HostKind::Opaque;
}

}  // namespace

// Decides whether a domain must be an IPv4 address. One trailing dot is ignored, so "1.2.3.4."
// counts, while "a.." does not.
bool ends_in_a_number(std::string_view domain) noexcept {
    if (!domain.empty() && domain.back() == '.') {
        domain.remove_suffix(1);
        if (domain.empty()) return false;
    }
    const auto dot = domain.rfind('.');
    const std::string_view last = dot == std::string_view::npos ? domain : domain.substr(dot + 1);
    if (last.empty()) return false;
    bool all_digits = true;
    for (char c : last) all_digits = all_digits && c >= '0' && c <= '9';
    return all_digits || parse_ipv4_number(last).has_value();
}

// Accepts one to four parts, where the last one fills all the bytes that the others leave: "127.1"
// becomes 127.0.0.1.
Result<std::uint32_t, ErrorKind> parse_ipv4(std::string_view text) noexcept {
    if (!text.empty() && text.back() == '.' && text.size() > 1) text.remove_suffix(1);
    std::uint64_t numbers[4];
    std::size_t count = 0;
    while (true) {
        const auto dot = text.find('.');
        const std::string_view part = text.substr(0, dot);
        // Tested before storing, so a fifth part fails instead of writing past the array.
        if (count == 4) return fail(ErrorKind::InvalidIpv4Address);
        const auto number = parse_ipv4_number(part);
        if (!number) return fail(ErrorKind::InvalidIpv4Address);
        numbers[count++] = *number;
        if (dot == std::string_view::npos) break;
        text.remove_prefix(dot + 1);
    }
    for (std::size_t i = 0; i + 1 < count; ++i) {
        if (numbers[i] > 255) return fail(ErrorKind::InvalidIpv4Address);
    }
    const std::uint64_t last = numbers[count - 1];
    // The last part has 5 - count bytes to fill: with four parts it must be below 256, with two
    // below 2^24, and with one below 2^32.
    if (last >= (1ull << (8 * (5 - count)))) return fail(ErrorKind::InvalidIpv4Address);
    std::uint64_t address = last;
    // Earlier parts go in from the top byte down. For "127.1" this adds 127 << 24 to 1.
    for (std::size_t i = 0; i + 1 < count; ++i) address += numbers[i] << (8 * (3 - i));
    return static_cast<std::uint32_t>(address);
}

void serialize_ipv4(std::uint32_t address, std::string& out) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        char octet[4];
        out.append(octet, std::to_chars(octet, octet + sizeof octet, (address >> shift) & 0xFF).ptr);
        if (shift > 0) out.push_back('.');
    }
}

// Fills the pieces from the left and remembers in compress where a "::" stood; the pieces after it
// are moved to the right end once their number is known.
Result<Ipv6Address, ErrorKind> parse_ipv6(std::string_view text) noexcept {
    Ipv6Address address{};
    const auto failure = fail(ErrorKind::InvalidIpv6Address);
    std::size_t piece = 0;
    std::optional<std::size_t> compress;
    std::size_t p = 0;
    const std::size_t n = text.size();
    // Gives -1 past the end, so looking ahead needs no bounds check. The cast to unsigned char
    // keeps bytes from 0x80 up from turning negative and being mistaken for the end.
    const auto at = [&](std::size_t i) -> int { return i < n ? static_cast<unsigned char>(text[i]) : -1; };

    if (at(p) == ':') {
        if (at(p + 1) != ':') return failure;
        p += 2;
        // The "::" itself takes one piece, which stays zero, so compress is the index of the first
        // piece after it.
        compress = ++piece;
    }
    while (at(p) != -1) {
        if (piece == 8) return failure;
        if (at(p) == ':') {
            // A second "::" would leave the lengths of the two gaps undecided.
            if (compress) return failure;
            ++p;
            compress = ++piece;
            continue;
        }
        unsigned value = 0;
        std::size_t length = 0;
        while (length < 4 && at(p) != -1 && digit_value(static_cast<char>(at(p)), 16) >= 0) {
            value = value * 16 + static_cast<unsigned>(digit_value(static_cast<char>(at(p)), 16));
            ++p;
            ++length;
        }
        if (at(p) == '.') {
            // An IPv4 address in the last two pieces.
            if (length == 0) return failure;
            // The digits were read as hex; go back and read them again as decimal.
            p -= length;
            // The IPv4 part needs two free pieces, so it may start at piece 6 at the latest.
            if (piece > 6) return failure;
            int numbers_seen = 0;
            while (at(p) != -1) {
                if (numbers_seen > 0) {
                    if (at(p) == '.' && numbers_seen < 4)
                        ++p;
                    else
                        return failure;
                }
                if (at(p) < '0' || at(p) > '9') return failure;
                int ipv4_piece = -1;
                while (at(p) >= '0' && at(p) <= '9') {
                    const int digit = at(p) - '0';
                    // -1 means no digit yet. A zero followed by another digit is refused, so
                    // octal-looking parts such as "01" fail here, unlike in parse_ipv4.
                    if (ipv4_piece == -1)
                        ipv4_piece = digit;
                    else if (ipv4_piece == 0)
                        return failure;
                    else
                        ipv4_piece = ipv4_piece * 10 + digit;
                    if (ipv4_piece > 255) return failure;
                    ++p;
                }
                // Two decimal numbers share a piece: 192 and then 168 give 0xC0A8, after which
                // piece moves on.
                address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + ipv4_piece);
                ++numbers_seen;
                if (numbers_seen == 2 || numbers_seen == 4) ++piece;
            }
            if (numbers_seen != 4) return failure;
            break;
        }
        if (at(p) == ':') {
            ++p;
            // A single colon must be followed by something, so "1:2:3:4:5:6:7:" fails.
            if (at(p) == -1) return failure;
        } else if (at(p) != -1) {
            return failure;
        }
        address[piece] = static_cast<std::uint16_t>(value);
        ++piece;
    }
    if (compress) {
        // Swaps from the back so that no piece is overwritten. For "1::2:3", compress is 2 and
        // piece is 4: two swaps move 3 to index 7 and 2 to index 6, and the zeros take their
        // places.
        std::size_t swaps = piece - *compress;
        piece = 7;
        while (piece != 0 && swaps > 0) {
            std::swap(address[piece], address[*compress + swaps - 1]);
            --piece;
            --swaps;
        }
    } else if (piece != 8) {
        return failure;
    }
    return address;
}

// Writes lowercase hex without leading zeros and shortens one run of zeros to "::".
void serialize_ipv6(const Ipv6Address& address, std::string& out) {
    // The first longest run of zero pieces, if it has at least two.
    std::size_t best_start = 8;
    std::size_t best_length = 1;
    for (std::size_t i = 0; i < 8;) {
        if (address[i] != 0) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < 8 && address[j] == 0) ++j;
        // The strict comparison keeps the earlier of two equally long runs. If none qualifies,
        // best_start stays at 8, an index the output loop never reaches.
        if (j - i > best_length) {
            best_start = i;
            best_length = j - i;
        }
        i = j;
    }
    char hex[8];
    for (std::size_t i = 0; i < 8; ++i) {
        if (i == best_start) {
            // After an earlier piece its own colon is already written, so one more completes the
            // "::"; at the start both are needed.
            out.append(i == 0 ? "::" : ":");
            i += best_length - 1;
            continue;
        }
        out.append(hex, std::to_chars(hex, hex + sizeof hex, address[i], 16).ptr);
        if (i != 7) out.push_back(':');
    }
}

// Only appends to out, keeping what was there. A domain refused after its conversion has already
// been appended at that point.
Result<HostKind, ErrorKind> parse_host(std::string_view input, bool opaque, std::string& out) {
    if (!input.empty() && input.front() == '[') {
        if (input.size() < 2 || input.back() != ']') return fail(ErrorKind::InvalidIpv6Address);
        SIRM_TRY(const Ipv6Address address, parse_ipv6(input.substr(1, input.size() - 2)));
        out.push_back('[');
        serialize_ipv6(address, out);
        out.push_back(']');
        return HostKind::Ipv6;
    }
    if (opaque) return parse_opaque_host(input, out);

    // The decoded text needs an owner that lives as long as the view below; without a percent sign
    // the input is used directly.
    const std::string decoded =
        input.find('%') == std::string_view::npos ? std::string() : percent_decode(input);
    const std::string_view domain =
        input.find('%') == std::string_view::npos ? input : std::string_view(decoded);
    if (!is_valid_utf8(domain)) return fail(ErrorKind::IdnaError);

    const std::size_t start = out.size();
    SIRM_TRY_VOID(domain_to_ascii(domain, out));
    const std::string_view ascii = std::string_view(out).substr(start);
    // Checked on the converted text, so characters that come from percent-decoding or from the
    // conversion are caught as well.
    for (char c : ascii) {
        if (is_forbidden_domain_byte(static_cast<unsigned char>(c)))
            return fail(ErrorKind::InvalidDomainCharacter);
    }
    if (ends_in_a_number(ascii)) {
        SIRM_TRY(const std::uint32_t address, parse_ipv4(ascii));
        out.resize(start);
        serialize_ipv4(address, out);
        return HostKind::Ipv4;
    }
    return HostKind::Domain;
}

}  // namespace sirm::url::detail
