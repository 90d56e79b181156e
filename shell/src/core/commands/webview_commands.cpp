// "plugin:webview|...": web views of windows, addressed by `label` (the caller's own without one), and the
// web views and web-view windows that pages make. Those get the same start-up scripts and access check as
// every web view; they are not tabs.
#include <cmath>

#include "../app_core.hpp"
#include "command_modules.hpp"
#include "geometry_json.hpp"
#include "support/url/url.hpp"

namespace shell::detail {
namespace {

// A row that reads `label` and runs `body` with the addressed web view on the main thread.
using WebviewBody = Reply (*)(Call&, WebviewRecord&);
// Because `body` is a plain function pointer, only free functions and lambdas without captures
// fit. It is captured by value, so the row stays usable after this function returns.
CommandRow on_webview(std::string_view name, WebviewBody body) {
    return CommandRow{name, Runs::OnMainThread, [body](Call& call) -> Reply {
                          SIRM_TRY(LabelArgs args, label_args(call.invoke));
                          // The lookup hands over a pointer held in this local, which keeps the
                          // record in memory until `body` returns; `body` itself only sees a
                          // reference.
                          SIRM_TRY(auto webview, call.webview(args.label));
                          return body(call, *webview);
                      }};
}

// Turns to 1.0 when the window is gone, no longer alive, or reports a scale that is not positive,
// so the callers can multiply by the result without checking it.
double scale_of(Call& call, WebviewRecord& webview) {
    const auto window = webview.window.lock();
    if (!window || !window->alive.load()) return 1.0;
    const double scale = call.core.backend().scale_factor_impl(*window);
    return scale > 0 ? scale : 1.0;
}

// Rounds to the nearest pixel, halves away from zero: 10 at scale 1.25 is 12.5 and gives 13, and
// -10 gives -13. Positions may be negative, so the result is signed.
std::int32_t physical_coordinate(double logical, double scale) {
    return static_cast<std::int32_t>(std::lround(logical * scale));
}
// Lengths at or below zero become 0 before the cast, since a negative value turned unsigned would
// come out as a huge size. 800 at scale 1.5 gives 1200.
std::uint32_t physical_length(double logical, double scale) {
    return logical <= 0 ? 0u : static_cast<std::uint32_t>(std::lround(logical * scale));
}

// What a page may load in a view it makes: an http(s) URL, or a path (or URL) read against its own page.
sirm::Result<std::string, Error> page_url(Call& call, std::string_view command, const std::string& given) {
    const auto bad = [&](std::string_view reason) {
        return sirm::fail(Error(ErrorKind::InvalidArgument, invalid_argument_text(command, "url", reason)));
    };
    // The base is the address the backend reports for the calling web view at this moment, not one
    // sent along with the call.
    const std::string caller = call.core.backend().webview_url_impl(*call.caller_webview());
    auto base = sirm::url::Url::parse(caller);
    auto parsed = base ? sirm::url::Url::parse(given, *base) : sirm::url::Url::parse(given);
    if (!parsed) return bad("not a URL or a path of the calling page's site");
    const std::string_view scheme = parsed->scheme();
    // A page that was itself loaded under another scheme may open more pages of that same scheme;
    // this is also what lets its relative paths through the check below.
    const bool own_scheme = base && scheme == base->scheme();
    if (scheme != "http" && scheme != "https" && !own_scheme) return bad("only http and https pages may be loaded");
    // Hands back the resolved, absolute form rather than the given text. `webview_url` compares
    // prefixes and depends on that.
    return parsed->href();
}

// The slash belongs to the comparison: without it, a longer host name or a port that merely
// continues the text of `app_origin` would count as the app's own. Cutting off only the origin
// keeps the slash, so the origin followed by "/a/b" becomes the app path "/a/b".
WebviewUrl webview_url(const std::string& href) {
    if (href.starts_with(std::string(app_origin) + "/")) return WebviewUrl::app(href.substr(std::string(app_origin).size()));
    return WebviewUrl::external(href);
}

// The options object's members, read with the argument texts (naming the member and the command).
struct Options {
    // A view and not a copy: `options_of` fills it from the invoke, so an `Options` must not
    // outlive the call it was read from.
    std::string_view command;
    nlohmann::json object;

    template <class T>
    sirm::Result<T, Error> get(std::string_view key) const {
        // `argument` reports failure as bare text; wrapping it here gives every failed read the
        // InvalidArgument kind, so the commands can pass it on with SIRM_TRY.
        auto read = argument<T>(command, object, key);
        if (!read) return sirm::fail(Error(ErrorKind::InvalidArgument, std::move(read).error()));
        return std::move(read).value();
    }
    template <class T>
    sirm::Result<std::optional<T>, Error> get_optional(std::string_view key) const {
        auto read = optional_argument<T>(command, object, key);
        if (!read) return sirm::fail(Error(ErrorKind::InvalidArgument, std::move(read).error()));
        return std::move(read).value();
    }
};
sirm::Result<Options, Error> options_of(const Invoke& invoke) {
    // Anything but an object is refused here, so the getters can look up members by key without
    // testing the type again.
    SIRM_TRY(auto object, arg<nlohmann::json>(invoke, "options"));
    if (!object.is_object()) {
        return sirm::fail(Error(ErrorKind::InvalidArgument,
                                invalid_argument_text(invoke.command(), "options", "expected an object")));
    }
    return Options{invoke.command(), std::move(object)};
}

// For sizes in logical units. A missing member gives `fallback` as it stands, and zero is
// accepted.
sirm::Result<double, Error> length(const Options& options, std::string_view key, double fallback) {
    SIRM_TRY(auto value, options.get_optional<double>(key));
    if (!value) return fallback;
    // The finite test has to be there as well, because NaN < 0 is false and NaN would otherwise
    // pass as a length.
    if (!std::isfinite(*value) || *value < 0) {
        return sirm::fail(Error(ErrorKind::InvalidArgument, invalid_argument_text(options.command, key, "must not be negative")));
    }
    return *value;
}

struct CreateWebviewArgs {
    std::string window_label;
    Options options;
};
sirm::Result<CreateWebviewArgs, Error> create_webview_args(const Invoke& invoke) {
    // The target window is named beside `options`, not inside it, and is required: there is no
    // fallback to the caller's own window.
    SIRM_TRY(auto window_label, arg<std::string>(invoke, "windowLabel"));
    SIRM_TRY(auto options, options_of(invoke));
    return CreateWebviewArgs{std::move(window_label), std::move(options)};
}

// Everything is read and checked before `add_webview`, so a bad option returns its error with
// nothing created yet. Position and size default to 0 and are in logical units.
Reply create_webview(Call& call, CreateWebviewArgs& args) {
    const Options& options = args.options;
    SIRM_TRY(auto window, call.window(args.window_label));
    SIRM_TRY(auto label, options.get<std::string>("label"));
    SIRM_TRY(auto url, options.get<std::string>("url"));
    SIRM_TRY(auto x, options.get_optional<double>("x"));
    SIRM_TRY(auto y, options.get_optional<double>("y"));
    SIRM_TRY(double width, length(options, "width", 0));
    SIRM_TRY(double height, length(options, "height", 0));
    SIRM_TRY(auto href, page_url(call, options.command, url));
    const LogicalRect bounds{{x.value_or(0), y.value_or(0)}, {width, height}};
    // Negative positions are allowed, since a view may start left of or above the content area;
    // only values that are not finite are turned down.
    if (!std::isfinite(bounds.position.x) || !std::isfinite(bounds.position.y)) {
        return sirm::fail(Error(ErrorKind::InvalidArgument, invalid_argument_text(options.command, "x", "not a number")));
    }
    WebviewOptions made{.label = std::move(label), .url = webview_url(href)};
    SIRM_TRY_VOID(call.core.add_webview(window, std::move(made), bounds, false));
    return nullptr;
}

sirm::Result<Options, Error> window_options_args(const Invoke& invoke) { return options_of(invoke); }

// Makes a window together with the web view that fills in its content. As in `create_webview`, all
// options are read before anything is created.
Reply create_webview_window(Call& call, Options& options) {
    SIRM_TRY(auto label, options.get<std::string>("label"));
    SIRM_TRY(auto url, options.get_optional<std::string>("url"));
    SIRM_TRY(auto title, options.get_optional<std::string>("title"));
    SIRM_TRY(double width, length(options, "width", 800));
    SIRM_TRY(double height, length(options, "height", 600));
    SIRM_TRY(auto x, options.get_optional<double>("x"));
    SIRM_TRY(auto y, options.get_optional<double>("y"));
    SIRM_TRY(auto center, options.get_optional<bool>("center"));
    SIRM_TRY(auto resizable, options.get_optional<bool>("resizable"));
    SIRM_TRY(auto decorations, options.get_optional<bool>("decorations"));
    // A missing url and "about:blank" both become "/", the root of the calling page's site. `*url`
    // is only reached when a url was given, because a missing one has already matched through
    // `value_or`.
    SIRM_TRY(auto href, page_url(call, options.command, url.value_or("about:blank") == "about:blank" ? "/" : *url));
    WindowOptions made;
    // One label serves both the window and its web view, and also stands in for a missing title.
    made.label = label;
    made.title = title.value_or(label);
    made.inner_size = {width, height};
    // A position needs both coordinates. With only `x` given, or with a value that is not finite,
    // the position stays unset and the call goes on; `create_webview` instead uses 0 for a missing
    // coordinate and refuses one that is not finite.
    if (x && y && std::isfinite(*x) && std::isfinite(*y)) made.position = LogicalPosition{*x, *y};
    made.center = center.value_or(false);
    made.resizable = resizable.value_or(true);
    made.decorations = decorations.value_or(true);
    made.content = WebviewOptions{.label = label, .url = webview_url(href)};
    SIRM_TRY_VOID(call.core.create_window(std::move(made)));
    return nullptr;
}

// Keeps the whole argument object because the size cannot be read yet: that takes the scale of the
// addressed web view, which is looked up only when the command runs.
struct SizeArgs {
    std::optional<std::string> label;
    nlohmann::json args;
};
sirm::Result<SizeArgs, Error> size_args(const Invoke& invoke) {
    SIRM_TRY(auto label, optional_arg<std::string>(invoke, "label"));
    return SizeArgs{std::move(label), invoke.args()};
}

// Rows that touch a native window or view run on the main thread. `get_all_webviews` only reads
// records and their atomic `alive` flag, so it may run anywhere.
CommandModule make_webview_module() {
    return CommandModule{
        "webview",
        {
            command<CreateWebviewArgs>("create_webview", Runs::OnMainThread, create_webview_args, create_webview),
            command<Options>("create_webview_window", Runs::OnMainThread, window_options_args, create_webview_window),
            command<NoArgs>("get_all_webviews", Runs::Anywhere, no_args, [](Call& call, NoArgs&) -> Reply {
                // Starting from an explicit array makes the answer [] when there are no web views;
                // a default JSON value would be null.
                nlohmann::json all = nlohmann::json::array();
                for (const auto& webview : call.core.all_webviews()) {
                    // Records that are no longer alive are skipped, as the list may still hold
                    // them. The nested braces make an object, because each inner pair starts with
                    // a string.
                    if (webview->alive.load()) all.push_back({{"label", webview->label}, {"windowLabel", webview->window_label}});
                }
                return all;
            }),
            // Inside the window's content area, in physical pixels.
            on_webview("webview_position", [](Call& call, WebviewRecord& webview) -> Reply {
                // `bounds` is kept in logical units, so it is scaled on each query: a view at x
                // 100 in a window at scale 1.5 answers 150.
                const double scale = scale_of(call, webview);
                return position_json({physical_coordinate(webview.bounds.position.x, scale),
                                      physical_coordinate(webview.bounds.position.y, scale)});
            }),
            on_webview("webview_size", [](Call& call, WebviewRecord& webview) -> Reply {
                const double scale = scale_of(call, webview);
                return size_json({physical_length(webview.bounds.size.width, scale),
                                  physical_length(webview.bounds.size.height, scale)});
            }),
            command<SizeArgs>("set_webview_size", Runs::OnMainThread, size_args, [](Call& call, SizeArgs& args) -> Reply {
                SIRM_TRY(auto webview, call.webview(args.label));
                // The size is read with this web view's own scale, so the lookup above has to come
                // first.
                SIRM_TRY(auto size, tagged_size_argument(call.invoke.command(), args.args, "value", scale_of(call, *webview)));
                return done(Webview(std::move(webview)).set_size(size));
            }),
            on_webview("webview_show", [](Call&, WebviewRecord& webview) -> Reply {
                // The `Webview` handle needs shared ownership, while the body has only a
                // reference. `shared_from_this` works because `on_webview` holds the record
                // through a shared pointer.
                return done(Webview(webview.shared_from_this()).show());
            }),
            on_webview("webview_hide", [](Call&, WebviewRecord& webview) -> Reply {
                return done(Webview(webview.shared_from_this()).hide());
            }),
            on_webview("webview_close", [](Call&, WebviewRecord& webview) -> Reply {
                // The pointer held by `on_webview` keeps the record valid until this returns, even
                // if closing drops the other owners.
                return done(Webview(webview.shared_from_this()).close());
            }),
            on_webview("internal_toggle_devtools", [](Call& call, WebviewRecord& webview) -> Reply {
                call.core.backend().toggle_devtools_impl(webview);
                return nullptr;
            }),
        },
    };
}

}  // namespace

const CommandModule& webview_commands() {
    // Built on the first call and kept until the program ends, so the reference stays valid; C++
    // makes this initialization safe when several threads arrive at once.
    static const CommandModule module = make_webview_module();
    return module;
}

}  // namespace shell::detail
