/*
 * Parses shortcut text into an Accelerator and writes one back in GTK's notation.
 * parse_accelerator splits the trimmed text into the key after the last joining plus and the
 * modifiers before it, feeds each modifier to apply_modifier, and maps the key through key_name to
 * a keysym name. Names are compared without case, and the first part that does not fit ends the
 * parse with an error quoting the whole text.
 */
#include "accelerator.hpp"

#include <array>
#include <cctype>
#include <optional>
#include <utility>

namespace shell::detail {

namespace {

std::string lower(std::string_view text) {
    std::string out(text);
    // The cast to unsigned char matters: std::tolower is undefined for a negative char, which
    // bytes above 127 are where char is signed.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Named keys (compared without case) and the keysym each stands for.
constexpr std::array<std::pair<std::string_view, std::string_view>, 44> named_keys{{
    {"space", "space"},       {"tab", "Tab"},           {"enter", "Return"},       {"return", "Return"},
    {"escape", "Escape"},     {"esc", "Escape"},        {"backspace", "BackSpace"}, {"delete", "Delete"},
    {"del", "Delete"},        {"insert", "Insert"},     {"home", "Home"},          {"end", "End"},
    {"pageup", "Page_Up"},    {"pagedown", "Page_Down"}, {"up", "Up"},             {"down", "Down"},
    {"left", "Left"},         {"right", "Right"},       {"arrowup", "Up"},         {"arrowdown", "Down"},
    {"arrowleft", "Left"},    {"arrowright", "Right"},  {"plus", "plus"},          {"minus", "minus"},
    {"printscreen", "Print"}, {"capslock", "Caps_Lock"}, {"numlock", "Num_Lock"},  {"scrolllock", "Scroll_Lock"},
    {",", "comma"},           {".", "period"},          {"/", "slash"},            {";", "semicolon"},
    {"'", "apostrophe"},      {"[", "bracketleft"},     {"]", "bracketright"},     {"\\", "backslash"},
    {"`", "grave"},           {"=", "equal"},           {"-", "minus"},            {"comma", "comma"},
    {"period", "period"},     {"equal", "equal"},       {"pause", "Pause"},        {"menu", "Menu"},
}};

std::optional<std::string> key_name(std::string_view token) {
    if (token.size() == 1 && std::isalnum(static_cast<unsigned char>(token[0]))) return lower(token);
    const std::string folded = lower(token);
    // Function keys run from 1 to 24: "f5" gives "F5", while "f05" fails on its leading zero and
    // "f25" on the range. At most two digits follow the letter, so number cannot overflow. Other
    // tokens of this shape, such as "fn", are refused here without reaching the table.
    if (folded.size() >= 2 && folded.size() <= 3 && folded[0] == 'f') {
        int number = 0;
        for (std::size_t i = 1; i < folded.size(); ++i) {
            if (!std::isdigit(static_cast<unsigned char>(folded[i]))) return std::nullopt;
            number = number * 10 + (folded[i] - '0');
        }
        if (number >= 1 && number <= 24 && folded[1] != '0') return "F" + std::to_string(number);
        return std::nullopt;
    }
    for (const auto& [name, keysym] : named_keys) {
        if (folded == name) return std::string(keysym);
    }
    return std::nullopt;
}

// Returns false for a token that is no modifier.
bool apply_modifier(std::string_view token, Accelerator& out) {
    const std::string folded = lower(token);
    // CmdOrCtrl means control here, whereas plain Cmd below means super. Flags are only ever set,
    // so a repeated modifier changes nothing.
    if (folded == "cmdorctrl" || folded == "commandorcontrol" || folded == "ctrl" || folded == "control") {
        out.control = true;
    } else if (folded == "shift") {
        out.shift = true;
    } else if (folded == "alt" || folded == "option") {
        out.alt = true;
    } else if (folded == "super" || folded == "cmd" || folded == "command" || folded == "meta") {
        out.super = true;
    } else {
        return false;
    }
    return true;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

}  // namespace

sirm::Result<Accelerator, Error> parse_accelerator(std::string_view text) {
    auto refuse = [&](const std::string& why) {
        return sirm::fail(Error(ErrorKind::InvalidArgument,
                                "invalid accelerator \"" + std::string(text) + "\": " + why));
    };
    const std::string_view body = trim(text);
    if (body.empty()) return refuse("it is empty");
    // The key is after the last joining "+"; a "+" key itself ends the text as "++" (or is all of it).
    std::string_view modifiers;
    std::string_view key_text;
    if (body == "+") {
        key_text = body;
    } else if (body.size() >= 2 && body.ends_with("++")) {
        key_text = "+";
        // "Ctrl++" gives the key "+" and the modifiers "Ctrl"; a bare "++" leaves no modifiers and
        // is refused.
        modifiers = body.substr(0, body.size() - 2);
        if (modifiers.empty()) return refuse("an empty part");
    } else if (const std::size_t last = body.rfind('+'); last == std::string_view::npos) {
        key_text = body;
    } else {
        // "CmdOrCtrl+Shift+N" splits at position 15 into the modifiers "CmdOrCtrl+Shift" and the
        // key "N".
        key_text = trim(body.substr(last + 1));
        modifiers = body.substr(0, last);
        if (modifiers.empty()) return refuse("an empty part");
    }
    Accelerator out;
    while (!modifiers.empty()) {
        const std::size_t join = modifiers.find('+');
        const std::string_view token = trim(modifiers.substr(0, join));
        if (token.empty()) return refuse("an empty part");
        // A second key ends up here too: in "Ctrl+N+S" the token "N" is refused as a modifier.
        if (!apply_modifier(token, out)) return refuse("\"" + std::string(token) + "\" is no modifier");
        modifiers = join == std::string_view::npos ? std::string_view{} : modifiers.substr(join + 1);
        // A join with nothing after it would simply end the loop, so "Ctrl++N", whose modifiers
        // are "Ctrl+", would pass as "Ctrl+N" without this check.
        if (join != std::string_view::npos && modifiers.empty()) return refuse("an empty part");
    }
    if (key_text.empty()) return refuse("no key");
    // Only the return value matters: a text that ends in a modifier, such as "Ctrl+Shift", has no
    // key, and the flags set in scratch are thrown away.
    Accelerator scratch;
    if (apply_modifier(key_text, scratch)) return refuse("no key after the modifiers");
    auto key = key_name(key_text == "+" ? std::string_view("plus") : key_text);
    if (!key) return refuse("\"" + std::string(key_text) + "\" is no key");
    out.key = std::move(*key);
    return out;
}

// The modifiers come out in a fixed order, so "Shift+Ctrl+N" and "Ctrl+Shift+N" give the same
// text, with Control first.
std::string gtk_accelerator_text(const Accelerator& accelerator) {
    std::string out;
    if (accelerator.control) out += "<Control>";
    if (accelerator.shift) out += "<Shift>";
    if (accelerator.alt) out += "<Alt>";
    if (accelerator.super) out += "<Super>";
    return out + accelerator.key;
}

}  // namespace shell::detail
