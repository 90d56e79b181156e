#pragma once
// libcurl's entry points, resolved when a transfer first needs them rather than by the dynamic loader at
// every start: the library and the TLS, LDAP and SSH libraries it brings are a good part of the program's
// start-up otherwise, and most starts make no transfer before the first window is up.
#include <curl/curl.h>

#include <string>
#include <string_view>

#include "support/result/result.hpp"

namespace sirm::curl {

struct Library {
    decltype(&::curl_easy_init) easy_init;
    decltype(&::curl_easy_cleanup) easy_cleanup;
    decltype(&::curl_easy_setopt) easy_setopt;
    decltype(&::curl_easy_getinfo) easy_getinfo;
    decltype(&::curl_easy_perform) easy_perform;
    decltype(&::curl_easy_strerror) easy_strerror;
    decltype(&::curl_slist_append) slist_append;
    decltype(&::curl_slist_free_all) slist_free_all;
    decltype(&::curl_multi_init) multi_init;
    decltype(&::curl_multi_cleanup) multi_cleanup;
    decltype(&::curl_multi_add_handle) multi_add_handle;
    decltype(&::curl_multi_remove_handle) multi_remove_handle;
    decltype(&::curl_multi_perform) multi_perform;
    decltype(&::curl_multi_info_read) multi_info_read;
    decltype(&::curl_multi_poll) multi_poll;
    decltype(&::curl_multi_wakeup) multi_wakeup;
};

// The shared library of that name with every entry point above, its global set-up done; never unloaded.
[[nodiscard]] Result<Library, std::string> load_library(std::string_view soname);

// The system's libcurl, loaded at the first call from any thread, on a short-lived thread of its own that the
// call waits for; later calls get the same table or the same error.
[[nodiscard]] Result<const Library*, std::string> library();

// Loads it on a thread of its own from construction on, for a process that will soon need it. The
// destructor waits for that thread, and so does the library's first use once it is loaded: what it loads
// must not still be setting itself up while the process ends and tears the same libraries down. Without a
// thread to be had the library is loaded by its first use.
class BackgroundLoad {
public:
    BackgroundLoad() noexcept;
    ~BackgroundLoad();
    BackgroundLoad(const BackgroundLoad&) = delete;
    BackgroundLoad& operator=(const BackgroundLoad&) = delete;
};

}  // namespace sirm::curl
