/*
 * Holds the records in two maps for lookup by label, plus a list that keeps the windows' creation
 * order, which the maps lose. One mutex guards all three. Lookups and listings return shared
 * pointers copied under the lock, so a caller can use a record after the lock is gone, even if it
 * has been removed meanwhile.
 */
#include "record_registry.hpp"

#include <algorithm>

namespace shell::detail {

std::shared_ptr<WindowRecord> RecordRegistry::find_window(std::string_view label) const {
    std::lock_guard lock(mutex_);
    auto it = windows_.find(label);
    return it == windows_.end() ? nullptr : it->second;
}

std::shared_ptr<WebviewRecord> RecordRegistry::find_webview(std::string_view label) const {
    std::lock_guard lock(mutex_);
    auto it = webviews_.find(label);
    return it == webviews_.end() ? nullptr : it->second;
}

std::vector<std::shared_ptr<WindowRecord>> RecordRegistry::all_windows() const {
    std::lock_guard lock(mutex_);
    return window_order_;
}

// Web views of one window come out in label order, since the inner loop walks the map. One whose
// window is not listed is left out.
std::vector<std::shared_ptr<WebviewRecord>> RecordRegistry::all_webviews() const {
    std::vector<std::shared_ptr<WebviewRecord>> out;
    std::lock_guard lock(mutex_);
    for (const auto& window : window_order_) {
        for (const auto& [label, webview] : webviews_) {
            if (webview->window_label == window->label) out.push_back(webview);
        }
    }
    return out;
}

void RecordRegistry::add_window(std::shared_ptr<WindowRecord> window) {
    std::lock_guard lock(mutex_);
    windows_.emplace(window->label, window);
    window_order_.push_back(std::move(window));
}

void RecordRegistry::add_webview(std::shared_ptr<WebviewRecord> webview) {
    std::lock_guard lock(mutex_);
    webviews_.emplace(webview->label, std::move(webview));
}

bool RecordRegistry::remove_window(const WindowRecord& window) {
    std::lock_guard lock(mutex_);
    auto it = windows_.find(window.label);
    // Compares identity as well as label, so removing an old record leaves another one registered
    // under the same label in place.
    if (it != windows_.end() && it->second.get() == &window) windows_.erase(it);
    std::erase_if(window_order_, [&](const auto& w) { return w.get() == &window; });
    return windows_.empty();
}

void RecordRegistry::remove_webview(const WebviewRecord& webview) {
    std::lock_guard lock(mutex_);
    auto it = webviews_.find(webview.label);
    if (it != webviews_.end() && it->second.get() == &webview) webviews_.erase(it);
}

}  // namespace shell::detail
