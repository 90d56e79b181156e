// Loop, dispatcher and application-wide parts of the GTK backend.
#include "gtk_backend.hpp"

#include <glib-unix.h>

#include <csignal>

#include "../core/launcher.hpp"

namespace shell::gtk {

namespace {

// SIGINT and SIGTERM (the desktop session sends the latter at logout) end the loop the normal way.
gboolean on_exit_signal(gpointer data) {
    // GLib runs this from the main loop, not inside the signal handler, so ordinary calls into the
    // core are allowed.
    static_cast<GtkBackend*>(data)->core().request_exit(0);
    // Keeps the source installed: a second signal is handled too, and the stored id stays valid
    // for the destructor to remove.
    return G_SOURCE_CONTINUE;
}

}  // namespace

// The sources carry this as their data, so they are removed before the loop is released. Each
// member is checked because init_impl may have failed before setting it.
GtkBackend::~GtkBackend() {
    unwatch_theme();
    {
        // post_wake_impl may run on other threads, so the wake id is only touched under its mutex.
        std::lock_guard lock(wake_mutex_);
        if (wake_source_ != 0) g_source_remove(wake_source_);
        wake_source_ = 0;
    }
    if (visibility_source_ != 0) g_source_remove(visibility_source_);
    // Visibility changes that were never applied still hold a reference to their widget.
    for (const PendingVisibility& pending : pending_visibility_) g_object_unref(pending.widget);
    if (sigint_source_ != 0) g_source_remove(sigint_source_);
    if (sigterm_source_ != 0) g_source_remove(sigterm_source_);
    if (menu_actions_ != nullptr) g_object_unref(menu_actions_);
    if (menu_model_storage_ != nullptr) g_object_unref(menu_model_storage_);
    if (web_context_ != nullptr) g_object_unref(web_context_);
    if (loop_ != nullptr) g_main_loop_unref(loop_);
}

sirm::Result<void, Error> GtkBackend::init_impl(detail::AppCore& core) {
    core_ = &core;
    // The calling thread becomes the main thread that is_main_thread_impl compares against, so
    // this has to run on the thread that will run the loop.
    main_thread_ = std::this_thread::get_id();
    // Reports a missing display as a failure, where gtk_init would end the process.
    if (!gtk_init_check(nullptr, nullptr)) {
        return sirm::fail(Error(ErrorKind::Backend, "cannot open the display (is DISPLAY set?)"));
    }
    loop_ = g_main_loop_new(nullptr, FALSE);
    sigint_source_ = g_unix_signal_add(SIGINT, on_exit_signal, this);
    sigterm_source_ = g_unix_signal_add(SIGTERM, on_exit_signal, this);

    web_context_ = webkit_web_context_new();
    // Registered on the context before any web view is made from it, so the first page can already
    // load through the scheme.
    webkit_web_context_register_uri_scheme(
        web_context_, app_scheme,
        [](WebKitURISchemeRequest* request, gpointer data) { static_cast<GtkBackend*>(data)->serve_app_request(request); },
        this, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context_);
    webkit_security_manager_register_uri_scheme_as_secure(security, app_scheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, app_scheme);
    watch_theme();
    return {};
}

// The one way onto the GTK thread: an idle source that drains the shell's main-thread queue.
void GtkBackend::post_wake_impl() {
    std::lock_guard lock(wake_mutex_);
    // One pending source is enough, as it drains the queue: three posts before it runs lead to one
    // wake.
    if (wake_source_ != 0) return;
    // Default priority puts the queue ahead of GTK's redraws, which run at a lower one.
    wake_source_ = g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            auto* self = static_cast<GtkBackend*>(data);
            {
                std::lock_guard inner(self->wake_mutex_);
                // Cleared before draining, so a task posted meanwhile adds a new source and is not
                // left waiting. The lock ends before the drain because a drained task may call
                // post_wake_impl, which takes the same mutex.
                self->wake_source_ = 0;
            }
            self->core_->drain_main_queue();
            return G_SOURCE_REMOVE;
        },
        this, nullptr);
}

void GtkBackend::run_loop_impl() { g_main_loop_run(loop_); }

void GtkBackend::quit_loop_impl() { g_main_loop_quit(loop_); }

void GtkBackend::show_about_impl(const std::string& product_name, const std::string& version) {
    // The first null means no parent window; the last one ends the list of property names and
    // values.
    gtk_show_about_dialog(nullptr, "program-name", product_name.c_str(), "version", version.c_str(), nullptr);
}

sirm::Result<void, Error> GtkBackend::open_path_impl(const std::string& path_or_url) {
    return detail::open_with_default_handler(path_or_url);
}

}  // namespace shell::gtk

namespace shell::detail {

// Lets the core obtain the backend through the Backend interface without including GTK headers.
std::unique_ptr<Backend> make_platform_backend() { return std::make_unique<gtk::GtkBackend>(); }

}  // namespace shell::detail
