/*
 * Cleans input text before it reaches the parser, cuts the parts of a URL out of its one
 * serialized string, and rewrites the port in place. The getters turn stored offsets into views,
 * and a part without an end offset of its own ends where the next part present begins. Setting the
 * port is the one operation here that edits the string, so it must also move the offsets that lie
 * behind the edit.
 */
#include "support/url/url.hpp"

#include <charconv>

#include "support/url/parser.hpp"
#include "support/url/utf8.hpp"

namespace sirm::url {

Result<Url, Error> Url::parse(std::string_view input, const Url* base) {
    // Leading and trailing C0 controls and spaces go; tabs and newlines go everywhere.
    while (!input.empty() && static_cast<unsigned char>(input.front()) <= 0x20) input.remove_prefix(1);
    while (!input.empty() && static_cast<unsigned char>(input.back()) <= 0x20) input.remove_suffix(1);
    // Most URLs hold neither controls nor non-ASCII bytes: one quick pass decides whether to look closer.
    unsigned unusual = 0;
    for (char c : input) {
        const auto b = static_cast<unsigned char>(c);
        unusual |= static_cast<unsigned>(b < 0x20) | static_cast<unsigned>(b >= 0x80);
    }
    bool tab_or_newline = false;
    bool non_ascii = false;
    if (unusual != 0) {
        for (char c : input) {
            const auto b = static_cast<unsigned char>(c);
            tab_or_newline = tab_or_newline || b == '\t' || b == '\n' || b == '\r';
            non_ascii = non_ascii || b >= 0x80;
        }
    }
    // Declared at this level because input may become a view of it, and that view must last until
    // the parser has run.
    std::string cleaned;
    if (tab_or_newline) {
        cleaned.reserve(input.size());
        for (char c : input) {
            if (c != '\t' && c != '\n' && c != '\r') cleaned.push_back(c);
        }
        input = cleaned;
    }
    if (non_ascii && !detail::is_valid_utf8(input)) {
        // The replacement text is built in full before the assignment, so input may still be
        // viewing cleaned while it is read.
        cleaned = detail::replace_invalid_utf8(input);
        input = cleaned;
    }
    return detail::Parser(input, base).run();
}

std::uint32_t Url::authority_end() const noexcept {
    // Without a host, path_begin_ may lie past a "/." that is not part of the authority, so
    // host_end_ is used instead.
    return has_host() ? path_begin_ : host_end_;
}

std::uint32_t Url::path_end() const noexcept {
    if (query_begin_ != npos) return query_begin_;
    if (fragment_begin_ != npos) return fragment_begin_;
    return static_cast<std::uint32_t>(href_.size());
}

std::uint32_t Url::query_end() const noexcept {
    return fragment_begin_ != npos ? fragment_begin_ : static_cast<std::uint32_t>(href_.size());
}

std::string_view Url::username() const noexcept {
    if (!has_host()) return {};
    return view(scheme_end_ + 3, username_end_);
}

std::string_view Url::password() const noexcept {
    if (username_end_ < host_begin_ && href_[username_end_] == ':')
        return view(username_end_ + 1, host_begin_ - 1);
    return {};
}

std::string_view Url::port() const noexcept {
    if (!port_) return {};
    return view(host_end_ + 1, path_begin_);
}

std::string_view Url::search() const noexcept {
    // A bare "?" gives no text here, while query() returns an empty value for it rather than
    // nullopt.
    if (query_begin_ == npos || query_begin_ + 1 == query_end()) return {};
    return view(query_begin_, query_end());
}

std::string_view Url::hash() const noexcept {
    if (fragment_begin_ == npos || fragment_begin_ + 1 == href_.size()) return {};
    return view(fragment_begin_, static_cast<std::uint32_t>(href_.size()));
}

std::optional<std::string_view> Url::query() const noexcept {
    if (query_begin_ == npos) return std::nullopt;
    return view(query_begin_ + 1, query_end());
}

std::optional<std::string_view> Url::fragment() const noexcept {
    if (fragment_begin_ == npos) return std::nullopt;
    return view(fragment_begin_ + 1, static_cast<std::uint32_t>(href_.size()));
}

bool Url::is_special() const noexcept {
    return special_;
}

bool Url::cannot_have_port() const noexcept {
    return host_kind_ == HostKind::None || host_kind_ == HostKind::Empty || scheme() == "file";
}

std::optional<std::uint16_t> Url::default_port(std::string_view scheme) noexcept {
    if (scheme == "http" || scheme == "ws") return 80;
    if (scheme == "https" || scheme == "wss") return 443;
    if (scheme == "ftp") return 21;
    return std::nullopt;
}

bool Url::set_port(std::optional<std::uint16_t> port) {
    if (cannot_have_port()) return false;
    if (port && port == default_port(scheme())) port.reset();

    std::string text;
    if (port) {
        char digits[8];
        auto [end, ec] = std::to_chars(digits, digits + sizeof digits, *port);
        (void)ec;
        text.push_back(':');
        text.append(digits, end);
    }
    // The port sits between the host and the path; everything after it shifts by the change in length.
    const std::uint32_t old_end = path_begin_;
    href_.replace(host_end_, old_end - host_end_, text);
    const auto new_end = static_cast<std::uint32_t>(host_end_ + text.size());
    const auto shift = [&](std::uint32_t& offset) {
        if (offset != npos) offset = offset - old_end + new_end;
    };
    // old_end is a copy, so changing path_begin_ first does not disturb the shifts after it.
    shift(path_begin_);
    shift(query_begin_);
    shift(fragment_begin_);
    port_ = port;
    return true;
}

}  // namespace sirm::url
