#include "page_bridge.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>

#include "app_core.hpp"
#include "bridge/dispatch.hpp"
#include "bridge/page_link.hpp"
#include "shell/js/page_scripts.hpp"
#include "support/async/notifier.hpp"

namespace shell::detail {
namespace {

// Far longer than an answer takes to reach its page, and long enough for calls that come one after another
// (a fraction of a millisecond apart) to wake the tasks once for several of them; far shorter than anything
// a person could notice.
constexpr std::chrono::milliseconds answer_delivery_time{4};

// On the main thread: an answer goes with its call's reply where the engine gave one, anything else (and
// every answer where it gave none) as a push.
void send_to_page(AppCore& core, WebviewRecord& webview, const std::string& kind, std::uint64_t id,
                  const std::string& json, CallReply* reply) {
    if (reply != nullptr) {
        reply->send(kind, id, json);
    } else {
        core.backend().push_to_page_impl(webview, kind, id, json);
    }
}

}  // namespace

void PageBridge::set_page_scripts(const std::vector<std::string_view>& context_scripts,
                                  const std::vector<Plugin>& plugins) {
    page_scripts_.clear();
    for (std::string_view script : context_scripts) page_scripts_.emplace_back(script);
    std::vector<const Plugin*> by_name;
    for (const Plugin& plugin : plugins) by_name.push_back(&plugin);
    std::stable_sort(by_name.begin(), by_name.end(),
                     [](const Plugin* a, const Plugin* b) { return a->name < b->name; });
    for (const Plugin* plugin : by_name) {
        page_scripts_.insert(page_scripts_.end(), plugin->page_scripts.begin(), plugin->page_scripts.end());
    }
}

std::vector<std::string> PageBridge::scripts_for(const WebviewRecord& webview,
                                                 const std::vector<std::string>& own) const {
    std::vector<std::string> scripts = {page_labels_script(webview.label, webview.window_label)};
    scripts.insert(scripts.end(), page_scripts_.begin(), page_scripts_.end());
    scripts.insert(scripts.end(), own.begin(), own.end());
    return scripts;
}

std::shared_ptr<PageLink> PageBridge::link_for(std::weak_ptr<AppCore> core,
                                               const std::shared_ptr<WebviewRecord>& webview) {
    const std::weak_ptr<WebviewRecord> view = webview;
    // Pushes of this page still waiting in the main-thread queue. A push made on the main thread goes out
    // at once when none waits (an answer does not wait a turn of the loop behind other work); otherwise it
    // queues behind them, so the page gets every push in the order it was made.
    auto queued = std::make_shared<std::atomic<std::size_t>>(0);
    return std::make_shared<PageLink>(
        webview->label, webview->window_label,
        [core, view, queued](std::uint64_t document, std::string kind, std::uint64_t id, std::string json,
                             std::shared_ptr<CallReply> reply) {
            auto self = core.lock();
            if (!self) return;
            // PageLink::deliver calls this under its lock and has checked the document: no other push of
            // this page runs meanwhile.
            if (self->is_main_thread() && queued->load() == 0) {
                if (const auto record = view.lock()) send_to_page(*self, *record, kind, id, json, reply.get());
                return;
            }
            queued->fetch_add(1);
            self->post(
                [core, view, queued, document, kind = std::move(kind), id, json = std::move(json),
                 reply = std::move(reply)] {
                    queued->fetch_sub(1);  // nothing else of this page runs on the main thread before the push
                    const auto owner = core.lock();
                    const auto record = view.lock();
                    // The page may have moved on while this waited for the main thread.
                    if (owner && record && record->alive.load() && record->page->is_current(document)) {
                        send_to_page(*owner, *record, kind, id, json, reply.get());
                    }
                },
                [queued] { queued->fetch_sub(1); });
        },
        [view] {
            const auto record = view.lock();
            return record && record->alive.load();
        });
}

void PageBridge::handle_page_message(AppCore& core, WebviewRecord& webview, std::string_view text,
                                     std::shared_ptr<CallReply> reply) {
    const std::shared_ptr<WebviewRecord> record = core.find_webview(webview.label);
    if (record.get() != &webview) return;  // closed meanwhile
    // A command answered on this thread answers before the tasks it woke (tab-event relays, the state
    // saver) are set going, and they are set going only once the answer has had the time to reach the page:
    // waking them costs the UI thread more than the rest of the command, and the threads they wake would
    // compete with the answer's delivery for the processors.
    const sirm::async::HeldWakeups wake_after_the_answer(answer_delivery_time);
    handle_page_message_of(core, record, text, std::move(reply));
}

void PageBridge::page_document_started(WebviewRecord& webview) {
    if (webview.page) webview.page->new_document();
}

}  // namespace shell::detail
