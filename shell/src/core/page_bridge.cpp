#include "page_bridge.hpp"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <vector>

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

// A value for one document of a page, waiting for the main thread; `reply` where it answers a call whose
// reply the engine gave.
struct WaitingValue {
    std::uint64_t document = 0;
    PageValue value;
    std::shared_ptr<CallReply> reply;
};

// The values of one page that wait for the main thread, in the order they were made. The first one to wait
// sets a delivery going; the rest go with it.
struct WaitingValues {
    std::mutex mutex;
    std::vector<WaitingValue> values;
};

// On the main thread: an answer goes with its call's reply where the engine gave one, anything else as a
// push.
void send_to_page(AppCore& core, WebviewRecord& webview, const PageValue& value, CallReply* reply) {
    if (reply != nullptr) {
        reply->send(value.kind, value.id, value.json);
    } else {
        core.backend().push_to_page_impl(webview, {&value, 1});
    }
}

// On the main thread: the values that waited, each to the document it was made for. The values between
// replies go to the page in one delivery, so that a run of events costs the page (and this thread) one
// script call.
void send_waiting_to_page(AppCore& core, WebviewRecord& webview, std::vector<WaitingValue>& waiting) {
    std::vector<PageValue> run;
    const auto send_run = [&] {
        if (run.empty()) return;
        core.backend().push_to_page_impl(webview, run);
        run.clear();
    };
    for (WaitingValue& waiting_value : waiting) {
        // The page may have moved on while this waited for the main thread.
        if (!webview.page->is_current(waiting_value.document)) continue;
        if (waiting_value.reply) {
            send_run();
            send_to_page(core, webview, waiting_value.value, waiting_value.reply.get());
        } else {
            run.push_back(std::move(waiting_value.value));
        }
    }
    send_run();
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
    // A value made on the main thread goes out at once when none of this page waits (an answer does not
    // wait a turn of the loop behind other work); otherwise it waits behind them, so the page gets every
    // value in the order it was made.
    auto waiting = std::make_shared<WaitingValues>();
    return std::make_shared<PageLink>(
        webview->label, webview->window_label,
        [core, view, waiting](std::uint64_t document, std::string kind, std::uint64_t id, std::string json,
                              std::shared_ptr<CallReply> reply) {
            auto self = core.lock();
            if (!self) return;
            // PageLink::deliver calls this under its lock and has checked the document: no other value of
            // this page is made meanwhile.
            std::unique_lock lock(waiting->mutex);
            const bool first = waiting->values.empty();
            if (first && self->is_main_thread()) {
                lock.unlock();
                if (const auto record = view.lock()) {
                    send_to_page(*self, *record, {std::move(kind), id, std::move(json)}, reply.get());
                }
                return;
            }
            waiting->values.push_back({document, {std::move(kind), id, std::move(json)}, std::move(reply)});
            lock.unlock();
            if (!first) return;  // the delivery set going by the first takes this one too
            self->post(
                [core, view, waiting] {
                    std::vector<WaitingValue> values;
                    {
                        std::lock_guard taken(waiting->mutex);
                        values.swap(waiting->values);
                    }
                    const auto owner = core.lock();
                    const auto record = view.lock();
                    if (owner && record && record->alive.load()) send_waiting_to_page(*owner, *record, values);
                },
                [waiting] {
                    std::vector<WaitingValue> dropped;
                    std::lock_guard taken(waiting->mutex);
                    dropped.swap(waiting->values);
                });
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
