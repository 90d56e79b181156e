// The menu loaded into every tab page. It tells the window manager which address the page shows (at load
// and whenever the page changes it without loading) and offers a small floating menu: open this page in a
// new tab, send a message to another tab of the window. Everything it adds to the page lives under one
// element with the class "qsm-root", styled by index.css beside this file.
(function () {
  "use strict";

  if (window.__qeltSirmMenuLoaded) return; // the page may load us twice (for instance a copied <script>)
  window.__qeltSirmMenuLoaded = true;

  const WM = "plugin:window-manager|";
  const MESSAGE_EVENT = "qelt-sirm-demo:message";

  function api() {
    const shell = window.__SHELL__;
    return shell && shell.core && typeof shell.core.invoke === "function" ? shell : null;
  }

  function invoke(command, args) {
    const shell = api();
    if (!shell) return Promise.reject("page API not available");
    return Promise.resolve().then(() => shell.core.invoke(WM + command, args));
  }

  function ownTabId() {
    const shell = api();
    try {
      return shell && shell.webview ? shell.webview.getCurrentWebview().label : null;
    } catch (_) {
      return null;
    }
  }

  // ---- address reports ----------------------------------------------------------------------------------

  let lastReported = null;
  let reportQueued = false;

  function reportUrl() {
    reportQueued = false;
    const href = location.href;
    // The window manager keeps only http(s) addresses; anything else would be refused anyway.
    if (href === lastReported || !/^https?:$/.test(location.protocol) || !api()) return;
    lastReported = href;
    invoke("update_url", { url: href }).catch((error) => {
      if (lastReported === href) lastReported = null; // try again at the next change
      console.warn("update_url failed:", error);
    });
  }

  // Several history calls in one task (a router's push then replace) end in one report of the final address.
  function queueReport() {
    if (reportQueued) return;
    reportQueued = true;
    setTimeout(reportUrl, 0);
  }

  for (const name of ["pushState", "replaceState"]) {
    const original = history[name];
    if (typeof original !== "function") continue;
    history[name] = function (...args) {
      const result = original.apply(this, args);
      queueReport();
      return result;
    };
  }
  window.addEventListener("popstate", queueReport);
  window.addEventListener("hashchange", queueReport);
  window.addEventListener("pageshow", queueReport);
  queueReport();

  // ---- the tab list (only once the panel is first opened: a subscription lasts as long as the window) ----

  const tabs = new Map();
  let subscribed = false;

  function applyTabEvent(message) {
    const value = typeof message === "string" ? JSON.parse(message) : message;
    if (!value || typeof value !== "object") return;
    const data = value.data || {};
    switch (value.event) {
      case "tabsInitialized":
        tabs.clear();
        for (const tab of data.tabs || []) tabs.set(tab.id, tab.url);
        break;
      case "tabAdded":
      case "urlChanged":
        tabs.set(data.tab_id, data.url);
        break;
      case "tabClosed":
        tabs.delete(data.tab_id);
        break;
      default:
        return;
    }
    renderTargets();
  }

  function subscribeOnce() {
    const shell = api();
    if (subscribed || !shell) return;
    subscribed = true;
    const channel = new shell.core.Channel();
    channel.onmessage = (message) => {
      try {
        applyTabEvent(message);
      } catch (error) {
        console.warn("tab event not understood", message, error);
      }
    };
    invoke("subscribe_to_tab_events", { onEvent: channel }).catch((error) => {
      subscribed = false;
      setStatus("Tab list: " + String(error), true);
    });
  }

  // ---- the floating menu --------------------------------------------------------------------------------

  const ui = {};

  function element(tag, className, text) {
    const node = document.createElement(tag);
    if (className) node.className = className;
    if (text !== undefined) node.textContent = text;
    return node;
  }

  function shortUrl(url) {
    try {
      const parsed = new URL(url);
      return (parsed.hostname === "localhost" ? "" : parsed.hostname) + parsed.pathname + parsed.hash;
    } catch (_) {
      return String(url);
    }
  }

  function setStatus(text, failed = false) {
    if (!ui.status) return;
    ui.status.textContent = text;
    ui.status.classList.toggle("qsm-failed", failed);
  }

  function renderTargets() {
    if (!ui.target) return;
    const own = ownTabId();
    const chosen = ui.target.value;
    const options = [];
    for (const [id, url] of tabs) {
      if (id === own) continue;
      const option = element("option", "", shortUrl(url) + " \u00b7 " + id.slice(0, 8));
      option.value = id;
      options.push(option);
    }
    if (options.length === 0) {
      const none = element("option", "", "no other tab in this window");
      none.value = "";
      options.push(none);
    }
    ui.target.replaceChildren(...options);
    if ([...ui.target.options].some((option) => option.value === chosen)) ui.target.value = chosen;
    ui.send.disabled = ui.target.value === "";
  }

  function showReceived(event) {
    if (!ui.inbox) return;
    const line = element("li", "qsm-message");
    line.append(element("span", "qsm-event", event.event || MESSAGE_EVENT));
    line.append(document.createTextNode(" " + JSON.stringify(event.payload === undefined ? null : event.payload)));
    ui.inbox.prepend(line);
    while (ui.inbox.children.length > 5) ui.inbox.lastElementChild.remove();
    ui.root.classList.add("qsm-has-mail");
  }

  // What the user typed: JSON when it reads as JSON, otherwise the text itself.
  function payloadFrom(text) {
    try {
      return JSON.parse(text);
    } catch (_) {
      return text;
    }
  }

  function setOpen(open) {
    ui.root.classList.toggle("qsm-open", open);
    ui.toggle.setAttribute("aria-expanded", String(open));
    if (open) {
      ui.root.classList.remove("qsm-has-mail");
      ui.address.textContent = location.href;
      subscribeOnce();
      renderTargets();
    }
  }

  function build() {
    const root = element("div", "qsm-root");
    const toggle = element("button", "qsm-toggle");
    toggle.type = "button";
    toggle.title = "QELT Sirm menu";
    toggle.setAttribute("aria-label", "QELT Sirm menu");
    toggle.setAttribute("aria-expanded", "false");
    toggle.append(element("span", "qsm-bar"), element("span", "qsm-bar"), element("span", "qsm-bar"));

    const panel = element("div", "qsm-panel");
    panel.setAttribute("role", "dialog");
    panel.setAttribute("aria-label", "QELT Sirm menu");
    panel.append(element("div", "qsm-title", "QELT Sirm"));
    const address = element("div", "qsm-address");
    panel.append(address);

    const openInTab = element("button", "qsm-button", "Open in new tab");
    openInTab.type = "button";
    panel.append(openInTab);

    panel.append(element("div", "qsm-heading", "Send to tab"));
    const target = element("select", "qsm-field");
    target.setAttribute("aria-label", "Tab");
    const eventName = element("input", "qsm-field");
    eventName.value = MESSAGE_EVENT;
    eventName.setAttribute("aria-label", "Event name");
    eventName.spellcheck = false;
    const payload = element("input", "qsm-field");
    payload.value = JSON.stringify({ text: "Hello from " + (document.title || location.pathname) });
    payload.setAttribute("aria-label", "Payload (JSON or text)");
    payload.spellcheck = false;
    const send = element("button", "qsm-button", "Send");
    send.type = "button";
    panel.append(target, eventName, payload, send);

    panel.append(element("div", "qsm-heading", "Received"));
    const inbox = element("ul", "qsm-inbox");
    panel.append(inbox);
    const status = element("div", "qsm-status");
    panel.append(status);

    root.append(panel, toggle);
    Object.assign(ui, { root, toggle, panel, address, target, eventName, payload, send, inbox, status });

    toggle.addEventListener("click", () => setOpen(!root.classList.contains("qsm-open")));
    document.addEventListener("keydown", (event) => {
      if (event.key === "Escape" && root.classList.contains("qsm-open")) setOpen(false);
    });
    document.addEventListener("mousedown", (event) => {
      if (root.classList.contains("qsm-open") && !root.contains(event.target)) setOpen(false);
    });
    target.addEventListener("change", () => { send.disabled = target.value === ""; });

    openInTab.addEventListener("click", () => {
      setStatus("Opening a new tab\u2026");
      invoke("add_tab", { url: location.href }).then(
        (tabId) => { setStatus("Opened tab " + String(tabId).slice(0, 8)); setOpen(false); },
        (error) => setStatus(String(error), true),
      );
    });

    send.addEventListener("click", () => {
      const tabId = target.value;
      if (!tabId) return;
      const args = { tabId, event: eventName.value.trim(), payload: payloadFrom(payload.value) };
      invoke("emit_to", args).then(
        () => setStatus("Sent " + args.event + " to " + tabId.slice(0, 8)),
        (error) => setStatus(String(error), true),
      );
    });

    (document.body || document.documentElement).append(root);
  }

  function listenForMessages() {
    const shell = api();
    if (!shell || !shell.event || typeof shell.event.listen !== "function") return;
    Promise.resolve()
      .then(() => shell.event.listen(MESSAGE_EVENT, showReceived))
      .catch((error) => console.warn("cannot listen for " + MESSAGE_EVENT + ":", error));
  }

  function start() {
    build();
    if (!api()) setStatus("Page API not available: the menu works only inside QELT Sirm.", true);
    listenForMessages();
  }

  if (document.body) start();
  else document.addEventListener("DOMContentLoaded", start, { once: true });
})();
