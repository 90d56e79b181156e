#pragma once
// Child web views of a native window. A handle is cheap to copy and usable from any thread: every
// operation runs on the main thread (inline there, posted and waited for elsewhere).
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/error.hpp"
#include "shell/geometry.hpp"
#include "support/result/result.hpp"

namespace shell {

namespace detail {
struct WebviewRecord;
}

class Window;

// What a web view loads: one of the app's own pages (served from the context's assets on the custom
// scheme) or an outside URL.
class WebviewUrl {
public:
    static WebviewUrl app(std::string path);  // "/" → "app://localhost/"
    static WebviewUrl external(std::string url);

    [[nodiscard]] bool is_app() const { return is_app_; }
    // The URL the engine loads.
    [[nodiscard]] const std::string& text() const { return text_; }

    friend bool operator==(const WebviewUrl&, const WebviewUrl&) = default;

private:
    WebviewUrl(bool is_app, std::string text) : is_app_(is_app), text_(std::move(text)) {}
    bool is_app_ = false;
    std::string text_;
};

// The scheme and origin of the app's own pages.
inline constexpr const char* app_scheme = "app";
inline constexpr const char* app_origin = "app://localhost";

struct WebviewOptions {
    std::string label{};  // unique among live web views
    WebviewUrl url = WebviewUrl::external("about:blank");
    // Run in the top frame only, at document start, before the page's own scripts; after the shell's
    // page API scripts. Sub-frames never see them.
    std::vector<std::string> initialization_scripts{};
    std::optional<Color> background_color{};
    // In a window made hidden, the page is loaded when the window is first shown rather than at once: a
    // window kept ready for a moment that may never come (a splash) starts no web process meanwhile.
    bool load_when_shown = false;
    // The label of a web view of the same window whose page goes first: this page is loaded once that one
    // has finished loading (or failed, or its view has closed), and after load_after_limit at the latest.
    // Two web processes starting together hold each other up by a tenth of a second or more; the page the
    // user waits for gets the start to itself. Not with load_when_shown in a hidden window.
    std::string load_after{};
    std::chrono::milliseconds load_after_limit{1500};
};

class Webview {
public:
    explicit Webview(std::shared_ptr<detail::WebviewRecord> record) : record_(std::move(record)) {}

    [[nodiscard]] const std::string& label() const;
    [[nodiscard]] const std::string& window_label() const;
    // The window that hosts this web view, while both are alive.
    [[nodiscard]] sirm::Result<Window, Error> window() const;
    // False once closed (or its window destroyed).
    [[nodiscard]] bool is_alive() const;

    [[nodiscard]] sirm::Result<std::string, Error> url() const;
    sirm::Result<void, Error> navigate(const std::string& url) const;
    sirm::Result<void, Error> set_position(LogicalPosition position) const;
    sirm::Result<void, Error> set_size(LogicalSize size) const;
    sirm::Result<void, Error> set_bounds(LogicalRect bounds) const;
    [[nodiscard]] sirm::Result<LogicalRect, Error> bounds() const;
    // Hiding keeps the page: showing again does not reload it.
    sirm::Result<void, Error> hide() const;
    sirm::Result<void, Error> show() const;
    [[nodiscard]] sirm::Result<bool, Error> is_visible() const;
    sirm::Result<void, Error> set_background_color(Color color) const;
    sirm::Result<void, Error> close() const;

    [[nodiscard]] const std::shared_ptr<detail::WebviewRecord>& record() const { return record_; }
    friend bool operator==(const Webview& a, const Webview& b) { return a.record_ == b.record_; }

private:
    std::shared_ptr<detail::WebviewRecord> record_;
};

}  // namespace shell
