/*
 * Checks how URLs are parsed, written back, resolved against a base and given another port, mostly
 * through tables that pair an input with its expected text. In the UrlParse and UrlSetPort tests,
 * parsed() takes inputs that must parse and still hands back a URL after a failure, so the test
 * runs on. Inputs that must fail go to Url::parse directly. The last test covers with_local_port,
 * which changes the port for the local server's hosts only.
 */
#include "support/url/url.hpp"
#include "support/url/local_port.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using sirm::url::ErrorKind;
using sirm::url::HostKind;
using sirm::url::Url;

// A failed parse is recorded as a non-fatal failure and "invalid:" is returned in its place: a
// bare scheme parses without a base, so callers need no check of their own.
Url parsed(std::string_view text, const Url* base = nullptr) {
    auto url = Url::parse(text, base);
    EXPECT_TRUE(url.has_value()) << text << ": " << (url ? "" : url.error().message());
    return url ? *url : *Url::parse("invalid:");
}

TEST(UrlParse, SerializesNormalisedForms) {
    // The IPv4 case reads 0x7f as 127 and lets the last number fill the three remaining bytes. Of
    // the two zero runs in the IPv6 case, two and five groups long, the longer becomes "::". In
    // the last case dropping ".." leaves "//x", which would read back as a host, so "/." goes in
    // front.
    const struct {
        const char* input;
        const char* href;
    } cases[] = {
        {"http://localhost", "http://localhost/"},
        {"HTTP://LocalHost:80/a/../b", "http://localhost/b"},
        {"about:blank", "about:blank"},
        {"https://EXAMPLE.com:443/%7e?a b#c d", "https://example.com/%7e?a%20b#c%20d"},
        {"  http://h/a\tb\n  ", "http://h/ab"},
        {"http:\\\\h\\a\\..\\b", "http://h/b"},
        {"http://0x7f.1/", "http://127.0.0.1/"},
        {"http://[0:0:1:0:0:0:0:0]/", "http://[0:0:1::]/"},
        {"http://bücher.example/", "http://xn--bcher-kva.example/"},
        {"file:///C|/a/../..", "file:///C:/"},
        {"web+demo:/..//x", "web+demo:/.//x"},
    };
    for (const auto& c : cases) EXPECT_EQ(parsed(c.input).href(), c.href) << c.input;
}

TEST(UrlParse, FailsWithTheParsersMessage) {
    // Without a colon "localhost" has no scheme, so it counts as relative. A host whose last label
    // is a number must be a whole IPv4 address, so "foo.09" does not pass as a domain.
    const struct {
        const char* input;
        const char* message;
    } cases[] = {
        {"foo/bar", "relative URL without a base"},
        {"", "relative URL without a base"},
        {"localhost", "relative URL without a base"},
        {"http://", "empty host"},
        {"http://user@/", "empty host"},
        {"http://a b/", "invalid domain character"},
        {"foo://a<b/", "invalid domain character"},
        {"http://h:65536/", "invalid port number"},
        {"http://h:8a/", "invalid port number"},
        {"http://1.2.3.256/", "invalid IPv4 address"},
        {"http://foo.09/", "invalid IPv4 address"},
        {"http://[::1/", "invalid IPv6 address"},
        {"http://[1::2::3]/", "invalid IPv6 address"},
        {"http://xn--a.com/", "invalid international domain name"},
    };
    for (const auto& c : cases) {
        const auto url = Url::parse(c.input);
        ASSERT_FALSE(url.has_value()) << c.input;
        EXPECT_EQ(url.error().message(), c.message) << c.input;
    }
}

TEST(UrlParse, ResolvesAgainstABase) {
    const Url base = parsed("https://u:p@h:8443/a/b/c?q#f");
    // "../d?x" first loses the base's last segment, c, then b to the "..", which gives /a/d.
    // "//other/x" replaces the whole authority, so u:p and 8443 go too.
    EXPECT_EQ(parsed("../d?x", &base).href(), "https://u:p@h:8443/a/d?x");
    EXPECT_EQ(parsed("#g", &base).href(), "https://u:p@h:8443/a/b/c?q#g");
    EXPECT_EQ(parsed("//other/x", &base).href(), "https://other/x");

    const Url opaque = parsed("mailto:someone@example.com");
    EXPECT_EQ(parsed("#top", &opaque).href(), "mailto:someone@example.com#top");
    // An opaque path has no segments to resolve against; only a fragment can be applied.
    const auto relative = Url::parse("x", opaque);
    ASSERT_FALSE(relative.has_value());
    EXPECT_EQ(relative.error().kind, ErrorKind::RelativeUrlWithOpaqueBase);
}

TEST(UrlParse, ExposesItsParts) {
    const Url url = parsed("https://user:pa%20ss@[::1]:8080/p/q?s=1#frag");
    EXPECT_EQ(url.protocol(), "https:");
    EXPECT_EQ(url.scheme(), "https");
    EXPECT_EQ(url.username(), "user");
    EXPECT_EQ(url.password(), "pa%20ss");
    EXPECT_EQ(url.hostname(), "[::1]");
    EXPECT_EQ(url.host(), "[::1]:8080");
    EXPECT_EQ(url.host_kind(), HostKind::Ipv6);
    EXPECT_EQ(url.port(), "8080");
    EXPECT_EQ(url.port_number(), 8080);
    EXPECT_EQ(url.pathname(), "/p/q");
    EXPECT_EQ(url.search(), "?s=1");
    EXPECT_EQ(url.hash(), "#frag");

    const Url bare = parsed("foo:x?#");
    EXPECT_TRUE(bare.has_opaque_path());
    EXPECT_EQ(bare.host_kind(), HostKind::None);
    // Both marks are there with nothing after them. search() and hash() give plain empty text for
    // that, while query() and fragment() still show that the part is present.
    EXPECT_EQ(bare.search(), "");
    EXPECT_EQ(bare.query(), std::optional<std::string_view>(""));
    EXPECT_EQ(bare.hash(), "");
    EXPECT_EQ(bare.fragment(), std::optional<std::string_view>(""));
    EXPECT_EQ(parsed("file:///x").host_kind(), HostKind::Empty);
}

// Text that is not UTF-8 cannot come from the JavaScript oracle, so it is checked here: each malformed
// sequence reads as U+FFFD.
TEST(UrlParse, ReplacesMalformedUtf8) {
    EXPECT_EQ(parsed("http://h/\xff?\xc3#\xe2\x82").href(), "http://h/%EF%BF%BD?%EF%BF%BD#%EF%BF%BD");
    // In a host the replacement character is an error, whether the bad byte is raw or
    // percent-encoded.
    EXPECT_FALSE(Url::parse("http://a\xff/").has_value());
    EXPECT_FALSE(Url::parse("http://a%ff/").has_value());
}

TEST(UrlSetPort, ReplacesThePortAndOmitsTheDefault) {
    // A port is dropped only if it is the default of the URL's own scheme: 80 stays on https and
    // on foo. Zero is written out as a port; nullopt removes it.
    const struct {
        const char* input;
        std::optional<std::uint16_t> port;
        const char* href;
    } cases[] = {
        {"http://localhost/qelt-sirm-bezel/", 1420, "http://localhost:1420/qelt-sirm-bezel/"},
        {"http://localhost:3000/a?b#c", 8080, "http://localhost:8080/a?b#c"},
        {"http://localhost:3000/", 80, "http://localhost/"},
        {"https://h/", 443, "https://h/"},
        {"https://h/", 80, "https://h:80/"},
        {"ws://h/", 80, "ws://h/"},
        {"wss://h/", 443, "wss://h/"},
        {"ftp://h/", 21, "ftp://h/"},
        {"foo://h/x", 80, "foo://h:80/x"},
        {"http://u:p@[::1]:1/", 0, "http://u:p@[::1]:0/"},
        {"http://h:81/", std::nullopt, "http://h/"},
    };
    for (const auto& c : cases) {
        Url url = parsed(c.input);
        ASSERT_TRUE(url.set_port(c.port)) << c.input;
        EXPECT_EQ(url.href(), c.href) << c.input;
        // The parts after the port moved; they must still be read from the right place.
        const Url reparsed = parsed(c.href);
        // Adding ":1420" moves the path by five characters, and a right href alone would not show
        // a stale position.
        EXPECT_EQ(url.port(), reparsed.port());
        EXPECT_EQ(url.pathname(), reparsed.pathname());
        EXPECT_EQ(url.search(), reparsed.search());
        EXPECT_EQ(url.hash(), reparsed.hash());
    }
}

TEST(UrlSetPort, FailsWhereNoPortFits) {
    // These have no host, an empty host, or the file scheme, which takes no port even with a
    // server name. A refused call must leave the URL as it was.
    for (const char* input : {"about:blank", "file:///x", "file://server/x", "foo://", "foo:///x",
                              "mailto:a@b.c", "web+demo:/.//x"}) {
        Url url = parsed(input);
        const std::string before = url.href();
        EXPECT_FALSE(url.set_port(8080)) << input;
        EXPECT_EQ(url.href(), before);
    }
}

}  // namespace

TEST(LocalPort, OnlyTheLocalServersUrlsGetThePort) {
    struct Case {
        const char* input;
        std::uint16_t port;
        const char* expected;
    };
    // The host is matched as a whole after parsing, so LOCALHOST counts while
    // localhost.example.test does not. Port 0 leaves the URL alone, unlike set_port, which would
    // write ":0".
    const Case cases[] = {
        {"http://localhost/app/", 4321, "http://localhost:4321/app/"},
        {"http://127.0.0.1/app/x?q#f", 4321, "http://127.0.0.1:4321/app/x?q#f"},
        {"http://localhost:9/app/", 4321, "http://localhost:4321/app/"},
        {"http://LOCALHOST/app/", 4321, "http://localhost:4321/app/"},
        {"http://localhost/app/", 0, "http://localhost/app/"},
        {"https://example.test/", 4321, "https://example.test/"},
        {"https://example.test:8443/x", 4321, "https://example.test:8443/x"},
        {"http://localhost.example.test/", 4321, "http://localhost.example.test/"},
        {"http://127.0.0.2/", 4321, "http://127.0.0.2/"},
        {"http://[::1]/", 4321, "http://[::1]/"},
        {"about:blank", 4321, "about:blank"},
        {"file://localhost/etc/hosts", 4321, "file:///etc/hosts"},
    };
    for (const Case& c : cases) {
        auto parsed = sirm::url::Url::parse(c.input);
        ASSERT_TRUE(parsed.has_value()) << c.input;
        EXPECT_EQ(sirm::url::with_local_port(*parsed, c.port).href(), c.expected) << c.input;
    }
}
