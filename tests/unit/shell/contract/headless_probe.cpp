/*
 * Answers the contract cases from the headless driver, which simulates user actions and keeps the
 * state of windows and web views as plain records. Calls find their window or web view by label,
 * and the sizes and positions of user actions are turned from logical into physical pixels on the
 * way in. Since every method but scale goes through the driver that attach creates, attach has to
 * be called first.
 */
#include <cmath>
#include <cstdlib>

#include "probe.hpp"
#include "shell/headless.hpp"

namespace contract {

namespace {

double scale_from_env() {
    const char* text = std::getenv("GDK_SCALE");
    // Unlike the GTK probe, this one keeps fractions: "1.5" gives 1.5. Text that is no number
    // gives 0 and so falls back to 1.
    const double value = text != nullptr ? std::atof(text) : 1.0;
    return value > 0 ? value : 1.0;
}

class HeadlessProbe : public Probe {
public:
    void attach(const shell::AppHandle& app) override {
        driver_.emplace(app);
        // Gives the driver the same factor that scale() reports, so the conversions below agree
        // with it.
        driver_->set_default_scale_factor(scale_from_env());
    }
    bool pump_until(const std::function<bool()>& done,
                    std::chrono::milliseconds timeout = std::chrono::milliseconds(15000)) override {
        return driver_->pump_until(done, timeout);
    }
    double scale() const override { return scale_from_env(); }

    void use_single_monitor() override {
        // Lengths are physical pixels: at scale 1.5 the monitor is 2880 by 1620 with a work area
        // 1560 high, which leaves 40 logical pixels of the height outside the work area.
        const auto length = [this](double logical) { return static_cast<std::uint32_t>(std::lround(logical * scale())); };
        driver_->set_monitors({shell::Monitor{.name = "Headless-1",
                                              .size = {length(1920), length(1080)},
                                              .work_area_size = {length(1920), length(1040)},
                                              .scale_factor = scale(),
                                              .primary = true}});
    }
    void press_close_button(const shell::Window& window) override { driver_->request_close(window.label()); }
    void user_resize(const shell::Window& window, shell::LogicalSize size) override {
        // Rounded to the nearest pixel, so that a product just below a whole number does not lose
        // one: 800 at scale 1.25 gives 1000.
        driver_->resize(window.label(), {static_cast<std::uint32_t>(std::lround(size.width * scale())),
                                         static_cast<std::uint32_t>(std::lround(size.height * scale()))});
    }
    void user_move(const shell::Window& window, shell::LogicalPosition position) override {
        // Positions are signed, as a window may lie left of or above the origin: -7 at scale 1.5
        // is -10.5, which lround takes away from zero to -11.
        driver_->move(window.label(), {static_cast<std::int32_t>(std::lround(position.x * scale())),
                                       static_cast<std::int32_t>(std::lround(position.y * scale()))});
    }

    shell::LogicalRect drawn_bounds(const shell::Webview& webview) override {
        // The lookup result is dereferenced at once, so the web view must still exist under its
        // label.
        return driver_->webview(webview.label())->bounds;
    }
    std::vector<std::string> stacking(const shell::Window& window) override {
        return driver_->window(window.label())->children;
    }
    bool drawn_visible(const shell::Webview& webview) override { return driver_->webview(webview.label())->visible; }
    int documents_loaded(const shell::Webview& webview) override { return driver_->webview(webview.label())->loads; }
    std::optional<std::string> run_script(const shell::Webview&, const std::string&) override { return std::nullopt; }
    void activate_menu_item(const std::string& id) override { driver_->activate_menu_item(id); }
    // No key is pressed here: the answer is whether a menu is installed, whichever window is asked
    // about.
    bool menu_pops_up_on_f10(const shell::Window&) override { return driver_->menu().has_value(); }

private:
    std::optional<shell::headless::Driver> driver_;
};

}  // namespace

std::unique_ptr<Probe> make_probe() { return std::make_unique<HeadlessProbe>(); }

}  // namespace contract
