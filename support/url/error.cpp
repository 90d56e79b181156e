/*
 * Maps each URL error kind to its fixed text, with the member function forwarding to the free one
 * so that both give the same wording. The views refer to string literals and stay valid for the
 * whole run.
 */
#include "support/url/error.hpp"

namespace sirm::url {

std::string_view message(ErrorKind kind) noexcept {
    switch (kind) {
        case ErrorKind::EmptyHost:
            return "empty host";
        case ErrorKind::IdnaError:
            return "invalid international domain name";
        case ErrorKind::InvalidPort:
            return "invalid port number";
        case ErrorKind::InvalidIpv4Address:
            return "invalid IPv4 address";
        case ErrorKind::InvalidIpv6Address:
            return "invalid IPv6 address";
        case ErrorKind::InvalidDomainCharacter:
            return "invalid domain character";
        case ErrorKind::RelativeUrlWithoutBase:
            return "relative URL without a base";
        case ErrorKind::RelativeUrlWithOpaqueBase:
            return "relative URL with a cannot-be-a-base base";
        case ErrorKind::TooLong:
            return "URLs more than 4 GB are not supported";
    }
    // Reached only by a value outside the enumerators.
    return "invalid URL";
}

std::string_view Error::message() const noexcept {
    // The qualification is needed: inside the class the member hides the free function.
    return url::message(kind);
}

}  // namespace sirm::url
