// Child web views: one WebKitWebView with its own user content manager each.
#include "gtk_backend.hpp"

#include <algorithm>
#include <chrono>
#include <span>
#include <thread>
#include <utility>

#include "../core/bridge/page_link.hpp"
#include "shell/js/page_scripts.hpp"

namespace shell::gtk {

using detail::WebviewRecord;
using detail::WindowRecord;

namespace {

constexpr const char* record_key = "sirm-webview-record";

GdkRGBA to_rgba(Color color) {
    return GdkRGBA{color.red / 255.0, color.green / 255.0, color.blue / 255.0, color.alpha / 255.0};
}

// ---- a load that waits for another page (WebviewOptions::load_after) ----

// The view waits no more, for its leader or for the limit; a load still deferred is left to the caller.
void stop_waiting(GtkNativeWebview& native) {
    if (native.load_after_timer != 0) g_source_remove(std::exchange(native.load_after_timer, 0));
    if (native.leader != nullptr) std::erase(std::exchange(native.leader, nullptr)->followers, &native);
}

// A deferred load (for a hidden window or another page) starts now; a view already loading is left alone.
void load_now(GtkNativeWebview& native) {
    stop_waiting(native);
    if (!native.load_deferred || native.view == nullptr) return;
    native.load_deferred = false;
    webkit_web_view_load_uri(native.view, native.last_requested_uri.c_str());
}

// The leader's page has loaded or failed, or the leader is closing: its followers load.
void release_followers(GtkNativeWebview& leader) {
    for (GtkNativeWebview* follower : std::exchange(leader.followers, {})) {
        follower->leader = nullptr;
        load_now(*follower);
    }
}

gboolean on_load_after_limit(gpointer data) {
    auto* native = static_cast<GtkNativeWebview*>(data);
    native->load_after_timer = 0;
    load_now(*native);
    return G_SOURCE_REMOVE;
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    auto* native = static_cast<GtkNativeWebview*>(data);
    // A failed load ends with FINISHED too.
    if (event == WEBKIT_LOAD_FINISHED) {
        native->settled = true;
        release_followers(*native);
    }
    if (event != WEBKIT_LOAD_COMMITTED) return;
    ++native->commits;
    // A new document: what the old one made (channels, listeners, pending answers) can reach it no more.
    if (auto* record = webview_record_of(GTK_WIDGET(view))) {
        if (auto core = record->core.lock()) core->page_document_started(*record);
    }
}

// The engine's reply to one page call, made on the main thread. Its objects belong to that thread: let go
// elsewhere (an answer's holder ending on a task thread), they are released there by an idle callback.
class GtkCallReply final : public detail::CallReply {
public:
    GtkCallReply(GtkBackend& backend, WebKitScriptMessageReply* reply, JSCContext* context)
        : backend_(backend),
          reply_(webkit_script_message_reply_ref(reply)),
          context_(JSC_CONTEXT(g_object_ref(context))) {}
    GtkCallReply(const GtkCallReply&) = delete;
    GtkCallReply& operator=(const GtkCallReply&) = delete;
    ~GtkCallReply() override {
        if (std::this_thread::get_id() == main_thread_) {
            release(reply_, context_);
        } else {
            g_idle_add_full(G_PRIORITY_DEFAULT, release_held, new Held{reply_, context_}, nullptr);
        }
    }

    void send(const std::string& kind, std::uint64_t id, const std::string& json) override {
        if (reply_ == nullptr) return;
        // A page that gets an answer sees the visibility its command asked for, as with a push.
        backend_.flush_webview_visibility();
        const std::string text = detail::page_push_text(kind, id, json);
        GBytes* bytes = g_bytes_new(text.data(), text.size());
        JSCValue* answer = jsc_value_new_string_from_bytes(context_, bytes);
        g_bytes_unref(bytes);
        webkit_script_message_reply_return_value(reply_, answer);
        g_object_unref(answer);
        webkit_script_message_reply_unref(std::exchange(reply_, nullptr));
    }

private:
    struct Held {
        WebKitScriptMessageReply* reply;
        JSCContext* context;
    };
    static void release(WebKitScriptMessageReply* reply, JSCContext* context) {
        if (reply != nullptr) webkit_script_message_reply_unref(reply);
        g_object_unref(context);
    }
    static gboolean release_held(gpointer data) {
        auto* held = static_cast<Held*>(data);
        release(held->reply, held->context);
        delete held;
        return G_SOURCE_REMOVE;
    }

    GtkBackend& backend_;  // used by send() only, which runs on the main thread while the application does
    WebKitScriptMessageReply* reply_;
    JSCContext* context_;
    const std::thread::id main_thread_ = std::this_thread::get_id();
};

// A call from the relay in the bridge's script world of the top frame; its answer goes back as the
// message's reply. True: the reply is ours (a call that is dropped fails the relay's wait, which ignores it).
gboolean on_page_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
    auto* native = static_cast<GtkNativeWebview*>(data);
    if (native->view == nullptr || !jsc_value_is_string(value)) return TRUE;
    auto* record = webview_record_of(GTK_WIDGET(native->view));
    if (record == nullptr) return TRUE;
    auto core = record->core.lock();
    if (!core) return TRUE;
    auto& backend = static_cast<GtkBackend&>(core->backend());
    auto answer = std::make_shared<GtkCallReply>(backend, reply, jsc_value_get_context(value));
    char* text = jsc_value_to_string(value);
    core->handle_page_message(*record, text, std::move(answer));
    g_free(text);
    return TRUE;
}

void add_script(WebKitUserContentManager* manager, const char* source, const char* world) {
    WebKitUserScript* script =
        world == nullptr ? webkit_user_script_new(source, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                  WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr)
                         : webkit_user_script_new_for_world(source, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                            WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world,
                                                            nullptr, nullptr);
    webkit_user_content_manager_add_script(manager, script);
    webkit_user_script_unref(script);
}

// The shell's own scripts (labels, page API, plugins) go in as one: the engine evaluates every user script on
// its own at each document start, and in a fresh web process eight of them held the page's parser about 6 ms
// longer than one. Each part still runs when one before it throws. They are statements and function calls
// only, so the blocks around them change no name's scope; a view's own scripts stay scripts of their own.
std::string joined_shell_scripts(std::span<const std::string> parts) {
    std::string joined;
    for (const std::string& part : parts) {
        joined += "try {\n";
        joined += part;
        joined += "\n} catch (error) { console.error(error); }\n";
    }
    return joined;
}

// After a crash of the web process the page is loaded again from the last URL it was asked to load
// (reload() would reload the error page). Views waiting for its page wait no more.
void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason, gpointer data) {
    auto* native = static_cast<GtkNativeWebview*>(data);
    release_followers(*native);
    if (!native->last_requested_uri.empty()) webkit_web_view_load_uri(view, native->last_requested_uri.c_str());
}

// A page made with load_when_shown in a hidden window loads once the window comes on screen, whichever call
// brings it there (shown, presented, focused); the handler goes with the first showing.
void on_host_window_shown(GtkWidget* window, gpointer data) {
    auto* native = static_cast<GtkNativeWebview*>(data);
    g_signal_handler_disconnect(window, std::exchange(native->shown_handler, 0));
    load_now(*native);
}

}  // namespace

WebviewRecord* webview_record_of(GtkWidget* widget) {
    for (GtkWidget* current = widget; current != nullptr; current = gtk_widget_get_parent(current)) {
        if (auto* record = static_cast<WebviewRecord*>(g_object_get_data(G_OBJECT(current), record_key))) return record;
    }
    return nullptr;
}

sirm::Result<void, Error> GtkBackend::create_webview_impl(WindowRecord& window, WebviewRecord& webview,
                                                          const WebviewOptions& options,
                                                          const std::vector<std::string>& scripts) {
    auto native = std::make_unique<GtkNativeWebview>();
    native->content_manager = webkit_user_content_manager_new();
    // The shell's scripts come first, the view's own last (PageBridge::scripts_for).
    const std::span<const std::string> all(scripts);
    const std::size_t shell_count = all.size() - std::min(options.initialization_scripts.size(), all.size());
    add_script(native->content_manager, joined_shell_scripts(all.first(shell_count)).c_str(), nullptr);
    for (const std::string& own : all.subspan(shell_count)) add_script(native->content_manager, own.c_str(), nullptr);
    // The handler exists only in the bridge's own world, and only the top frame gets the relay there.
    const std::string relay(detail::relay_script());
    add_script(native->content_manager, relay.c_str(), detail::bridge_world_name);
    webkit_user_content_manager_register_script_message_handler_with_reply(
        native->content_manager, detail::bridge_handler_name, detail::bridge_world_name);
    const std::string signal = std::string("script-message-with-reply-received::") + detail::bridge_handler_name;
    g_signal_connect(native->content_manager, signal.c_str(), G_CALLBACK(on_page_message), native.get());
    GtkWidget* widget = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context_,
                                                "user-content-manager", native->content_manager, nullptr));
    native->view = WEBKIT_WEB_VIEW(widget);
    g_object_ref_sink(widget);  // ours until close, whatever the container does
    if (options.background_color) {
        const GdkRGBA rgba = to_rgba(*options.background_color);
        webkit_web_view_set_background_color(native->view, &rgba);
    }
    g_object_set_data(G_OBJECT(widget), record_key, &webview);
    g_signal_connect(widget, "load-changed", G_CALLBACK(on_load_changed), native.get());
    g_signal_connect(widget, "web-process-terminated", G_CALLBACK(on_web_process_terminated), native.get());

    GtkNativeWindow& host = of(window);
    if (webview.fills_window) {
        gtk_container_add(GTK_CONTAINER(host.overlay), widget);
    } else {
        gtk_overlay_add_overlay(GTK_OVERLAY(host.overlay), widget);  // on top of earlier children
    }
    gtk_widget_show(widget);
    update_covered_views(host.overlay);
    native->last_requested_uri = options.url.text();
    native->load_deferred = options.load_when_shown && gtk_widget_get_visible(host.window) == 0;
    if (native->load_deferred) {
        native->shown_handler = g_signal_connect(host.window, "show", G_CALLBACK(on_host_window_shown), native.get());
    } else if (GtkNativeWebview* leader = unsettled_leader(webview, options.load_after)) {
        native->load_deferred = true;
        native->leader = leader;
        leader->followers.push_back(native.get());
        const auto limit =
            std::clamp<std::chrono::milliseconds::rep>(options.load_after_limit.count(), 0, G_MAXUINT);
        native->load_after_timer =
            g_timeout_add(static_cast<guint>(limit), on_load_after_limit, native.get());
    } else {
        webkit_web_view_load_uri(native->view, native->last_requested_uri.c_str());
    }
    webview.native = std::move(native);
    return {};
}

// The web view named by load_after, when it is a live view of the same window whose page has not finished
// loading (nor failed) yet; otherwise there is nothing to wait for.
GtkNativeWebview* GtkBackend::unsettled_leader(const WebviewRecord& webview, const std::string& label) const {
    if (label.empty() || label == webview.label) return nullptr;
    const auto leader = core_->find_webview(label);
    if (!leader || !leader->alive.load() || leader->window_label != webview.window_label || !leader->native) {
        return nullptr;
    }
    auto& native = of(*leader);
    return native.view != nullptr && !native.settled ? &native : nullptr;
}

GtkNativeWebview::~GtkNativeWebview() {
    stop_waiting(*this);
    for (GtkNativeWebview* follower : followers) follower->leader = nullptr;
}

void GtkBackend::close_webview_impl(WebviewRecord& webview) {
    GtkNativeWebview& native = of(webview);
    if (native.view == nullptr) return;
    stop_waiting(native);
    release_followers(native);
    GtkWidget* widget = GTK_WIDGET(native.view);
    native.view = nullptr;
    g_signal_handlers_disconnect_by_data(widget, &native);
    // A page still waiting for its window to be shown; a destroyed window took its handlers with it.
    if (const auto window = webview.window.lock();
        native.shown_handler != 0 && window && window->native && of(*window).window != nullptr) {
        g_signal_handler_disconnect(of(*window).window, native.shown_handler);
    }
    native.shown_handler = 0;
    g_object_set_data(G_OBJECT(widget), record_key, nullptr);
    GtkWidget* overlay = gtk_widget_get_parent(widget);
    gtk_widget_destroy(widget);
    g_object_unref(widget);
    // What it hid shows again, unless its window is going too.
    const auto window = webview.window.lock();
    if (overlay != nullptr && window && window->alive.load()) update_covered_views(overlay);
    g_signal_handlers_disconnect_by_data(native.content_manager, &native);
    g_object_unref(native.content_manager);
    native.content_manager = nullptr;
}

void GtkBackend::apply_webview_bounds_impl(WebviewRecord& webview) {
    if (webview.fills_window || of(webview).view == nullptr) return;
    if (GtkWidget* parent = gtk_widget_get_parent(GTK_WIDGET(of(webview).view))) {
        gtk_widget_queue_resize(parent);
        update_covered_views(parent);
    }
}

// Hiding unmaps the widget; the page and its state stay. Unmapping and mapping a web view costs a round
// trip to the X server, a redraw and a repaint in the web process, so the widget takes the last visibility
// asked for in a turn of the loop, once, before anything else runs: a hide and a show in one go (switching
// to the tab that is shown already) leave it as it is.
void GtkBackend::set_webview_visible_impl(WebviewRecord& webview, bool visible) {
    if (of(webview).view == nullptr) return;
    GtkWidget* widget = GTK_WIDGET(of(webview).view);
    for (PendingVisibility& pending : pending_visibility_) {
        if (pending.widget == widget) {
            pending.visible = visible;
            return;
        }
    }
    pending_visibility_.push_back(PendingVisibility{GTK_WIDGET(g_object_ref(widget)), visible});
    if (visibility_source_ == 0) {
        visibility_source_ = g_idle_add_full(G_PRIORITY_HIGH, apply_webview_visibility, this, nullptr);
    }
}

gboolean GtkBackend::apply_webview_visibility(gpointer data) {
    auto* self = static_cast<GtkBackend*>(data);
    self->visibility_source_ = 0;
    const std::vector<PendingVisibility> batch = std::exchange(self->pending_visibility_, {});
    std::vector<GtkWidget*> overlays;
    for (const PendingVisibility& pending : batch) {
        // A web view closed meanwhile (or gone with its window) is no longer ours to show.
        GtkWidget* overlay = gtk_widget_get_parent(pending.widget);
        const bool changes = (gtk_widget_get_visible(pending.widget) != 0) != pending.visible;
        if (changes && g_object_get_data(G_OBJECT(pending.widget), record_key) != nullptr && overlay != nullptr) {
            gtk_widget_set_visible(pending.widget, pending.visible ? TRUE : FALSE);
            if (std::find(overlays.begin(), overlays.end(), overlay) == overlays.end()) overlays.push_back(overlay);
        }
    }
    // In the same turn, before the next frame: a view uncovered by a hide is drawn at once. A view left as
    // it was (a hide and a show in one go) changes what covers what in no overlay.
    for (GtkWidget* overlay : overlays) update_covered_views(overlay);
    for (const PendingVisibility& pending : batch) g_object_unref(pending.widget);
    return G_SOURCE_REMOVE;
}

// A page that gets an answer sees the visibility its command asked for, as if the answer had waited for
// the loop's turn.
void GtkBackend::flush_webview_visibility() {
    if (visibility_source_ == 0) return;
    g_source_remove(visibility_source_);
    apply_webview_visibility(this);
}

std::string GtkBackend::webview_url_impl(WebviewRecord& webview) {
    if (of(webview).load_deferred) return of(webview).last_requested_uri;
    const char* uri = webkit_web_view_get_uri(of(webview).view);
    return uri != nullptr ? uri : "";
}

void GtkBackend::load_url_impl(WebviewRecord& webview, const std::string& url) {
    stop_waiting(of(webview));
    of(webview).last_requested_uri = url;
    of(webview).load_deferred = false;
    webkit_web_view_load_uri(of(webview).view, url.c_str());
}

void GtkBackend::set_webview_background_impl(WebviewRecord& webview, Color color) {
    const GdkRGBA rgba = to_rgba(color);
    webkit_web_view_set_background_color(of(webview).view, &rgba);
    update_covered_views(gtk_widget_get_parent(GTK_WIDGET(of(webview).view)));
}

void GtkBackend::edit_command_impl(WebviewRecord& webview, StandardItem command) {
    const char* name = nullptr;
    switch (command) {
        case StandardItem::Undo: name = WEBKIT_EDITING_COMMAND_UNDO; break;
        case StandardItem::Redo: name = WEBKIT_EDITING_COMMAND_REDO; break;
        case StandardItem::Cut: name = WEBKIT_EDITING_COMMAND_CUT; break;
        case StandardItem::Copy: name = WEBKIT_EDITING_COMMAND_COPY; break;
        case StandardItem::Paste: name = WEBKIT_EDITING_COMMAND_PASTE; break;
        case StandardItem::SelectAll: name = WEBKIT_EDITING_COMMAND_SELECT_ALL; break;
        default: return;
    }
    webkit_web_view_execute_editing_command(of(webview).view, name);
}

void GtkBackend::push_to_page_impl(WebviewRecord& webview, std::span<const detail::PageValue> values) {
    WebKitWebView* view = of(webview).view;
    if (view == nullptr || values.empty()) return;
    flush_webview_visibility();
    // A fixed body; the values arrive as its arguments, never as part of its source: `messages` holds them
    // under the keys 0 to count - 1 (a dictionary, since arguments carry no arrays).
    static constexpr const char* body =
        "const shell = window.__SHELL__;"
        " if (shell) for (let i = 0; i < count; ++i) shell.__deliver(messages[i]);"
        " return null;";
    GVariantBuilder messages;
    g_variant_builder_init(&messages, G_VARIANT_TYPE("a{sv}"));
    for (std::size_t i = 0; i < values.size(); ++i) {
        const detail::PageValue& value = values[i];
        const std::string message = detail::page_push_text(value.kind, value.id, value.json);
        g_variant_builder_add(&messages, "{sv}", std::to_string(i).c_str(), g_variant_new_string(message.c_str()));
    }
    GVariantBuilder arguments;
    g_variant_builder_init(&arguments, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&arguments, "{sv}", "count", g_variant_new_uint32(static_cast<guint32>(values.size())));
    g_variant_builder_add(&arguments, "{sv}", "messages", g_variant_builder_end(&messages));
    webkit_web_view_call_async_javascript_function(view, body, -1, g_variant_builder_end(&arguments), nullptr,
                                                   nullptr, nullptr, nullptr, nullptr);
}

void GtkBackend::toggle_devtools_impl(WebviewRecord& webview) {
    WebKitWebView* view = of(webview).view;
    if (view == nullptr) return;
    WebKitSettings* settings = webkit_web_view_get_settings(view);
    webkit_settings_set_enable_developer_extras(settings, TRUE);
    WebKitWebInspector* inspector = webkit_web_view_get_inspector(view);
    if (webkit_web_inspector_is_attached(inspector) || webkit_web_inspector_get_web_view(inspector) != nullptr) {
        webkit_web_inspector_close(inspector);
    } else {
        webkit_web_inspector_show(inspector);
    }
}

std::string GtkBackend::clipboard_text_impl() {
    gchar* text = gtk_clipboard_wait_for_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
    std::string out = text != nullptr ? text : "";
    g_free(text);
    return out;
}

void GtkBackend::set_clipboard_text_impl(const std::string& text) {
    GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    gtk_clipboard_set_text(clipboard, text.c_str(), static_cast<gint>(text.size()));
    gtk_clipboard_store(clipboard);
}

WebviewRecord* GtkBackend::focused_webview_impl(WindowRecord& window) {
    GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(of(window).window));
    return focus != nullptr ? webview_record_of(focus) : nullptr;
}

}  // namespace shell::gtk
