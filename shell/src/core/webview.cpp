/*
 * Controls a web view through a handle on its shared record. Label, window label and liveness are
 * read straight from the record; work on the backend, or on the record's bounds and visibility,
 * goes through on_main_with. Setters check their arguments before that hop, so a rejected value
 * leaves the record untouched. Bounds and visibility are written to the record first and applied
 * by the backend after, and their getters answer from the record.
 */
#include "shell/webview.hpp"

#include "app_core.hpp"

namespace shell {

using detail::AppCore;
using detail::on_main_with;
using detail::WebviewRecord;

WebviewUrl WebviewUrl::app(std::string path) {
    // The slash is added only when missing: "index.html" and "/index.html" give the same URL, and
    // an empty path gives the origin followed by "/".
    if (path.empty() || path.front() != '/') path.insert(path.begin(), '/');
    return WebviewUrl(true, std::string(app_origin) + path);
}

WebviewUrl WebviewUrl::external(std::string url) { return WebviewUrl(false, std::move(url)); }

const std::string& Webview::label() const { return record_->label; }
const std::string& Webview::window_label() const { return record_->window_label; }
// A snapshot: the web view may close right after the value is read.
bool Webview::is_alive() const { return record_->alive.load(); }

sirm::Result<Window, Error> Webview::window() const {
    auto window = record_->window.lock();
    // Another holder can keep the record of a closed window in memory, so locking the weak pointer
    // is not enough and the alive flag is checked as well.
    if (!window || !window->alive.load()) return sirm::fail(Error::window_not_found());
    return Window(std::move(window));
}

sirm::Result<std::string, Error> Webview::url() const {
    return on_main_with<std::string>(record_, [](AppCore& core, WebviewRecord& webview) {
        return sirm::Result<std::string, Error>(core.backend().webview_url_impl(webview));
    });
}

sirm::Result<void, Error> Webview::navigate(const std::string& url) const {
    if (url.empty()) return sirm::fail(Error(ErrorKind::InvalidArgument, "an empty URL"));
    // The URL is captured by reference, so the callback has to run before this call returns.
    return on_main_with<void>(record_, [&](AppCore& core, WebviewRecord& webview) {
        core.backend().load_url_impl(webview, url);
        return sirm::Result<void, Error>();
    });
}

sirm::Result<void, Error> Webview::set_bounds(LogicalRect bounds) const {
    // Written as a negated >= so that NaN is refused too: NaN >= 0 is false, while a test for
    // width < 0 would let it through. Zero is accepted.
    if (!(bounds.size.width >= 0) || !(bounds.size.height >= 0)) {
        return sirm::fail(Error(ErrorKind::InvalidArgument, "sizes are not negative"));
    }
    return on_main_with<void>(record_, [&](AppCore& core, WebviewRecord& webview) {
        // The backend call takes only the record, so the new rectangle has to be stored before it.
        webview.bounds = bounds;
        core.backend().apply_webview_bounds_impl(webview);
        return sirm::Result<void, Error>();
    });
}

sirm::Result<void, Error> Webview::set_position(LogicalPosition position) const {
    // NaN is the one value that differs from itself. Negative coordinates pass.
    if (!(position.x == position.x) || !(position.y == position.y)) {
        return sirm::fail(Error(ErrorKind::InvalidArgument, "a position is a number"));
    }
    return on_main_with<void>(record_, [&](AppCore& core, WebviewRecord& webview) {
        // Replaces only the position; the size set earlier stays, and the backend applies the two
        // together.
        webview.bounds.position = position;
        core.backend().apply_webview_bounds_impl(webview);
        return sirm::Result<void, Error>();
    });
}

sirm::Result<void, Error> Webview::set_size(LogicalSize size) const {
    if (!(size.width >= 0) || !(size.height >= 0)) {
        return sirm::fail(Error(ErrorKind::InvalidArgument, "sizes are not negative"));
    }
    return on_main_with<void>(record_, [&](AppCore& core, WebviewRecord& webview) {
        // The counterpart of set_position: the stored position is kept.
        webview.bounds.size = size;
        core.backend().apply_webview_bounds_impl(webview);
        return sirm::Result<void, Error>();
    });
}

// Gives the rectangle stored in the record, without asking the backend where the widget really is.
sirm::Result<LogicalRect, Error> Webview::bounds() const {
    return on_main_with<LogicalRect>(
        record_, [](AppCore&, WebviewRecord& webview) { return sirm::Result<LogicalRect, Error>(webview.bounds); });
}

sirm::Result<void, Error> Webview::hide() const {
    return on_main_with<void>(record_, [](AppCore& core, WebviewRecord& webview) {
        // The flag is what is_visible reports, so it has to change together with the backend's
        // state.
        webview.visible = false;
        core.backend().set_webview_visible_impl(webview, false);
        return sirm::Result<void, Error>();
    });
}

sirm::Result<void, Error> Webview::show() const {
    return on_main_with<void>(record_, [](AppCore& core, WebviewRecord& webview) {
        webview.visible = true;
        core.backend().set_webview_visible_impl(webview, true);
        return sirm::Result<void, Error>();
    });
}

sirm::Result<bool, Error> Webview::is_visible() const {
    return on_main_with<bool>(record_,
                              [](AppCore&, WebviewRecord& webview) { return sirm::Result<bool, Error>(webview.visible); });
}

sirm::Result<void, Error> Webview::set_background_color(Color color) const {
    return on_main_with<void>(record_, [&](AppCore& core, WebviewRecord& webview) {
        // Passed on without a copy in the record, so unlike the bounds it cannot be read back from
        // here.
        core.backend().set_webview_background_impl(webview, color);
        return sirm::Result<void, Error>();
    });
}

sirm::Result<void, Error> Webview::close() const {
    return on_main_with<void>(record_, [](AppCore& core, WebviewRecord& webview) {
        // Goes through the core, not straight to the backend hook as the other commands do.
        core.close_webview(webview);
        return sirm::Result<void, Error>();
    });
}

}  // namespace shell
