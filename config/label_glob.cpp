/*
 * Turns a glob text into a list of literal, wildcard and character-class parts in one pass from
 * left to right. Neighbouring plain characters merge into one literal part, and a malformed
 * pattern ends the pass with an error that quotes the text and gives a position. An empty text
 * compiles to a pattern with no parts.
 */
#include "config/label_glob.hpp"

#include <string>

namespace sirm::config {
namespace {

ContextError glob_error(std::string_view text, std::size_t position, std::string_view message) {
    return ContextError{"label pattern \"" + std::string(text) + "\": " + std::string(message) +
                        " at position " + std::to_string(position)};
}

shell::GlobPart part_of(shell::GlobPart::Kind kind) {
    shell::GlobPart part;
    part.kind = kind;
    return part;
}

// Extends the literal at the end of the list, or starts one after a wildcard or class: "tab-?"
// gives the literal "tab-" and one AnyChar.
void append_literal(std::vector<shell::GlobPart>& parts, char c) {
    if (parts.empty() || parts.back().kind != shell::GlobPart::Kind::Literal) {
        parts.push_back(part_of(shell::GlobPart::Kind::Literal));
    }
    parts.back().text += c;
}

}  // namespace

Result<shell::LabelPattern, ContextError> compile_label_glob(std::string_view text) {
    using Kind = shell::GlobPart::Kind;
    shell::LabelPattern pattern{.text = std::string(text), .parts = {}};
    auto& parts = pattern.parts;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '*') {
            // A run of stars matches what one star matches.
            if (parts.empty() || parts.back().kind != Kind::AnyRun) parts.push_back(part_of(Kind::AnyRun));
        } else if (c == '?') {
            parts.push_back(part_of(Kind::AnyChar));
        } else if (c == '\\') {
            if (i + 1 == text.size()) return fail(glob_error(text, i, "dangling escape"));
            // The increment consumes the escaped character as well, so an escaped star never
            // reaches the wildcard branch.
            append_literal(parts, text[++i]);
        } else if (c == '[') {
            const std::size_t open = i;
            shell::GlobPart part = part_of(Kind::CharClass);
            std::size_t j = i + 1;
            if (j < text.size() && (text[j] == '!' || text[j] == '^')) {
                part.negated = true;
                ++j;
            }
            // Lets a "]" in first place count as a member: "[]a]" holds "]" and "a", while "[]" is
            // unclosed.
            bool first = true;
            for (; j < text.size() && (text[j] != ']' || first); ++j) {
                first = false;
                char low = text[j];
                if (low == '\\' && j + 1 < text.size()) low = text[++j];
                char high = low;
                // A dash forms a range only when something other than "]" follows it; in "[a-]" it
                // is an ordinary member.
                if (j + 2 < text.size() && text[j + 1] == '-' && text[j + 2] != ']') {
                    high = text[j + 2];
                    j += 2;
                    if (high == '\\' && j + 1 < text.size()) high = text[++j];
                    // Compared as unsigned bytes, since a signed char would order bytes above 127
                    // before the ASCII ones.
                    if (static_cast<unsigned char>(high) < static_cast<unsigned char>(low)) {
                        return fail(glob_error(text, j, "invalid range in character class"));
                    }
                }
                part.ranges.push_back({low, high});
            }
            if (j >= text.size()) return fail(glob_error(text, open, "unclosed character class"));
            // Leaves i on the closing bracket, which the outer loop then steps past.
            i = j;
            parts.push_back(std::move(part));
        } else {
            append_literal(parts, c);
        }
    }
    return pattern;
}

}  // namespace sirm::config
