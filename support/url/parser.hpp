#pragma once
// The URL parser's state machine. Internal to the module: callers use Url::parse.
#include <string>
#include <string_view>

#include "support/url/percent_encode.hpp"
#include "support/url/url.hpp"

namespace sirm::url::detail {

class Parser {
  public:
    // `input` has no tab or newline and is valid UTF-8; leading and trailing controls and spaces are gone.
    Parser(std::string_view input, const Url* base) : in_(input), base_(base) {}

    [[nodiscard]] Result<Url, Error> run();

  private:
    enum class State : std::uint8_t {
        SchemeStart,
        Scheme,
        NoScheme,
        SpecialRelativeOrAuthority,
        PathOrAuthority,
        Relative,
        RelativeSlash,
        SpecialAuthoritySlashes,
        SpecialAuthorityIgnoreSlashes,
        Authority,
        Host,
        Port,
        File,
        FileSlash,
        FileHost,
        PathStart,
        Path,
        OpaquePath,
        Query,
        Fragment,
    };

    [[nodiscard]] int at(std::size_t i) const noexcept {
        return i < in_.size() ? static_cast<unsigned char>(in_[i]) : eof;
    }
    [[nodiscard]] bool remaining_starts_with(char c) const noexcept { return at(pointer_ + 1) == c; }
    [[nodiscard]] bool is_slash(int c) const noexcept { return c == '/' || (url_.special_ && c == '\\'); }
    // The end of the authority and of each path segment.
    [[nodiscard]] bool ends_authority(int c) const noexcept {
        return c == eof || is_slash(c) || c == '?' || c == '#';
    }
    [[nodiscard]] bool starts_with_windows_drive_letter(std::size_t from) const noexcept;
    [[nodiscard]] bool base_is_file() const noexcept;

    // Appends the current character and those after it up to the next one that `stops` (or the end),
    // percent-encoding the members of `set`; leaves the pointer on the last one taken. The current
    // character must not be a stop.
    template <class Stops>
    void append_run(EncodeSet set, Stops stops) {
        const std::size_t n = in_.size();
        std::size_t i = pointer_;
        while (i < n) {
            std::size_t plain = i;
            while (plain < n && !in_encode_set(set, byte(plain)) && !stops(byte(plain))) ++plain;
            url_.href_.append(in_.data() + i, plain - i);
            i = plain;
            if (i == n || stops(byte(i))) break;
            append_encoded(set, byte(i++), url_.href_);
        }
        pointer_ = i - 1;
    }
    // The raw text of the authority goes to the buffer unchanged, so the buffer is always a run of the
    // input: taking characters extends it up to `end` (the pointer must be where it ends now).
    void take(std::size_t end) {
        buffer_ = buffer_.empty() ? in_.substr(pointer_, end - pointer_)
                                  : std::string_view(buffer_.data(), buffer_.size() + (end - pointer_));
    }
    // Takes the current character and those after it up to the next one that `stops`.
    template <class Stops>
    void take_run(Stops stops) {
        std::size_t end = pointer_ + 1;
        while (end < in_.size() && !stops(byte(end))) ++end;
        take(end);
        pointer_ = end - 1;
    }
    [[nodiscard]] unsigned char byte(std::size_t i) const noexcept {
        return static_cast<unsigned char>(in_[i]);
    }

    void set_scheme(std::string_view scheme);
    void copy_base_authority();
    void copy_base_path();
    void copy_base_query();
    void continue_from_base(int c, bool file);
    void begin_authority();
    [[nodiscard]] Result<void, ErrorKind> commit_host(std::string_view text);
    void begin_path() { url_.path_begin_ = size(); }
    void begin_segment();
    // Starts the first new path segment with the current character read again.
    void reconsume_in_path();
    void end_segment(int terminator);
    void shorten_path();
    [[nodiscard]] bool path_is_drive_letter_only() const noexcept;
    void begin_query();
    void begin_fragment();
    void finish();
    [[nodiscard]] std::uint32_t size() const noexcept {
        return static_cast<std::uint32_t>(url_.href_.size());
    }

    static constexpr int eof = -1;

    std::string_view in_;
    const Url* base_;
    Url url_;
    std::size_t pointer_ = 0;
    State state_ = State::SchemeStart;
    std::string scheme_;
    std::string_view buffer_;
    std::string username_;
    std::string password_;
    std::uint32_t segment_begin_ = 0;
    bool at_sign_seen_ = false;
    bool inside_brackets_ = false;
    bool password_token_seen_ = false;
};

}  // namespace sirm::url::detail
