#pragma once
// The live windows and web views by label, any thread. Windows list in creation order, web views by their
// window's order.
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "records.hpp"

namespace shell::detail {

class RecordRegistry {
public:
    [[nodiscard]] std::shared_ptr<WindowRecord> find_window(std::string_view label) const;
    [[nodiscard]] std::shared_ptr<WebviewRecord> find_webview(std::string_view label) const;
    [[nodiscard]] std::vector<std::shared_ptr<WindowRecord>> all_windows() const;
    [[nodiscard]] std::vector<std::shared_ptr<WebviewRecord>> all_webviews() const;

    void add_window(std::shared_ptr<WindowRecord> window);
    void add_webview(std::shared_ptr<WebviewRecord> webview);
    // Each removes the record registered under its label when it is this one; remove_window answers
    // whether no window is left.
    bool remove_window(const WindowRecord& window);
    void remove_webview(const WebviewRecord& webview);

private:
    mutable std::mutex mutex_;
    std::map<std::string, std::shared_ptr<WindowRecord>, std::less<>> windows_;
    std::map<std::string, std::shared_ptr<WebviewRecord>, std::less<>> webviews_;
    std::vector<std::shared_ptr<WindowRecord>> window_order_;  // creation order, for listings
};

}  // namespace shell::detail
