#include "window_manager_plugin/window_manager/window.hpp"

#include <utility>
#include <variant>

#include "support/log/log.hpp"
#include "support/url/local_port.hpp"
#include "window_manager_plugin/window_manager/layout.hpp"
#include "window_manager_plugin/window_manager/state_manager.hpp"

namespace window_manager_plugin::window_manager {
namespace {

constexpr const char* kTarget = "window_manager_plugin::window_manager::window";

shell::LogicalSize logical(std::uint32_t width, std::uint32_t height) {
    return shell::LogicalSize{static_cast<double>(width), static_cast<double>(height)};
}

// The window-event handler. It holds no reference to the ManagedWindow, only copies of what it needs, so
// it never keeps the window alive; the scale factor is the one read when it was attached.
struct WindowEventHandler {
    std::string label;
    shell::Webview bezel;
    std::shared_ptr<StateCell> state;
    std::shared_ptr<TabsCell> tabs;
    std::shared_ptr<const CloseCallback> on_close;
    StateEventSender notices;
    double scale = 1.0;

    void operator()(const shell::WindowEvent& event) const {
        if (const auto* resized = std::get_if<shell::window_events::Resized>(&event)) {
            on_resized(resized->size);
        } else if (const auto* moved = std::get_if<shell::window_events::Moved>(&event)) {
            on_moved(moved->position);
        } else if (const auto* close = std::get_if<shell::window_events::CloseRequested>(&event)) {
            SIRM_LOG_DEBUG(kTarget, "Window {} close requested", label);
            // Removes the window from the registry; when that was its last holder it is torn down here.
            (*on_close)();
            // The teardown destroys the window; the platform must not close it on its own.
            close->prevent_close();
        }
    }

    void on_resized(shell::PhysicalSize size) const {
        SIRM_LOG_DEBUG(kTarget, "Window {} resized to {}x{}", label, size.width, size.height);
        (void)notices.try_send(state_events::WindowResized{label});  // the UI thread never waits for room
        const std::uint32_t width = logical_size_rounded(size.width, scale);
        const std::uint32_t height = logical_size_rounded(size.height, scale);
        {
            std::lock_guard lock(state->mutex);
            state->value.width = width;
            state->value.height = height;
        }
        (void)bezel.set_size(logical(width, kBezelHeight));
        std::vector<shell::Webview> views;
        {
            std::lock_guard lock(tabs->mutex);
            for (const auto& [id, tab] : tabs->map) views.push_back(tab->view().webview);
        }
        for (const auto& view : views) (void)view.set_size(logical(width, tab_height(height)));
    }

    void on_moved(shell::PhysicalPosition position) const {
        {
            std::lock_guard lock(state->mutex);
            state->value.x = logical_position(position.x, scale);
            state->value.y = logical_position(position.y, scale);
        }
        (void)notices.try_send(state_events::WindowMoved{label});
    }
};

std::vector<TabInfo> tab_list(WindowConfig& config) {
    std::vector<TabInfo> list;
    list.reserve(1 + config.further_tabs.size());
    list.push_back(std::move(config.first_tab));
    for (auto& tab : config.further_tabs) list.push_back(std::move(tab));
    return list;
}

}  // namespace

struct ManagedWindow::Parts {
    shell::Window window;
    shell::Webview bezel_view;
    std::string label;
    Url menu_url;
    std::shared_ptr<StateCell> state;
    std::shared_ptr<TabsCell> tabs;
    TabEventSender tab_events;
    std::shared_ptr<const CloseCallback> on_close;
    std::uint16_t port;
};

ManagedWindow::ManagedWindow(Parts parts)
    : window_(std::move(parts.window)),
      bezel_view_(std::move(parts.bezel_view)),
      label_(std::move(parts.label)),
      menu_url_(std::move(parts.menu_url)),
      state_(std::move(parts.state)),
      tabs_(std::move(parts.tabs)),
      tab_events_(std::move(parts.tab_events)),
      on_close_(std::move(parts.on_close)),
      port_(parts.port) {}

sirm::Result<shell::Webview, WindowManagerError> create_bezel_view(std::uint16_t port, const shell::Window& window,
                                                                  const Url& bezel_url) {
    const Url url = sirm::url::with_local_port(bezel_url, port);
    SIRM_LOG_DEBUG(kTarget, "Parsed bezel URL: {} {}", url.href(), port);

    shell::WebviewOptions options;
    options.label = new_id();
    options.url = shell::WebviewUrl::external(url.href());

    const double scale = window.scale_factor().value_or(1.0);
    const std::uint32_t physical_width = window.inner_size().value_or(shell::PhysicalSize{}).width;
    auto view = window.add_child(std::move(options), shell::LogicalPosition{0, 0},
                                 logical(logical_size_truncated(physical_width, scale), kBezelHeight));
    if (!view) return sirm::fail(WindowManagerError(std::move(view).error()));
    return std::move(*view);
}

sirm::async::Task<sirm::Result<std::shared_ptr<ManagedWindow>, WindowManagerError>> ManagedWindow::create(
    shell::AppHandle app, WindowConfig config, Settings settings, CloseCallback on_close, StateEventSender notices,
    sirm::async::Runtime& runtime) {
    SIRM_LOG_DEBUG(kTarget, "Creating window: {}", config.id);
    auto outcome = co_await runtime.spawn_blocking_checked([&] {
        return build(app, std::move(config), std::move(settings), std::move(on_close), notices, runtime);
    });
    if (!outcome)
        co_return sirm::fail(WindowManagerError(shell::Error(shell::ErrorKind::Backend, outcome.error().message)));
    co_return std::move(*outcome);
}

sirm::Result<std::shared_ptr<ManagedWindow>, WindowManagerError> ManagedWindow::build(
    const shell::AppHandle& app, WindowConfig config, Settings settings, CloseCallback on_close,
    const StateEventSender& notices, sirm::async::Runtime& runtime) {
    shell::WindowOptions options;
    options.label = config.id;
    options.title = config.id;
    options.inner_size = logical(config.width, config.height);
    options.position = shell::LogicalPosition{static_cast<double>(config.x), static_cast<double>(config.y)};
    options.maximized = config.maximized;
    options.visible = config.visible;
    options.fullscreen = config.fullscreen;
    options.decorations = false;
    auto native = app.create_window(std::move(options));
    if (!native) return sirm::fail(WindowManagerError(std::move(native).error()));

    auto state = std::make_shared<StateCell>();
    state->value = WindowState{.active_tab_id = config.active_tab_id,
                               .width = config.width,
                               .height = config.height,
                               .x = config.x,
                               .y = config.y,
                               .maximized = config.maximized,
                               .visible = config.visible,
                               .fullscreen = config.fullscreen};

    // Receivers come later, by subscription; the one made with the broadcast goes at once.
    TabEventSender events = TabEventBroadcast::create(kTabEventCapacity).first;

    auto tabs = std::make_shared<TabsCell>();
    for (TabInfo& info : tab_list(config)) {
        const std::string id = info.id;
        auto tab = Tab::create(*native, settings.menu_url, std::move(info), events, settings.port);
        if (!tab) {
            SIRM_LOG_WARN(kTarget, "Failed to create tab {}: {}", id, tab.error().text());
            continue;
        }
        std::optional<std::unique_ptr<Tab>> replaced;
        {
            std::lock_guard lock(tabs->mutex);
            replaced = tabs->map.insert(id, std::move(*tab));
        }
    }

    auto bezel = create_bezel_view(settings.port, *native, settings.bezel_url);
    if (!bezel) {
        std::vector<std::unique_ptr<Tab>> made;
        {
            std::lock_guard lock(tabs->mutex);
            made = tabs->map.take_all();
        }
        made.clear();  // their web views close
        (void)native->destroy();
        return sirm::fail(std::move(bezel).error());
    }

    auto close = std::make_shared<const CloseCallback>(std::move(on_close));
    shell::Window window = *native;
    shell::Webview bezel_view = *bezel;
    std::shared_ptr<ManagedWindow> managed(new ManagedWindow(Parts{*native, *bezel, config.id, settings.menu_url,
                                                                   state, tabs, events, close, settings.port}));

    std::string label = managed->label();
    TabEventReceiver report_events = managed->subscribe_tab_events();
    runtime.spawn(report_tab_events(std::move(label), std::move(report_events), notices), "tab events report");

    // The handler keeps the scale factor of this moment; later monitor changes do not alter it.
    const double scale = usable_scale(window.scale_factor().value_or(1.0));
    window.on_window_event(WindowEventHandler{managed->label(), std::move(bezel_view), std::move(state),
                                              std::move(tabs), std::move(close), notices, scale});
    return managed;
}

ManagedWindow::~ManagedWindow() {
    SIRM_LOG_DEBUG(kTarget, "Dropping ManagedWindow: {}", label_);
    std::vector<std::unique_ptr<Tab>> closing;
    {
        std::lock_guard lock(tabs_->mutex);
        closing = tabs_->map.take_all();
    }
    closing.clear();  // outside the lock: each closes its web view on the UI thread
    if (auto destroyed = window_.destroy(); !destroyed)
        SIRM_LOG_WARN(kTarget, "Failed to close window {}: {}", label_, destroyed.error().text());
}

}  // namespace window_manager_plugin::window_manager
