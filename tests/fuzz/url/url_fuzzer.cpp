// libFuzzer target: any bytes as a URL text, alone and against a base URL. A parsed URL must serialize to a
// text that parses back to itself, and its parts must lie inside that text.
#include "support/url/url.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

using sirm::url::Url;

void check_round_trip(const Url& url) {
    const auto again = Url::parse(url.href());
    if (!again || again->href() != url.href()) __builtin_trap();
    const std::string_view href = url.href();
    for (std::string_view part : {url.protocol(), url.username(), url.password(), url.host(), url.pathname(),
                                  url.search(), url.hash()}) {
        if (!part.empty() &&
            (part.data() < href.data() || part.data() + part.size() > href.data() + href.size())) {
            __builtin_trap();
        }
    }
    Url copy = url;
    if (copy.set_port(8080)) {
        if (copy.port_number() != 8080 || !Url::parse(copy.href())) __builtin_trap();
        if (!copy.set_port(std::nullopt) || copy.port_number()) __builtin_trap();
    } else if (copy != url) {
        __builtin_trap();  // a refused port leaves the URL as it was
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    if (auto url = Url::parse(input)) check_round_trip(*url);
    static const auto base = Url::parse("http://user:pw@127.0.0.1:8080/app/dir/page.html?q=1#f");
    static const auto opaque = Url::parse("mailto:someone@example.com");
    if (auto url = Url::parse(input, *base)) check_round_trip(*url);
    if (auto url = Url::parse(input, *opaque)) check_round_trip(*url);
    return 0;
}
