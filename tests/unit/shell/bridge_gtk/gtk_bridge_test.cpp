// The page bridge on GTK: a real page calls through the relay, receives answers, refusals and channel
// messages, and a cross-origin frame inside it cannot reach the handler.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <glib.h>
#include <nlohmann/json.hpp>

#include "shell/app.hpp"
#include "shell/channel.hpp"
#include "shell/context.hpp"
#include "shell/js/page_scripts.hpp"

namespace {

// The frame runs on an opaque (data:) origin: another origin than its parent's app:// page.
constexpr const char* frame_script = R"JS(
const found = {
  api: typeof window.__SHELL__,
  handler: Boolean(window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.__shell__),
};
const call = JSON.stringify({ id: 1, cmd: 'plugin:test|from_frame', args: {} });
document.dispatchEvent(new CustomEvent('__shell_invoke__', { detail: call }));
try {
  parent.document.dispatchEvent(new CustomEvent('__shell_invoke__', { detail: call }));
  found.parent = 'reached';
} catch (error) {
  found.parent = 'blocked';
}
parent.postMessage(JSON.stringify(found), '*');
)JS";

// The frame's page is base64-encoded because its closing script tag would otherwise end the outer
// script, and its quotes would end the string literal it is spliced into. The base64 alphabet
// contains neither quotes nor angle brackets.
std::string page_html() {
    const std::string frame_page = std::string("<script>") + frame_script + "</script>";
    gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(frame_page.data()), frame_page.size());
    const std::string frame_src = std::string("data:text/html;base64,") + encoded;
    // The encoded text was copied into frame_src above, so GLib's buffer can be released here.
    g_free(encoded);
    return R"HTML(<!DOCTYPE html><html><body><script>
(async () => {
  const shell = window.__SHELL__;
  const report = { topHandler: Boolean(window.webkit && window.webkit.messageHandlers &&
                                       window.webkit.messageHandlers.__shell__),
                   laterScriptRan: window.__laterScriptRan === true,
                   ownDeclared: typeof ownDeclared };
  try { report.version = await shell.core.invoke('plugin:app|version'); } catch (e) { report.versionError = e; }
  try { await shell.core.invoke('plugin:os|hostname'); } catch (e) { report.refused = e; }
  const channel = new shell.core.Channel();
  const got = [];
  channel.onmessage = (value) => got.push(value);
  await shell.core.invoke('plugin:test|subscribe', { onEvent: channel });
  await new Promise((resolve) => {
    const timer = setInterval(() => { if (got.length >= 3) { clearInterval(timer); resolve(); } }, 10);
  });
  report.channel = got;
  // What a worker thread sends before the main thread answers arrives first, as it was written.
  const order = [];
  const kept = new shell.core.Channel();
  kept.onmessage = (value) => order.push(JSON.stringify(value));
  await shell.core.invoke('plugin:test|keep', { onEvent: kept });
  const answered = await shell.core.invoke('plugin:test|worker_then_answer');
  order.push(answered);
  report.order = order;
  report.echo = await shell.core.invoke('plugin:test|echo', { value: '"); window.pwned = 1; ("' });
  report.pwned = window.pwned === 1;
  report.frame = await new Promise((resolve) => {
    window.addEventListener('message', (event) => resolve(JSON.parse(event.data)));
    const frame = document.createElement('iframe');
    frame.src = ')HTML" + frame_src + R"HTML(';
    document.body.appendChild(frame);
  });
  await shell.core.invoke('plugin:test|report', { report });
})();
</script></body></html>)HTML";
}

// Grants the listed commands to local pages in any window. "plugin:os|hostname" is left out
// because the page calls it to see a refusal, and "plugin:test|from_frame" is granted so that a
// missing grant cannot be what keeps the frame's call from being counted.
std::shared_ptr<const shell::AppContext> context() {
    auto context = std::make_shared<shell::AppContext>();
    context->config.product.identifier = "com.example.bridge.gtk";
    context->product_info.name = "Bridge";
    context->product_info.version = sirm::semver::parse("2.0.0").value();
    context->config.app.with_global_api = true;
    context->global_api_scripts = shell::detail::global_api_scripts();
    auto& table = context->authority.access_table;
    for (const char* key : {"plugin:app|version", "plugin:test|subscribe", "plugin:test|echo", "plugin:test|report",
                            "plugin:test|from_frame", "plugin:test|keep", "plugin:test|worker_then_answer"}) {
        table.allowed[key] = {shell::AccessEntry{shell::LocalOrigin{},
                                                 {shell::LabelPattern{"*", {{shell::GlobPart::Kind::AnyRun, {}, {}, false}}}},
                                                 {},
                                                 std::nullopt}};
    }
    return context;
}

// A tab event as the window manager writes it: the page must get exactly this text's value.
constexpr const char* tab_event_text = R"({"data":{"active_tab_id":"t-1"},"event":"activeTabChanged"})";

// Runs the default GLib main context on the calling thread until done() holds or the time is up.
// The iteration does not block, so the deadline is still checked when no event arrives; the short
// sleep keeps an idle wait from spinning.
bool pump_until(const std::function<bool()>& done, std::chrono::seconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        // Reached only while done() is false, so a condition that already holds wins over an
        // expired deadline.
        if (std::chrono::steady_clock::now() >= deadline) return false;
        if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

TEST(GtkBridge, APageCallsThroughTheRelayAndAForeignFrameCannot) {
    // The plugin's handler captures these locals by reference. They are declared before the app
    // and so outlive it.
    std::optional<nlohmann::json> report;
    int frame_calls = 0;
    std::optional<shell::Channel> kept;
    shell::Plugin test;
    test.name = "test";
    // One of the shell's scripts failing leaves the ones after it running.
    test.page_scripts = {"throw new Error('a page script that fails');", "window.__laterScriptRan = true;"};
    // Plays the program's side of the page's script. Returning true means that the command was
    // handled, also when it was rejected; false leaves an unknown command to the caller.
    test.on_invoke = [&](shell::Invoke& invoke) {
        const std::string& c = invoke.command();
        if (c == "subscribe") {
            auto channel = shell::channel_arg(invoke, "onEvent");
            // The comma operator rejects the call first and then returns true, because the command
            // itself is known.
            if (!channel) return invoke.responder().reject(channel.error()), true;
            // Answers before sending, so the page must receive channel values that come after the
            // call's own answer.
            invoke.responder().resolve_null();
            for (int i = 0; i < 3; ++i) EXPECT_TRUE(channel->send(i));
        } else if (c == "keep") {
            auto channel = shell::channel_arg(invoke, "onEvent");
            if (!channel) return invoke.responder().reject(channel.error()), true;
            // Keeps a copy beyond this call, for the worker thread of a later command to send on.
            kept = *channel;
            invoke.responder().resolve_null();
        } else if (c == "worker_then_answer") {
            // Depends on the page having awaited "keep" first, as its script does.
            if (!kept) return invoke.responder().reject("no channel kept"), true;
            // Values that wait together reach the page in one delivery, still in order.
            std::thread([&] {
                // send_json passes text that is already JSON, whereas send turns a value into
                // JSON. Joining the thread before resolving fixes the order: all three values are
                // sent before the answer.
                EXPECT_TRUE(kept->send_json(tab_event_text));
                EXPECT_TRUE(kept->send("second \"quoted\" \\ value"));
                EXPECT_TRUE(kept->send(3));
            }).join();
            invoke.responder().resolve("answer");
        } else if (c == "echo") {
            // Returns the page's own string, which is written to break out of a script if an
            // answer were pasted in unescaped.
            invoke.responder().resolve(invoke.args().at("value"));
        } else if (c == "report") {
            // The report is the script's last call, and its arrival ends the wait in the test.
            report = invoke.args().at("report");
            invoke.responder().resolve_null();
        } else if (c == "from_frame") {
            ++frame_calls;
            invoke.responder().resolve_null();
        } else {
            return false;
        }
        return true;
    };
    shell::ContextView view = shell::context_view_of(context());
    const std::string html = page_html();
    // Captures html by reference, so the string has to live as long as the app can ask for assets.
    // Paths other than the one page get nullopt.
    view.asset = [&](std::string_view path) -> std::optional<std::vector<std::uint8_t>> {
        if (path != "/bridge.html") return std::nullopt;
        return std::vector<std::uint8_t>(html.begin(), html.end());
    };
    shell::AppBuilder builder;
    builder.plugin(std::move(test));
    auto app = std::move(builder).build(std::move(view));
    ASSERT_TRUE(app) << app.error().text();
    shell::WindowOptions options;
    options.label = "main";
    // What a view's own script declares at top level stays visible to the page.
    options.content = shell::WebviewOptions{.label = "page",
                                            .url = shell::WebviewUrl::app("/bridge.html"),
                                            .initialization_scripts = {"const ownDeclared = 1;"}};
    ASSERT_TRUE(app->handle().create_window(std::move(options)));

    // This one wait covers the whole page script. If any step in it hangs or throws, no report
    // arrives and the test fails here after 30 seconds.
    ASSERT_TRUE(pump_until([&] { return report.has_value(); }, std::chrono::seconds(30)));
    const nlohmann::json& r = *report;
    EXPECT_EQ(r["version"], "2.0.0");
    // The page stores the rejection it caught, so this is the exact text that a caller sees for a
    // command without a grant.
    EXPECT_EQ(r["refused"], "Command plugin:os|hostname not allowed by ACL");
    EXPECT_EQ(r["channel"], nlohmann::json::array({0, 1, 2}));
    // The page records each value through JSON.stringify, so strings gain quotes and 3 becomes
    // "3", while the answer is recorded as it came. The first entry must equal the sent text
    // exactly, including its key order.
    EXPECT_EQ(r["order"], nlohmann::json::array({tab_event_text, R"("second \"quoted\" \\ value")", "3", "answer"}));
    EXPECT_EQ(r["echo"], "\"); window.pwned = 1; (\"");
    // Together with the unchanged echo above, this shows that the string arrived as data and did
    // not run.
    EXPECT_EQ(r["pwned"], false);
    EXPECT_EQ(r["topHandler"], false);  // the handler lives in the bridge's world only
    // The plugin's first page script throws, so this flag proves that the second still ran.
    EXPECT_EQ(r["laterScriptRan"], true);
    EXPECT_EQ(r["ownDeclared"], "number");
    // The frame sees neither the API object nor the handler, and touching its parent's document
    // throws, which its script records as "blocked".
    EXPECT_EQ(r["frame"]["api"], "undefined");
    EXPECT_EQ(r["frame"]["handler"], false);
    EXPECT_EQ(r["frame"]["parent"], "blocked");
    // The frame also dispatched a call event on its own document; the zero shows that no route led
    // to the handler.
    EXPECT_EQ(frame_calls, 0);
    app->handle().get_window("main")->destroy();
    pump_until([] { return false; }, std::chrono::seconds(0));
}

}  // namespace
