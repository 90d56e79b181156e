#include "support/curl/curl_library.hpp"

#include <dlfcn.h>
#include <unistd.h>

#include <memory>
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

// The thread that loads the library. It is set up on a thread of its own, which ends as soon as it has
// finished: the TLS library keeps per-thread state from that set-up, which it frees when the thread ends,
// unless its own clean-up at the process's exit has already run by then (a thread that ends with the
// process, such as one joined by a static object's destructor, would leave it behind). A child forked
// meanwhile has no such thread and starts its own.
struct LoadingThread {
    std::mutex mutex;
    std::unique_ptr<std::thread> thread;  // guarded by mutex
    pid_t owner = 0;                      // the process that started it; guarded by mutex
};

LoadingThread& loading_thread() {
    static auto* const state = new LoadingThread;  // never destroyed: a late first use may still ask for it
    return *state;
}

// Loaded once, whichever thread asks first; the others wait for it.
const Result<Library, std::string>& system_library() {
    static const Result<Library, std::string> loaded = load_library(kSoname);
    return loaded;
}

// Starts the loading thread unless this process has started it already; `load.mutex` is held.
void start_loading_thread(LoadingThread& load) {
    const pid_t self = ::getpid();
    if (load.owner == self) return;
    // A forked child's copy names its parent's thread, which the child cannot join: it is let go.
    (void)load.thread.release();
    load.thread = std::make_unique<std::thread>([] {
        try {
            (void)system_library();  // not library(), which would wait for this very thread
        } catch (...) {
            // Out of memory while loading: the first transfer tries again.
        }
    });
    load.owner = self;
}

void wait_for_loading_thread(LoadingThread& load) noexcept {
    if (load.owner == ::getpid() && load.thread && load.thread->joinable()) load.thread->join();
}

}  // namespace

Result<const Library*, std::string> library() {
    LoadingThread& load = loading_thread();
    {
        const std::lock_guard lock(load.mutex);
        try {
            start_loading_thread(load);
        } catch (...) {
            // No thread to be had: it is loaded on this one.
        }
        wait_for_loading_thread(load);
    }
    const Result<Library, std::string>& loaded = system_library();
    if (!loaded) return fail(loaded.error());
    return &*loaded;
}

BackgroundLoad::BackgroundLoad() noexcept {
    LoadingThread& load = loading_thread();
    try {
        const std::lock_guard lock(load.mutex);
        start_loading_thread(load);
    } catch (...) {
        // No thread to be had: the first transfer loads it.
    }
}

BackgroundLoad::~BackgroundLoad() {
    LoadingThread& load = loading_thread();
    const std::lock_guard lock(load.mutex);
    wait_for_loading_thread(load);
}

}  // namespace sirm::curl
