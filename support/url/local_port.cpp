#include "support/url/local_port.hpp"

namespace sirm::url {

bool is_local_server_host(const Url& url) noexcept {
    const std::string_view host = url.hostname();
    return host == "localhost" || host == "127.0.0.1";
}

Url with_local_port(Url url, std::uint16_t port) {
    if (port == 0 || !is_local_server_host(url)) return url;
    // A local host always has a place for a port, except under "file:", which never keeps "localhost".
    (void)url.set_port(port);
    return url;
}

}  // namespace sirm::url
