// The menu's address reports, run in a bare page double: which update_url calls a page's loads and history
// changes produce. The menu's panel is not built here (the double has no body), only the reporting.
//   node menu_url_reports.js SOURCE_DIR
"use strict";

const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const vm = require("node:vm");

const script = fs.readFileSync(
  path.join(process.argv[2], "examples/bundles/qelt-sirm-menu/assets/index.js"), "utf8");

// A page at `href` with the page API; `fail` makes update_url calls reject.
function page(href, { fail = false, api = true } = {}) {
  const listeners = {};
  const timers = [];
  const calls = [];
  const location = new URL(href);
  const fire = (name) => (listeners[name] || []).forEach((listener) => listener({ type: name }));
  const history = {
    pushState(state, title, url) { location.href = new URL(url, location.href).href; },
    replaceState(state, title, url) { location.href = new URL(url, location.href).href; },
  };
  const window = {
    location,
    history,
    addEventListener: (name, listener) => (listeners[name] = listeners[name] || []).push(listener),
    setTimeout: (callback) => timers.push(callback),
    console: { warn() {}, error() {} },
    Promise,
    URL,
    JSON,
  };
  if (api) {
    window.__SHELL__ = {
      core: {
        invoke(cmd, args) {
          calls.push({ cmd, args });
          return fail ? Promise.reject("refused") : Promise.resolve(null);
        },
        Channel: class {},
      },
      webview: { getCurrentWebview: () => ({ label: "tab-1" }) },
    };
  }
  window.window = window;
  window.document = { body: null, addEventListener() {}, title: "" };
  const context = vm.createContext(window);
  vm.runInContext(script, context);
  return {
    window,
    calls,
    fire,
    // Runs the queued timers and lets the answers settle.
    async settle() {
      while (timers.length) timers.shift()();
      await new Promise((resolve) => setImmediate(resolve));
    },
    reported: () => calls.filter((c) => c.cmd === "plugin:window-manager|update_url").map((c) => c.args.url),
    run: (code) => vm.runInContext(code, context),
  };
}

const cases = [
  ["reports the address once at load", async () => {
    const p = page("http://localhost:4711/qelt-tessik-site/");
    await p.settle();
    assert.deepEqual(p.reported(), ["http://localhost:4711/qelt-tessik-site/"]);
  }],
  ["reports pushState and replaceState, one report per task for several calls", async () => {
    const p = page("http://localhost:4711/app/");
    await p.settle();
    p.run('history.pushState(null, "", "one"); history.replaceState(null, "", "two#x");');
    await p.settle();
    p.run('history.pushState(null, "", "/app/three")');
    await p.settle();
    assert.deepEqual(p.reported(), ["http://localhost:4711/app/", "http://localhost:4711/app/two#x",
                                    "http://localhost:4711/app/three"]);
  }],
  ["reports popstate and hashchange, but not an unchanged address", async () => {
    const p = page("http://localhost:4711/app/");
    await p.settle();
    p.window.location.href = "http://localhost:4711/app/#b";
    p.fire("hashchange");
    await p.settle();
    p.fire("popstate");
    p.fire("pageshow");
    await p.settle();
    assert.deepEqual(p.reported(), ["http://localhost:4711/app/", "http://localhost:4711/app/#b"]);
  }],
  ["a refused report is tried again at the next change of the same address", async () => {
    const p = page("http://localhost:4711/app/", { fail: true });
    await p.settle();
    p.fire("popstate");
    await p.settle();
    assert.deepEqual(p.reported(), ["http://localhost:4711/app/", "http://localhost:4711/app/"]);
  }],
  ["pages that are not http(s) and pages without the page API report nothing", async () => {
    const local = page("file:///tmp/page.html");
    await local.settle();
    assert.deepEqual(local.reported(), []);
    const plain = page("http://localhost:4711/app/", { api: false });
    await plain.settle();
    plain.run('history.pushState(null, "", "x")');
    await plain.settle();
    assert.equal(plain.window.location.href, "http://localhost:4711/app/x");
  }],
  ["loading the menu twice still reports each change once", async () => {
    const p = page("http://localhost:4711/app/");
    p.run(script);
    await p.settle();
    p.run('history.pushState(null, "", "y")');
    await p.settle();
    assert.deepEqual(p.reported(), ["http://localhost:4711/app/", "http://localhost:4711/app/y"]);
  }],
];

(async () => {
  let failed = 0;
  for (const [name, test] of cases) {
    try {
      await test();
      console.log("ok   " + name);
    } catch (error) {
      failed += 1;
      console.log("FAIL " + name + "\n" + error.message);
    }
  }
  process.exit(failed ? 1 : 0);
})();
