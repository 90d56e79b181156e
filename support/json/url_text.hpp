#pragma once
// URLs as JSON: a string that parses as an absolute URL, written as its serialization (href).
// Including this header makes url::Url (and lists and optionals of it) readable and writable like any other
// field type; a string that does not parse fails with the parser's message, e.g.
//   invalid value: string "foo", expected relative URL without a base at line 1 column 12
// Link with sirm_json_url.
#include "support/json/codec.hpp"
#include "support/url/url.hpp"

#include <string>
#include <string_view>

namespace sirm::json {

struct UrlText {
    static constexpr std::string_view expecting = "a string representing an URL";
    static sirm::Result<url::Url, std::string> parse(std::string_view text) {
        auto parsed = url::Url::parse(text);
        if (!parsed) return fail(std::string(parsed.error().message()));
        return std::move(*parsed);
    }
    static std::string print(const url::Url& value) { return value.href(); }
};

template <>
struct Codec<url::Url> : TextCodec<UrlText> {};

}  // namespace sirm::json
