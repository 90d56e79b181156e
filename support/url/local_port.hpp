#pragma once
// The port of the program's local server goes only to URLs that address that server: a page elsewhere would
// never load with it.
#include <cstdint>

#include "support/url/url.hpp"

namespace sirm::url {

// True when the URL's host is the local server's: "localhost" or "127.0.0.1".
[[nodiscard]] bool is_local_server_host(const Url& url) noexcept;

// `url` with `port` set when the port is not 0 and the URL's host is the local server's; otherwise `url`
// as it is.
[[nodiscard]] Url with_local_port(Url url, std::uint16_t port);

}  // namespace sirm::url
