/*
 * Guards the way into a page with a document number: a value passes only while its number is the
 * loaded one, the link is not closed and the web view is alive.
 */
#include "page_link.hpp"

#include <charconv>

namespace shell::detail {

std::string page_push_text(std::string_view kind, std::uint64_t id, std::string_view json) {
    char digits[24];
    const auto [end, error] = std::to_chars(digits, digits + sizeof digits, id);
    (void)error;  // 20 digits at most
    std::string text;
    // The 2 is for the spaces: "resolve 7 null" takes 7 + 1 + 4 + 2 = 14 bytes.
    text.reserve(kind.size() + static_cast<std::size_t>(end - digits) + json.size() + 2);
    text.append(kind).append(1, ' ').append(digits, end).append(1, ' ').append(json);
    return text;
}

PageLink::PageLink(std::string webview_label, std::string window_label, Push push, std::function<bool()> alive)
    : webview_label_(std::move(webview_label)),
      window_label_(std::move(window_label)),
      push_(std::move(push)),
      alive_(std::move(alive)) {}

std::uint64_t PageLink::document() const {
    std::lock_guard lock(mutex_);
    return document_;
}

bool PageLink::is_current(std::uint64_t document) const {
    std::lock_guard lock(mutex_);
    // alive_ runs under the mutex, so it must not call back into this link.
    return !closed_ && document == document_ && (!alive_ || alive_());
}

std::uint64_t PageLink::new_document() {
    std::lock_guard lock(mutex_);
    // Moving from 1 to 2 cuts off every sender still holding 1, with no list of them to maintain.
    return ++document_;
}

void PageLink::close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
}

bool PageLink::deliver(std::uint64_t document, std::string kind, std::uint64_t id, std::string json,
                       std::shared_ptr<CallReply> reply) const {
    std::lock_guard lock(mutex_);
    if (closed_ || document != document_ || (alive_ && !alive_())) return false;
    // Under the lock, so a push never overtakes a new_document() that the caller has not seen.
    if (push_) push_(document, std::move(kind), id, std::move(json), std::move(reply));
    // True means the value was handed over, not that the page has received it.
    return true;
}

}  // namespace shell::detail
