/*
 * Parses a URL, alone or against a base, with a state machine that writes the serialized result
 * straight into url_.href_ and records offsets to its parts. run() feeds one position at a time to
 * the current state; a state that wants its successor to see the same character steps pointer_
 * back first. The helpers append at the end of href_, so scheme, authority, path, query and
 * fragment must be produced in that order. Authority text is collected in buffer_, searched for
 * credentials, then read a second time as host and port. Relative input takes its leading parts
 * from the base, and finish() makes a last correction once the path is complete.
 */
#include "support/url/parser.hpp"

#include <charconv>
#include <limits>

#include "support/url/host.hpp"
#include "support/url/percent_encode.hpp"

namespace sirm::url::detail {

namespace {

// Takes an int so that eof (-1) can be passed and simply fails the test.
bool is_alpha(int c) noexcept {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_digit(int c) noexcept {
    return c >= '0' && c <= '9';
}
char to_lower(int c) noexcept {
    return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
}

// The result goes into url_.special_, which makes '\' count as a slash and decides how a missing
// host or an empty path is treated.
bool is_special_scheme(std::string_view scheme) noexcept {
    return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" || scheme == "ftp" ||
           scheme == "file";
}

bool is_windows_drive_letter(std::string_view text) noexcept {
    return text.size() == 2 && is_alpha(text[0]) && (text[1] == ':' || text[1] == '|');
}

// Compares the escaped spelling as text; nothing is decoded.
bool is_single_dot(std::string_view segment) noexcept {
    return segment == "." || (segment.size() == 3 && segment[0] == '%' && segment[1] == '2' &&
                              (segment[2] == 'e' || segment[2] == 'E'));
}

bool is_double_dot(std::string_view segment) noexcept {
    // "..", ".%2e", "%2e." and "%2e%2e", in any case.
    const auto dot_at = [&](std::size_t& i) {
        if (i < segment.size() && segment[i] == '.') {
            i += 1;
            return true;
        }
        if (i + 3 <= segment.size() && segment[i] == '%' && segment[i + 1] == '2' &&
            (segment[i + 2] == 'e' || segment[i + 2] == 'E')) {
            i += 3;
            return true;
        }
        return false;
    };
    // Two dots must use up the whole segment: ".%2E" moves i from 0 to 1 to 4, its size, while
    // "..." stops at 2 of 3 and is an ordinary name.
    std::size_t i = 0;
    return dot_at(i) && dot_at(i) && i == segment.size();
}

// The first path segment is a drive letter written with ':' ("/C:" or "/C:/...").
bool starts_with_normalized_drive_letter(std::string_view path) noexcept {
    return path.size() >= 3 && path[0] == '/' && is_alpha(path[1]) && path[2] == ':' &&
           (path.size() == 3 || path[3] == '/');
}

Error error(ErrorKind kind) noexcept {
    return Error{kind};
}

}  // namespace

// The two characters must be a whole segment: "C:/x" and "C|" at the end of the input match, "C:x"
// does not.
bool Parser::starts_with_windows_drive_letter(std::size_t from) const noexcept {
    // Tested first because substr throws when the start is past the end, and this method is
    // noexcept.
    if (from > in_.size() || in_.size() - from < 2) return false;
    if (!is_windows_drive_letter(in_.substr(from, 2))) return false;
    const int third = at(from + 2);
    return third == eof || third == '/' || third == '\\' || third == '?' || third == '#';
}

bool Parser::base_is_file() const noexcept {
    return base_ != nullptr && base_->scheme() == "file";
}

// Starts href_ afresh, so it must come before other parts are appended. For "http" scheme_end_ is
// 4, the colon's index, and the authority offsets are all 5, meaning no authority yet.
void Parser::set_scheme(std::string_view scheme) {
    url_.href_.assign(scheme);
    url_.href_.push_back(':');
    url_.scheme_end_ = static_cast<std::uint32_t>(scheme.size());
    url_.username_end_ = url_.host_begin_ = url_.host_end_ = url_.scheme_end_ + 1;
    url_.special_ = is_special_scheme(scheme);
}

void Parser::copy_base_authority() {
    // The scheme equals the base's, so every offset up to the path carries over unchanged.
    const Url& base = *base_;
    url_.href_.append(std::string_view(base.href_)
                          .substr(base.scheme_end_ + 1, base.authority_end() - base.scheme_end_ - 1));
    url_.username_end_ = base.username_end_;
    url_.host_begin_ = base.host_begin_;
    url_.host_end_ = base.host_end_;
    url_.port_ = base.port_;
    url_.host_kind_ = base.host_kind_;
}

void Parser::copy_base_path() {
    url_.href_.append(base_->pathname());
}

void Parser::copy_base_query() {
    // Tests for a query first, so that a base without one adds no stray '?'.
    if (const auto query = base_->query()) {
        begin_query();
        url_.href_.append(*query);
    }
}

void Parser::continue_from_base(int c, bool file) {
    // Everything up to the path comes from the base; what follows depends on the first character.
    copy_base_authority();
    begin_path();
    copy_base_path();
    if (c == '?') {
        begin_query();
        state_ = State::Query;
    } else if (c == '#') {
        copy_base_query();
        begin_fragment();
        state_ = State::Fragment;
    } else if (c != eof) {
        if (file && starts_with_windows_drive_letter(pointer_)) {
            url_.href_.resize(url_.path_begin_);  // a new drive letter replaces the whole base path
        } else {
            shorten_path();
        }
        reconsume_in_path();
    } else {
        copy_base_query();
    }
}

void Parser::begin_authority() {
    url_.href_.append("//");
    url_.href_.append(username_);
    url_.username_end_ = size();
    if (!password_.empty()) {
        url_.href_.push_back(':');
        url_.href_.append(password_);
    }
    if (!username_.empty() || !password_.empty()) url_.href_.push_back('@');
    url_.host_begin_ = url_.host_end_ = size();
    url_.host_kind_ = HostKind::Empty;
}

// parse_host appends straight to href_, so host_begin_ must be set beforehand and host_end_ is
// read afterwards. After a failure href_ may hold half a host; the callers in run() return the
// error at once.
Result<void, ErrorKind> Parser::commit_host(std::string_view text) {
    begin_authority();
    SIRM_TRY(url_.host_kind_, parse_host(text, !url_.special_, url_.href_));
    url_.host_end_ = size();
    return {};
}

void Parser::reconsume_in_path() {
    begin_segment();
    state_ = State::Path;
    // Cancels the loop's increment, so Path sees this character. At the end of the input it also
    // gives Path its turn with eof, which closes the segment.
    --pointer_;
}

// segment_begin_ points just past the slash; end_segment relies on the slash being at
// segment_begin_ - 1.
void Parser::begin_segment() {
    url_.href_.push_back('/');
    segment_begin_ = size();
}

// Works on the text from segment_begin_ to the end of href_, so it must run before a '?' or '#' is
// added. For "/a/b/.." the path is cut to "/a/b", shortened to "/a", and given a closing slash:
// "/a/". When a slash ended the segment, run() adds that slash through begin_segment instead.
void Parser::end_segment(int terminator) {
    std::string& out = url_.href_;
    const std::string_view segment = std::string_view(out).substr(segment_begin_);
    const bool slash = is_slash(terminator);
    if (is_double_dot(segment)) {
        out.resize(segment_begin_ - 1);
        shorten_path();
        if (!slash) out.push_back('/');
    } else if (is_single_dot(segment)) {
        out.resize(segment_begin_ - 1);
        if (!slash) out.push_back('/');
    } else if (url_.scheme() == "file" && segment_begin_ - 1 == url_.path_begin_ &&
               is_windows_drive_letter(segment)) {
        // Turns "C|" into "C:", but just for the first segment of a file path; elsewhere the bar
        // stays.
        out[segment_begin_ + 1] = ':';
    }
}

bool Parser::path_is_drive_letter_only() const noexcept {
    const std::string_view path = std::string_view(url_.href_).substr(url_.path_begin_);
    return path.size() == 3 && starts_with_normalized_drive_letter(path);
}

// Cuts the last segment with its slash, "/a/b" to "/a". A file path that is just "/C:" is kept, so
// ".." cannot climb above the drive.
void Parser::shorten_path() {
    if (url_.scheme() == "file" && path_is_drive_letter_only()) return;
    const auto slash = url_.href_.rfind('/');
    // With an empty path, rfind lands on a slash of the authority's "//"; the comparison with
    // path_begin_ keeps the host from being cut off.
    if (slash != std::string::npos && slash >= url_.path_begin_) url_.href_.resize(slash);
}

// query_begin_ is the index of the '?' itself, not of the text after it.
void Parser::begin_query() {
    url_.query_begin_ = size();
    url_.href_.push_back('?');
}

void Parser::begin_fragment() {
    url_.fragment_begin_ = size();
    url_.href_.push_back('#');
}

void Parser::finish() {
    // A path starting with an empty segment would read back as a host; "/." keeps it a path.
    if (url_.host_kind_ == HostKind::None && !url_.opaque_path_ &&
        std::string_view(url_.href_).substr(url_.path_begin_).starts_with("//")) {
        // For "web+x:/..//p" the path comes out as "//p". The insertion gives "web+x:/.//p" and
        // moves path_begin_ from 6 to 8, so the path itself is still "//p"; later offsets must
        // shift by the same 2.
        url_.href_.insert(url_.path_begin_, "/.");
        url_.path_begin_ += 2;
        if (url_.query_begin_ != Url::npos) url_.query_begin_ += 2;
        if (url_.fragment_begin_ != Url::npos) url_.fragment_begin_ += 2;
    }
}

Result<Url, Error> Parser::run() {
    const std::size_t n = in_.size();
    const std::size_t base_size = base_ ? base_->href_.size() : 0;
    // Offsets are 32 bits wide and percent-encoding can turn one byte into three, so the input is
    // limited to a third of the range left after the base. Without a base, that is 1431655743
    // bytes.
    if (n > (std::numeric_limits<std::uint32_t>::max() - 64 - base_size) / 3)
        return fail(error(ErrorKind::TooLong));
    url_.href_.reserve(n + 8);

    // The end of the input is a step of its own: at(n) gives eof, and the states use it to close
    // what they have open.
    for (;; ++pointer_) {
        const int c = at(pointer_);
        switch (state_) {
            case State::SchemeStart:
                if (is_alpha(c)) {
                    scheme_.push_back(to_lower(c));
                    state_ = State::Scheme;
                } else {
                    state_ = State::NoScheme;
                    // pointer_ is 0 here and wraps to the largest size_t; the loop's increment
                    // brings it back to 0.
                    --pointer_;
                }
                break;

            case State::Scheme:
                if (is_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.') {
                    scheme_.push_back(to_lower(c));
                } else if (c == ':') {
                    set_scheme(scheme_);
                    scheme_.clear();
                    if (url_.scheme() == "file") {
                        state_ = State::File;
                    } else if (url_.special_ && base_ != nullptr && base_->scheme() == url_.scheme()) {
                        state_ = State::SpecialRelativeOrAuthority;
                    } else if (url_.special_) {
                        state_ = State::SpecialAuthoritySlashes;
                    } else if (remaining_starts_with('/')) {
                        state_ = State::PathOrAuthority;
                        // Skips the slash just peeked at; if a path follows, begin_segment writes
                        // it back.
                        ++pointer_;
                    } else {
                        // Text such as "mailto:a" has no segments, so dots and slashes in it get
                        // no special handling.
                        url_.opaque_path_ = true;
                        begin_path();
                        state_ = State::OpaquePath;
                    }
                } else {
                    // Not a scheme after all: read the whole input again as a relative URL.
                    scheme_.clear();
                    state_ = State::NoScheme;
                    // Wraps to 0 on the loop's increment. With "a/b", the 'a' was collected as a
                    // scheme until the '/' ruled that out.
                    pointer_ = static_cast<std::size_t>(-1);
                }
                break;

            case State::NoScheme:
                if (base_ == nullptr) return fail(error(ErrorKind::RelativeUrlWithoutBase));
                if (base_->opaque_path_) {
                    // An opaque path has no segments to resolve against, so a fragment is the one
                    // reference accepted; even empty input fails.
                    if (c != '#') return fail(error(ErrorKind::RelativeUrlWithOpaqueBase));
                    url_ = *base_;
                    if (url_.fragment_begin_ != Url::npos) {
                        // The fragment is the last part of href_, so cutting there removes it and
                        // nothing else.
                        url_.href_.resize(url_.fragment_begin_);
                        url_.fragment_begin_ = Url::npos;
                    }
                    begin_fragment();
                    state_ = State::Fragment;
                } else {
                    state_ = base_is_file() ? State::File : State::Relative;
                    --pointer_;
                }
                break;

            case State::SpecialRelativeOrAuthority:
                if (c == '/' && remaining_starts_with('/')) {
                    state_ = State::SpecialAuthorityIgnoreSlashes;
                    ++pointer_;
                } else {
                    state_ = State::Relative;
                    --pointer_;
                }
                break;

            case State::PathOrAuthority:
                if (c == '/') {
                    state_ = State::Authority;
                } else {
                    begin_path();
                    reconsume_in_path();
                }
                break;

            case State::Relative:
                // Must precede is_slash, which reads url_.special_ to decide whether '\' counts.
                set_scheme(base_->scheme());
                if (is_slash(c)) {
                    state_ = State::RelativeSlash;
                } else {
                    continue_from_base(c, false);
                }
                break;

            case State::RelativeSlash:
                if (url_.special_ && (c == '/' || c == '\\')) {
                    state_ = State::SpecialAuthorityIgnoreSlashes;
                } else if (c == '/') {
                    state_ = State::Authority;
                } else {
                    copy_base_authority();
                    begin_path();
                    reconsume_in_path();
                }
                break;

            case State::SpecialAuthoritySlashes:
                state_ = State::SpecialAuthorityIgnoreSlashes;
                if (c == '/' && remaining_starts_with('/')) {
                    ++pointer_;
                } else {
                    --pointer_;
                }
                break;

            case State::SpecialAuthorityIgnoreSlashes:
                if (c != '/' && c != '\\') {
                    state_ = State::Authority;
                    --pointer_;
                }
                break;

            case State::Authority:
                if (c == '@') {
                    // An earlier '@' turns out to belong to the credentials, since the last one
                    // before the host is the separator: "a@b@c" gives the user name "a%40b" and
                    // the host "c".
                    if (at_sign_seen_) (password_token_seen_ ? password_ : username_).append("%40");
                    at_sign_seen_ = true;
                    for (char b : buffer_) {
                        // The first ':' separates name from password and is dropped; later ones
                        // are part of the password. The flag outlives this buffer, so text after a
                        // further '@' continues the password.
                        if (b == ':' && !password_token_seen_) {
                            password_token_seen_ = true;
                            continue;
                        }
                        append_encoded(EncodeSet::Userinfo, static_cast<unsigned char>(b),
                                       password_token_seen_ ? password_ : username_);
                    }
                    buffer_ = {};
                } else if (ends_authority(c)) {
                    if (at_sign_seen_ && buffer_.empty()) return fail(error(ErrorKind::EmptyHost));
                    pointer_ -= buffer_.size() + 1;
                    buffer_ = {};
                    state_ = State::Host;
                } else {
                    take_run([this](unsigned char b) {
                        return b == '@' || b == '/' || b == '?' || b == '#' || (url_.special_ && b == '\\');
                    });
                }
                break;

            case State::Host:
                // A ':' inside brackets is part of an IPv6 address: "[::1]:80" is split at the
                // last colon.
                if (c == ':' && !inside_brackets_) {
                    if (buffer_.empty()) return fail(error(ErrorKind::EmptyHost));
                    if (auto host = commit_host(buffer_); !host) return fail(error(host.error()));
                    buffer_ = {};
                    state_ = State::Port;
                } else if (ends_authority(c)) {
                    --pointer_;
                    if (url_.special_ && buffer_.empty()) return fail(error(ErrorKind::EmptyHost));
                    if (auto host = commit_host(buffer_); !host) return fail(error(host.error()));
                    buffer_ = {};
                    state_ = State::PathStart;
                } else if (c == '[' || c == ']') {
                    // Brackets are taken one at a time so that the flag is up to date before the
                    // next ':' is looked at.
                    inside_brackets_ = c == '[';
                    take(pointer_ + 1);
                } else {
                    take_run([this](unsigned char b) {
                        return b == ':' || b == '[' || b == ']' || b == '/' || b == '?' || b == '#' ||
                               (url_.special_ && b == '\\');
                    });
                }
                break;

            case State::Port:
                if (is_digit(c)) {
                    take(pointer_ + 1);
                } else if (ends_authority(c)) {
                    // A ':' with no digits after it is accepted and leaves no trace in href_.
                    if (!buffer_.empty()) {
                        std::uint32_t value = 0;
                        for (char d : buffer_) {
                            value = value * 10 + static_cast<std::uint32_t>(d - '0');
                            // Checked after each digit, so value stays at or below 655359 and
                            // cannot overflow however many digits follow. Leading zeros are
                            // harmless: "00080" is 80.
                            if (value > 65535) return fail(error(ErrorKind::InvalidPort));
                        }
                        const auto port = static_cast<std::uint16_t>(value);
                        if (port != Url::default_port(url_.scheme())) {
                            url_.port_ = port;
                            char digits[8];
                            url_.href_.push_back(':');
                            url_.href_.append(digits,
                                              std::to_chars(digits, digits + sizeof digits, port).ptr);
                        }
                        buffer_ = {};
                    }
                    state_ = State::PathStart;
                    --pointer_;
                } else {
                    return fail(error(ErrorKind::InvalidPort));
                }
                break;

            case State::File:
                set_scheme("file");
                if (c == '/' || c == '\\') {
                    state_ = State::FileSlash;
                } else if (base_is_file()) {
                    continue_from_base(c, true);
                } else {
                    begin_authority();
                    begin_path();
                    reconsume_in_path();
                }
                break;

            case State::FileSlash:
                if (c == '/' || c == '\\') {
                    state_ = State::FileHost;
                } else {
                    if (base_is_file()) {
                        copy_base_authority();
                        begin_path();
                        const std::string_view base_path = base_->pathname();
                        if (!starts_with_windows_drive_letter(pointer_) &&
                            starts_with_normalized_drive_letter(base_path)) {
                            url_.href_.append(base_path.substr(0, 3));
                        }
                    } else {
                        begin_authority();
                        begin_path();
                    }
                    reconsume_in_path();
                }
                break;

            case State::FileHost:
                if (c == eof || c == '/' || c == '\\' || c == '?' || c == '#') {
                    --pointer_;
                    if (is_windows_drive_letter(buffer_)) {
                        // "file://C:/x": the drive letter is the first path segment, not a host.
                        begin_authority();
                        begin_path();
                        begin_segment();
                        // A "C|" is copied as it is; Path then sees the terminator again, and
                        // end_segment changes the bar to ':'.
                        url_.href_.append(buffer_);
                        buffer_ = {};
                        state_ = State::Path;
                    } else if (buffer_.empty()) {
                        begin_authority();
                        state_ = State::PathStart;
                    } else {
                        if (auto host = commit_host(buffer_); !host) return fail(error(host.error()));
                        if (url_.hostname() == "localhost") {
                            url_.href_.resize(url_.host_begin_);
                            url_.host_end_ = url_.host_begin_;
                            url_.host_kind_ = HostKind::Empty;
                        }
                        buffer_ = {};
                        state_ = State::PathStart;
                    }
                } else {
                    // File URLs have no port or credentials step here, so ':' and '@' go to the
                    // host parser with the rest.
                    take(pointer_ + 1);
                }
                break;

            case State::PathStart:
                begin_path();
                if (url_.special_) {
                    begin_segment();
                    state_ = State::Path;
                    // begin_segment has already written the slash, so a slash in the input is
                    // consumed and other characters are read again by Path.
                    if (c != '/' && c != '\\') --pointer_;
                } else if (c == '?') {
                    begin_query();
                    state_ = State::Query;
                } else if (c == '#') {
                    begin_fragment();
                    state_ = State::Fragment;
                } else if (c != eof) {
                    begin_segment();
                    state_ = State::Path;
                    if (c != '/') --pointer_;
                }
                break;

            case State::Path:
                if (ends_authority(c)) {
                    end_segment(c);
                    if (is_slash(c)) {
                        begin_segment();
                    } else if (c == '?') {
                        begin_query();
                        state_ = State::Query;
                    } else if (c == '#') {
                        begin_fragment();
                        state_ = State::Fragment;
                    }
                } else {
                    // Stops on the same test that guards this branch, so the current character is
                    // not a stop, as append_run requires.
                    append_run(EncodeSet::Path, [this](unsigned char b) { return ends_authority(b); });
                }
                break;

            case State::OpaquePath:
                if (c == '?') {
                    begin_query();
                    state_ = State::Query;
                } else if (c == '#') {
                    begin_fragment();
                    state_ = State::Fragment;
                } else if (c != eof) {
                    append_run(EncodeSet::C0Control, [](unsigned char b) { return b == '?' || b == '#'; });
                }
                break;

            case State::Query:
                if (c == '#') {
                    begin_fragment();
                    state_ = State::Fragment;
                } else if (c != eof) {
                    append_run(url_.special_ ? EncodeSet::SpecialQuery : EncodeSet::Query,
                               [](unsigned char b) { return b == '#'; });
                }
                break;

            case State::Fragment:
                // Nothing ends a fragment but the end of the input; a further '#' belongs to it.
                if (c != eof) append_run(EncodeSet::Fragment, [](unsigned char) { return false; });
                break;
        }
        // Tested after the switch and before the increment: a state that stepped back from eof
        // gets another round, one that stayed there ends the loop.
        if (pointer_ == n) break;
    }
    finish();
    // The result is moved out of the parser, so run() can be used once per object.
    return std::move(url_);
}

}  // namespace sirm::url::detail
