/*
 * Takes the splash window from hidden creation to its closing without fixing an order between the
 * steps. Creation, the end of the delay and the release each record their result first and then
 * call update_splash_screen, so whichever comes last acts on the complete state. The flags are
 * atomic, and the window slot is used only under its lock.
 */
#include "window_manager_plugin/splash_screen.hpp"

#include "support/async/runtime.hpp"
#include "support/async/timer.hpp"
#include "support/log/log.hpp"

namespace window_manager_plugin {
namespace {

constexpr const char* kSplashTarget = "window_manager_plugin::splash_screen";

sirm::async::Task<void> create_splash_screen(shell::AppHandle app, std::shared_ptr<SplashScreen> splash,
                                             std::string product_name) {
    auto window = app.create_window(splash_window_options(product_name));
    if (!window) {
        SIRM_LOG_DEBUG(kSplashTarget, "Failed to create splash screen window");
        co_return;
    }
    {
        // The inner block ends the lock before update_splash_screen is called: that function takes
        // the same mutex, which is not recursive, so calling it with the lock held could deadlock.
        std::lock_guard lock(splash->window_lock);
        splash->window = std::move(window).value();
    }
    SIRM_LOG_DEBUG(kSplashTarget, "Splash screen window created");
    // Covers a late creation. With a delay of 2 seconds and a window ready after 3, the delay task
    // found an empty slot, and this call shows the window; if the release came first, it destroys
    // the window instead.
    update_splash_screen(*splash);
}

sirm::async::Task<void> reveal_splash_after_delay(std::shared_ptr<SplashScreen> splash,
                                                  std::chrono::steady_clock::duration delay) {
    co_await sirm::async::sleep(delay);
    splash->delay_elapsed.exchange(true);
    update_splash_screen(*splash);
}

}  // namespace

shell::WindowOptions splash_window_options(const std::string& product_name) {
    const shell::Color background{0x1A, 0x1A, 0x1A, 0xFF};
    shell::WindowOptions options;
    options.label = "splashscreen";
    options.title = product_name;
    options.inner_size = {400, 400};
    options.center = true;
    options.visible = false;
    options.resizable = false;
    options.minimizable = false;
    options.always_on_top = true;
    options.shadow = true;
    options.background_color = background;
    shell::WebviewOptions content;
    content.label = "splashscreen";
    content.url = shell::WebviewUrl::app("/");
    content.background_color = background;
    content.load_when_shown = true;  // most starts never show it
    options.content = std::move(content);
    return options;
}

std::shared_ptr<SplashScreen> start_splash_screen(const shell::AppHandle& app,
                                                  std::chrono::steady_clock::duration reveal_delay) {
    auto splash = std::make_shared<SplashScreen>();
    sirm::async::spawn(create_splash_screen(app, splash, app.context().product_name),
                       "create splash screen");
    // Both tasks hold the state through their own shared pointer, so it outlives the caller's copy
    // if they are still running.
    sirm::async::spawn(reveal_splash_after_delay(splash, reveal_delay), "reveal splash screen");
    return splash;
}

void update_splash_screen(SplashScreen& splash) {
    const bool ready = splash.ready.load();
    const bool delay_elapsed = splash.delay_elapsed.load();
    if (ready) {
        std::optional<shell::Window> window;
        {
            std::lock_guard lock(splash.window_lock);
            // Taking the window out leaves the slot empty, so repeated or simultaneous calls
            // destroy it only once, and the destroy call runs after the lock is released.
            window = std::exchange(splash.window, std::nullopt);
        }
        if (window) {
            SIRM_LOG_DEBUG(kSplashTarget, "Close splash screen");
            (void)window->destroy();
        }
        return;
    }
    if (!delay_elapsed) return;
    // Only try the lock: whoever holds it (a store or a close) decides instead, and the creation task calls
    // back here after storing, so a skipped show is repeated there.
    std::unique_lock lock(splash.window_lock, std::try_to_lock);
    // The slot is empty while the window is still being created, after a failed creation and after
    // a close; none of these needs more than a return here.
    if (!lock.owns_lock() || !splash.window) return;
    SIRM_LOG_DEBUG(kSplashTarget, "Show splash screen");
    if (auto shown = splash.window->show(); !shown) {
        SIRM_LOG_DEBUG(kSplashTarget, "Failed to show: {}", shown.error().text());
    }
}

void release_splash_screen(SplashScreen& splash) {
    // The flag must be set before the update: a creation still under way then sees it after
    // storing its window and closes that window itself.
    splash.ready.exchange(true);
    SIRM_LOG_DEBUG(kSplashTarget, "Splash screen ready signal received");
    update_splash_screen(splash);
}

}  // namespace window_manager_plugin
