/*
 * Turns version text into its parts and back, and orders versions. Parsing cuts the text from the
 * right, build metadata first and then the pre-release, checks both lists of identifiers, and
 * reads the remaining core as three numbers; the first failure ends it with a message naming the
 * part. Comparison splits the stored pre-release again and relies on the checks made in parsing,
 * above all on numeric identifiers having no leading zeros.
 */
#include "support/semver/version.hpp"

#include <charconv>
#include <vector>

namespace sirm::semver {
namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

bool is_identifier_char(char c) {
    return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

// False for an empty text, so an empty part is never taken for a number.
bool all_digits(std::string_view s) {
    for (char c : s) {
        if (!is_digit(c)) return false;
    }
    return !s.empty();
}

// Keeps empty parts: "a..b" gives "a", "" and "b", and an empty text gives one empty part. The
// callers depend on this to notice missing identifiers. The parts are views into s and must not
// outlive it.
std::vector<std::string_view> split_dots(std::string_view s) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = s.find('.', start);
        parts.push_back(
            s.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
        if (dot == std::string_view::npos) return parts;
        start = dot + 1;
    }
}

Result<std::uint64_t, ParseError> parse_number(std::string_view part, std::string_view what) {
    if (!all_digits(part)) return fail(ParseError{std::string(what) + " must be a non-empty number"});
    if (part.size() > 1 && part[0] == '0') {
        return fail(ParseError{std::string(what) + " must not have leading zeros"});
    }
    std::uint64_t value = 0;
    // The text holds only digits here, so what can still fail is the range: 18446744073709551615
    // is accepted and one more is not.
    const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
    if (ec != std::errc{} || end != part.data() + part.size()) {
        return fail(ParseError{std::string(what) + " does not fit in 64 bits"});
    }
    return value;
}

// With numeric_rules, "01" is refused but "0" and "0a1" pass; without them, as for build metadata,
// "001" is fine.
Result<void, ParseError> check_identifiers(std::string_view list, bool numeric_rules, std::string_view what) {
    for (std::string_view id : split_dots(list)) {
        if (id.empty()) return fail(ParseError{std::string(what) + " has an empty identifier"});
        for (char c : id) {
            if (!is_identifier_char(c)) {
                return fail(ParseError{std::string(what) + " has an invalid character"});
            }
        }
        if (numeric_rules && all_digits(id) && id.size() > 1 && id[0] == '0') {
            return fail(ParseError{std::string(what) + " has a numeric identifier with leading zeros"});
        }
    }
    return {};
}

std::strong_ordering compare_identifier(std::string_view a, std::string_view b) {
    const bool a_num = all_digits(a);
    const bool b_num = all_digits(b);
    // For example "9" sorts before "10" because it is shorter, where a plain text comparison would
    // put it after.
    if (a_num && b_num) {
        // No leading zeros, so the longer text is the larger number; this also covers values past 64 bits.
        if (a.size() != b.size()) return a.size() <=> b.size();
        return a.compare(b) <=> 0;
    }
    if (a_num != b_num) return a_num ? std::strong_ordering::less : std::strong_ordering::greater;
    return a.compare(b) <=> 0;
}

}  // namespace

Result<Version, ParseError> parse(std::string_view text) {
    if (text.empty()) return fail(ParseError{"empty version text"});
    std::string_view rest = text;
    std::string_view build;
    // The plus must be looked for before the dash, since build metadata may contain dashes:
    // "1.0.0+a-b" has no pre-release.
    if (const auto plus = rest.find('+'); plus != std::string_view::npos) {
        build = rest.substr(plus + 1);
        rest = rest.substr(0, plus);
        if (build.empty()) return fail(ParseError{"empty build metadata"});
        SIRM_TRY_VOID(check_identifiers(build, false, "build metadata"));
    }
    std::string_view pre;
    // The first dash ends the core; later ones belong to the pre-release, so "1.0.0-x-y" yields
    // "x-y".
    if (const auto dash = rest.find('-'); dash != std::string_view::npos) {
        pre = rest.substr(dash + 1);
        rest = rest.substr(0, dash);
        if (pre.empty()) return fail(ParseError{"empty pre-release"});
        SIRM_TRY_VOID(check_identifiers(pre, true, "pre-release"));
    }
    const auto core = split_dots(rest);
    if (core.size() != 3) return fail(ParseError{"expected MAJOR.MINOR.PATCH"});
    Version version;
    // SIRM_TRY expands to several statements and names its temporary after the line, so each use
    // needs a line of its own and cannot be the unbraced body of an if.
    SIRM_TRY(version.major, parse_number(core[0], "major version"));
    SIRM_TRY(version.minor, parse_number(core[1], "minor version"));
    SIRM_TRY(version.patch, parse_number(core[2], "patch version"));
    version.pre_release = std::string(pre);
    version.build = std::string(build);
    return version;
}

// A result of equal does not mean operator== holds: "1.0.0+a" and "1.0.0+b" tie here but differ
// there.
std::strong_ordering compare_precedence(const Version& a, const Version& b) {
    if (auto c = a.major <=> b.major; c != 0) return c;
    if (auto c = a.minor <=> b.minor; c != 0) return c;
    if (auto c = a.patch <=> b.patch; c != 0) return c;
    if (a.pre_release.empty() || b.pre_release.empty()) {
        // Compares the two emptiness flags, and false sorts before true: the side with a
        // pre-release is the lesser, and two releases are equal.
        return a.pre_release.empty() <=> b.pre_release.empty();
    }
    const auto ids_a = split_dots(a.pre_release);
    const auto ids_b = split_dots(b.pre_release);
    for (std::size_t i = 0; i < ids_a.size() && i < ids_b.size(); ++i) {
        if (auto c = compare_identifier(ids_a[i], ids_b[i]); c != 0) return c;
    }
    // All shared identifiers are equal here, so "alpha" comes before "alpha.1".
    return ids_a.size() <=> ids_b.size();
}

// For a version that came from parse() this gives back the exact input text, as the strict form
// allows just one spelling of each number.
std::string to_string(const Version& version) {
    std::string text = std::to_string(version.major) + "." + std::to_string(version.minor) + "." +
                       std::to_string(version.patch);
    if (!version.pre_release.empty()) text += "-" + version.pre_release;
    if (!version.build.empty()) text += "+" + version.build;
    return text;
}

}  // namespace sirm::semver
