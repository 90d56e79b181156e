/*
 * Decides from an Accept-Encoding value whether a gzip body may be sent. accepts_gzip cuts the
 * value at its commas, element_of turns each piece into a coding and a yes or no, and
 * weight_above_zero judges the weight. The pieces are views into the caller's text, so an Element
 * must not outlive that text.
 */
#include "window_manager_plugin/app_cache/accept_encoding.hpp"

#include <algorithm>
#include <optional>

namespace window_manager_plugin::app_cache {

namespace {

std::string_view trimmed(std::string_view text) {
    constexpr std::string_view blanks = " \t";
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    // A first non-blank character exists here, so the backward search finds one too and the length
    // is at least 1.
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

bool same_letters(std::string_view a, std::string_view b) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return std::ranges::equal(a, b, [&](char x, char y) { return lower(x) == lower(y); });
}

// Whether a weight ("0", "0.5", "1.000") is above 0; a malformed one counts as 0, so it refuses.
bool weight_above_zero(std::string_view weight) {
    if (weight.empty() || (weight[0] != '0' && weight[0] != '1')) return false;
    // At most five characters, so up to three decimals: "0.123" goes on, "0.1234" refuses, and
    // "1." goes on with no decimals.
    if (weight.size() > 1 && (weight[1] != '.' || weight.size() > 5)) return false;
    const std::string_view decimals = weight.size() > 1 ? weight.substr(2) : std::string_view{};
    if (!std::ranges::all_of(decimals, [](char c) { return c >= '0' && c <= '9'; })) return false;
    // With a leading 0 some decimal must differ from 0: "0.001" is wanted, "0.000" and a bare "0"
    // are not.
    return weight[0] == '1' || std::ranges::any_of(decimals, [](char c) { return c != '0'; });
}

// One element of the list ("gzip;q=0.5"): its coding and whether its weight is above 0.
struct Element {
    std::string_view coding;
    bool wanted = true;
};

Element element_of(std::string_view text) {
    const auto semicolon = text.find(';');
    // Without a semicolon the position is npos, and substr then takes the whole text as the
    // coding.
    Element element{trimmed(text.substr(0, semicolon)), true};
    std::string_view parameters = semicolon == std::string_view::npos ? std::string_view{} : text.substr(semicolon + 1);
    while (!parameters.empty()) {
        const auto next = parameters.find(';');
        const std::string_view parameter = trimmed(parameters.substr(0, next));
        parameters = next == std::string_view::npos ? std::string_view{} : parameters.substr(next + 1);
        const auto equals = parameter.find('=');
        if (equals == std::string_view::npos || !same_letters(trimmed(parameter.substr(0, equals)), "q")) continue;
        // A later q overwrites an earlier one, so "gzip;q=1;q=0" refuses.
        element.wanted = weight_above_zero(trimmed(parameter.substr(equals + 1)));
    }
    return element;
}

}  // namespace

bool accepts_gzip(std::string_view value) {
    std::optional<bool> gzip;
    std::optional<bool> any;
    while (!value.empty()) {
        const auto comma = value.find(',');
        const Element element = element_of(value.substr(0, comma));
        value = comma == std::string_view::npos ? std::string_view{} : value.substr(comma + 1);
        if (same_letters(element.coding, "gzip") || same_letters(element.coding, "x-gzip")) {
            // Between elements the first one wins, unlike repeated weights inside one: "gzip;q=0,
            // x-gzip" refuses.
            if (!gzip) gzip = element.wanted;
        } else if (element.coding == "*") {
            if (!any) any = element.wanted;
        }
    }
    // A coding named outright decides over "*", which stands only for the codings not named.
    if (gzip) return *gzip;
    // A value naming neither gzip nor "*", such as "br", ends here as false.
    return any.value_or(false);
}

}  // namespace window_manager_plugin::app_cache
