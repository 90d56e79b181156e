#pragma once
// A parsed URL in the form web browsers agree on: parse a text (optionally against a base URL), read its
// parts, serialize it (href), change its port.
//
// A Url keeps its serialization as one string and the parts as positions in it, so the getters are views
// that stay valid until the Url is changed or destroyed. Parsing may run on any number of threads at once.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "support/result/result.hpp"
#include "support/url/error.hpp"

namespace sirm::url {

namespace detail {
class Parser;
}

// What kind of host a URL has. None: no host at all ("about:blank", "mailto:x"); Empty: a host that is the
// empty string ("file:///x", "foo:///x").
enum class HostKind : std::uint8_t { None, Empty, Domain, Ipv4, Ipv6, Opaque };

class Url {
  public:
    // Parses `input` as an absolute URL, or as a URL relative to `base` when one is given.
    [[nodiscard]] static Result<Url, Error> parse(std::string_view input, const Url* base = nullptr);
    [[nodiscard]] static Result<Url, Error> parse(std::string_view input, const Url& base) {
        return parse(input, &base);
    }

    // The serialization, e.g. "http://localhost/b".
    [[nodiscard]] const std::string& href() const noexcept { return href_; }

    // The scheme with its colon ("https:") and without ("https").
    [[nodiscard]] std::string_view protocol() const noexcept { return view(0, scheme_end_ + 1); }
    [[nodiscard]] std::string_view scheme() const noexcept { return view(0, scheme_end_); }

    [[nodiscard]] std::string_view username() const noexcept;
    [[nodiscard]] std::string_view password() const noexcept;

    // The serialized host ("example.com", "127.0.0.1", "[::1]"), "" when there is none or it is empty.
    [[nodiscard]] std::string_view hostname() const noexcept { return view(host_begin_, host_end_); }
    // Host and port as "example.com:8080", or the hostname alone when there is no port.
    [[nodiscard]] std::string_view host() const noexcept { return view(host_begin_, authority_end()); }
    [[nodiscard]] HostKind host_kind() const noexcept { return host_kind_; }
    [[nodiscard]] bool has_host() const noexcept { return host_kind_ != HostKind::None; }

    // The port as decimal text, "" when the URL has none (a default port is never stored).
    [[nodiscard]] std::string_view port() const noexcept;
    [[nodiscard]] std::optional<std::uint16_t> port_number() const noexcept { return port_; }

    [[nodiscard]] std::string_view pathname() const noexcept { return view(path_begin_, path_end()); }
    [[nodiscard]] bool has_opaque_path() const noexcept { return opaque_path_; }

    // "?" + query, or "" when the query is null or empty; likewise "#" + fragment.
    [[nodiscard]] std::string_view search() const noexcept;
    [[nodiscard]] std::string_view hash() const noexcept;
    // The query and fragment without their markers; nullopt when the URL has none.
    [[nodiscard]] std::optional<std::string_view> query() const noexcept;
    [[nodiscard]] std::optional<std::string_view> fragment() const noexcept;

    // Special schemes: ftp, file, http, https, ws, wss.
    [[nodiscard]] bool is_special() const noexcept;
    // A URL without a host, with an empty host, or with the scheme "file" has no place for a port.
    [[nodiscard]] bool cannot_have_port() const noexcept;

    // Sets the port (nullopt removes it). A port equal to the scheme's default is not written. Returns
    // false, leaving the URL unchanged, when the URL cannot have a port.
    [[nodiscard]] bool set_port(std::optional<std::uint16_t> port);

    // 80 for http and ws, 443 for https and wss, 21 for ftp; nullopt for every other scheme.
    [[nodiscard]] static std::optional<std::uint16_t> default_port(std::string_view scheme) noexcept;

    friend bool operator==(const Url& a, const Url& b) noexcept { return a.href_ == b.href_; }

  private:
    friend class detail::Parser;
    static constexpr std::uint32_t npos = UINT32_MAX;

    Url() = default;

    [[nodiscard]] std::string_view view(std::uint32_t begin, std::uint32_t end) const noexcept {
        return std::string_view(href_).substr(begin, end - begin);
    }
    [[nodiscard]] std::uint32_t authority_end() const noexcept;
    [[nodiscard]] std::uint32_t path_end() const noexcept;
    [[nodiscard]] std::uint32_t query_end() const noexcept;

    // href_ = scheme ":" ["//" [username [":" password] "@"] host [":" port]] ["/."] path ["?" query]
    //         ["#" fragment]
    std::string href_;
    std::uint32_t scheme_end_ = 0;    // the ':' after the scheme
    std::uint32_t username_end_ = 0;  // end of the username (== host_begin_ without credentials)
    std::uint32_t host_begin_ = 0;    // == scheme_end_ + 1 without a host
    std::uint32_t host_end_ = 0;
    std::uint32_t path_begin_ = 0;         // after the "/." that keeps a "//" path from reading as a host
    std::uint32_t query_begin_ = npos;     // the '?'
    std::uint32_t fragment_begin_ = npos;  // the '#'
    std::optional<std::uint16_t> port_;
    HostKind host_kind_ = HostKind::None;
    bool opaque_path_ = false;
    bool special_ = false;
};

}  // namespace sirm::url
