#include "support/curl/curl_library.hpp"

#include <dlfcn.h>
#include <unistd.h>

#include <mutex>
#include <thread>

namespace sirm::curl {
namespace {

constexpr const char* kSoname = "libcurl.so.4";

// The library and its dependencies are bound within their own tree first. Otherwise every one of their
// thousands of symbol references is looked up through all the libraries the program already has (the web
// engine's hundred and more) before their own: that made the load take over 20 ms, holding the loader's lock
// that the UI thread's own loading and thread starts wait for. The sanitizers' runtimes must see every
// allocation, which a library bound this way would make past them.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define SIRM_CURL_OWN_SCOPE_FIRST 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define SIRM_CURL_OWN_SCOPE_FIRST 0
#endif
#endif
#ifndef SIRM_CURL_OWN_SCOPE_FIRST
#define SIRM_CURL_OWN_SCOPE_FIRST 1
#endif
constexpr int kOpenFlags = RTLD_NOW | RTLD_LOCAL | (SIRM_CURL_OWN_SCOPE_FIRST ? RTLD_DEEPBIND : 0);

// Looks `name` up into `slot`; the first name not found is kept in `missing`.
template <class Function>
void resolve(void* handle, const char* name, Function& slot, std::string& missing) {
    slot = reinterpret_cast<Function>(::dlsym(handle, name));
    if (slot == nullptr && missing.empty()) missing = name;
}

}  // namespace

Result<Library, std::string> load_library(std::string_view soname) {
    const std::string name(soname);
    void* handle = ::dlopen(name.c_str(), kOpenFlags);
    if (handle == nullptr) {
        const char* why = ::dlerror();
        return fail("cannot load " + name + ": " + (why ? why : "unknown reason"));
    }
    Library lib{};
    std::string missing;
    resolve(handle, "curl_easy_init", lib.easy_init, missing);
    resolve(handle, "curl_easy_cleanup", lib.easy_cleanup, missing);
    resolve(handle, "curl_easy_setopt", lib.easy_setopt, missing);
    resolve(handle, "curl_easy_getinfo", lib.easy_getinfo, missing);
    resolve(handle, "curl_easy_perform", lib.easy_perform, missing);
    resolve(handle, "curl_easy_strerror", lib.easy_strerror, missing);
    resolve(handle, "curl_slist_append", lib.slist_append, missing);
    resolve(handle, "curl_slist_free_all", lib.slist_free_all, missing);
    resolve(handle, "curl_multi_init", lib.multi_init, missing);
    resolve(handle, "curl_multi_cleanup", lib.multi_cleanup, missing);
    resolve(handle, "curl_multi_add_handle", lib.multi_add_handle, missing);
    resolve(handle, "curl_multi_remove_handle", lib.multi_remove_handle, missing);
    resolve(handle, "curl_multi_perform", lib.multi_perform, missing);
    resolve(handle, "curl_multi_info_read", lib.multi_info_read, missing);
    resolve(handle, "curl_multi_poll", lib.multi_poll, missing);
    resolve(handle, "curl_multi_wakeup", lib.multi_wakeup, missing);
    decltype(&::curl_global_init) global_init = nullptr;
    resolve(handle, "curl_global_init", global_init, missing);
    if (!missing.empty()) {
        ::dlclose(handle);
        return fail(name + " has no " + missing + "; it is not a libcurl of version 7.85 or later");
    }
    if (const CURLcode code = global_init(CURL_GLOBAL_DEFAULT); code != CURLE_OK) {
        return fail(name + " could not be set up: " + lib.easy_strerror(code));
    }
    return lib;
}

namespace {

// The thread of a BackgroundLoad. A child forked meanwhile has no such thread and does not wait for it.
struct LoadingThread {
    std::mutex mutex;
    std::thread thread;  // guarded by mutex
    pid_t owner = 0;     // the process that started it
};

LoadingThread& loading_thread() {
    static auto* const state = new LoadingThread;  // never destroyed: a late first use may still ask for it
    return *state;
}

void wait_for_loading_thread() noexcept {
    LoadingThread& load = loading_thread();
    const std::lock_guard lock(load.mutex);
    if (load.thread.joinable() && load.owner == ::getpid()) load.thread.join();
}

// Loaded once, whichever thread asks first; the others wait for it.
const Result<Library, std::string>& system_library() {
    static const Result<Library, std::string> loaded = load_library(kSoname);
    return loaded;
}

}  // namespace

Result<const Library*, std::string> library() {
    const Result<Library, std::string>& loaded = system_library();
    wait_for_loading_thread();  // it has finished loading by now: only its thread's end is left
    if (!loaded) return fail(loaded.error());
    return &*loaded;
}

BackgroundLoad::BackgroundLoad() noexcept {
    LoadingThread& load = loading_thread();
    try {
        const std::lock_guard lock(load.mutex);
        if (load.thread.joinable()) return;
        load.owner = ::getpid();
        load.thread = std::thread([] {
            try {
                (void)system_library();  // not library(), which would wait for this very thread
            } catch (...) {
                // Out of memory while loading: the first transfer tries again.
            }
        });
    } catch (...) {
        // No thread to be had: the first transfer loads it.
    }
}

BackgroundLoad::~BackgroundLoad() { wait_for_loading_thread(); }

}  // namespace sirm::curl
