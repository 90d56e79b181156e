#pragma once
// The program's way into one web view's page: values go to the document that is loaded now, and to no
// later one. Each navigation or reload starts a new document; what belonged to the old one (its channels,
// its event listeners, its pending replies) can no longer reach the page, and a sender learns so at once.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace shell::detail {

// The page script's delivery function receives these kinds, with an id and a JSON text.
inline constexpr const char* push_resolve = "resolve";  // id: the call
inline constexpr const char* push_reject = "reject";    // id: the call; JSON: the error text
inline constexpr const char* push_channel = "channel";  // id: the channel

// One value on its way to a page, as a push carries it.
struct PageValue {
    std::string kind;
    std::uint64_t id = 0;
    std::string json;
};

// The one text a push travels as: kind, a space, the id in decimal, a space, then the JSON text unchanged.
// One argument costs the engine a third of three on both sides; the page reads the JSON text as it came.
std::string page_push_text(std::string_view kind, std::uint64_t id, std::string_view json);

// The engine's own way back to the one call a page is waiting on, where the backend has it: the answer
// travels with the call's reply instead of as a push of its own. Main thread only; a reply never sent (the
// call was dropped) fails the page's wait for it when the last holder lets go.
class CallReply {
public:
    virtual ~CallReply() = default;
    // The answer, as a push of it would carry it: the page reads it as it reads a push.
    virtual void send(const std::string& kind, std::uint64_t id, const std::string& json) = 0;
};

class PageLink {
public:
    // `push` hands a value to the backend for `document` of this web view, as the call's reply when one is
    // given. It must not block; the backend drops it when the web view has moved on to another document by
    // the time it runs.
    using Push = std::function<void(std::uint64_t document, std::string kind, std::uint64_t id, std::string json,
                                    std::shared_ptr<CallReply> reply)>;

    // `alive` tells whether the web view still exists (none: until close()).
    PageLink(std::string webview_label, std::string window_label, Push push, std::function<bool()> alive = {});

    [[nodiscard]] const std::string& webview_label() const { return webview_label_; }
    [[nodiscard]] const std::string& window_label() const { return window_label_; }

    // The document loaded now (the first is 1).
    [[nodiscard]] std::uint64_t document() const;
    [[nodiscard]] bool is_current(std::uint64_t document) const;
    // The page moved to a new document (a navigation or a reload); returns its number.
    std::uint64_t new_document();
    // The web view is gone: nothing reaches it any more.
    void close();

    // Pushes (or replies, with `reply`) when `document` is still the loaded one; false, sending nothing,
    // otherwise.
    bool deliver(std::uint64_t document, std::string kind, std::uint64_t id, std::string json,
                 std::shared_ptr<CallReply> reply = {}) const;

private:
    const std::string webview_label_;
    const std::string window_label_;
    const Push push_;
    const std::function<bool()> alive_;
    mutable std::mutex mutex_;
    std::uint64_t document_ = 1;
    bool closed_ = false;
};

}  // namespace shell::detail
