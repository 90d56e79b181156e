#pragma once
// The shell's own records of live windows and web views. Handles point at them; a backend hangs its
// native objects on them. Fields marked "main thread" are read and written only there.
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "resource_table.hpp"
#include "shell/geometry.hpp"
#include "shell/window.hpp"

namespace shell::detail {

class AppCore;
class PageLink;

// What a backend keeps per window or web view.
struct NativeWindow {
    virtual ~NativeWindow() = default;
};
struct NativeWebview {
    virtual ~NativeWebview() = default;
};

struct WebviewRecord;

struct WindowRecord : std::enable_shared_from_this<WindowRecord> {
    WindowRecord(std::string label_, std::weak_ptr<AppCore> core_)
        : label(std::move(label_)), core(std::move(core_)) {}

    const std::string label;
    const std::weak_ptr<AppCore> core;
    std::atomic<bool> alive{true};

    std::mutex handlers_mutex;
    std::vector<WindowEventHandler> handlers;

    // Main thread: child web views bottom to top; the content web view (if any) first.
    std::vector<std::shared_ptr<WebviewRecord>> children;
    double scale_factor_hint = 1.0;  // main thread: the last scale factor seen, for the content's bounds
    std::unique_ptr<NativeWindow> native;
};

struct WebviewRecord : std::enable_shared_from_this<WebviewRecord> {
    WebviewRecord(std::string label_, std::string window_label_, std::weak_ptr<AppCore> core_,
                  std::weak_ptr<WindowRecord> window_)
        : label(std::move(label_)),
          window_label(std::move(window_label_)),
          core(std::move(core_)),
          window(std::move(window_)) {}

    const std::string label;
    const std::string window_label;
    const std::weak_ptr<AppCore> core;
    const std::weak_ptr<WindowRecord> window;
    std::atomic<bool> alive{true};

    // Main thread.
    bool fills_window = false;  // a web view window's content: follows the window's size
    LogicalRect bounds;
    bool visible = true;
    std::unique_ptr<NativeWebview> native;
    // The way to the page's current document; set at creation, dead with the record.
    std::shared_ptr<PageLink> page;
    // What the page made and names by rid; emptied when the web view is closed.
    ResourceTable resources;
};

}  // namespace shell::detail
