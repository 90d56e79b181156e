// The tab strip along the top of a window. It follows the window's tabs through one subscription and asks
// the window manager for every change; it never changes its own list without an event, so it always shows
// what the program holds.
(function () {
  "use strict";

  const WM = "plugin:window-manager|";
  const NEW_TAB_URL = "http://localhost/qelt-tessik-site/";

  const tabsNode = document.getElementById("tabs");
  const notice = document.getElementById("notice");
  const state = { tabs: [], activeId: null };

  // A short note in the strip; it fades after a while unless it describes a lasting condition.
  function say(text, lasting = false) {
    notice.textContent = text;
    notice.title = text;
    if (text && !lasting) setTimeout(() => { if (notice.textContent === text) say(""); }, 6000);
  }

  // The page API comes from the program's page scripts, which run before this file. Without them (the
  // strip opened in a plain browser) the strip says so instead of failing on the first click.
  function api() {
    const shell = window.__SHELL__;
    return shell && shell.core && typeof shell.core.invoke === "function" ? shell : null;
  }

  function invoke(command, args) {
    const shell = api();
    if (!shell) return Promise.reject("page API not available");
    return Promise.resolve().then(() => shell.core.invoke(WM + command, args));
  }

  function call(command, args) {
    return invoke(command, args).catch((error) => {
      say(command + ": " + String(error));
      throw error;
    });
  }

  function currentWindow() {
    const shell = api();
    return shell && shell.window && typeof shell.window.getCurrentWindow === "function"
      ? shell.window.getCurrentWindow()
      : null;
  }

  function onWindow(action) {
    const win = currentWindow();
    if (!win || typeof win[action] !== "function") {
      say("window: " + action + " not available");
      return;
    }
    Promise.resolve().then(() => win[action]()).catch((error) => say(action + ": " + String(error)));
  }

  // A short name for a tab button: pages of the local server by their path (the host and port say
  // nothing), other pages by host and path.
  function labelFor(url) {
    let parsed;
    try {
      parsed = new URL(url);
    } catch (_) {
      return String(url);
    }
    if (parsed.protocol !== "http:" && parsed.protocol !== "https:") return parsed.href;
    let path = parsed.pathname.replace(/index\.html$/, "").replace(/\/+$/, "");
    const local = parsed.hostname === "localhost" || parsed.hostname === "127.0.0.1";
    let label = local ? path.replace(/^\/+/, "") : parsed.hostname + path;
    if (parsed.hash) label += parsed.hash;
    return label || parsed.host || parsed.href;
  }

  function render() {
    const fragment = document.createDocumentFragment();
    for (const tab of state.tabs) {
      const node = document.createElement("div");
      node.className = "tab";
      node.setAttribute("role", "tab");
      node.dataset.tabId = tab.id;
      node.title = tab.url;
      node.setAttribute("aria-selected", String(tab.id === state.activeId));

      const label = document.createElement("span");
      label.className = "label";
      label.textContent = labelFor(tab.url);

      const close = document.createElement("button");
      close.type = "button";
      close.className = "close";
      close.title = "Close tab";
      close.setAttribute("aria-label", "Close tab");
      close.textContent = "\u00d7";

      node.append(label, close);
      fragment.append(node);
    }
    tabsNode.replaceChildren(fragment);
    const active = tabsNode.querySelector('.tab[aria-selected="true"]');
    if (active) active.scrollIntoView({ block: "nearest", inline: "nearest" });
  }

  // One tab event, as the window manager sends it: {"event": name, "data": payload}.
  function apply(message) {
    const value = typeof message === "string" ? JSON.parse(message) : message;
    if (!value || typeof value !== "object") return;
    const data = value.data || {};
    switch (value.event) {
      case "tabsInitialized":
        state.tabs = (data.tabs || []).map((tab) => ({ id: tab.id, url: tab.url }));
        state.activeId = data.active_tab_id || null;
        break;
      case "tabAdded":
        if (!state.tabs.some((tab) => tab.id === data.tab_id)) state.tabs.push({ id: data.tab_id, url: data.url });
        break;
      case "tabClosed":
        state.tabs = state.tabs.filter((tab) => tab.id !== data.tab_id);
        break;
      case "activeTabChanged":
        if (data.active_tab_id === state.activeId) return;  // the strip shows it already
        state.activeId = data.active_tab_id;
        break;
      case "urlChanged":
        for (const tab of state.tabs) if (tab.id === data.tab_id) tab.url = data.url;
        break;
      default:
        return;
    }
    render();
  }

  function subscribe() {
    const shell = api();
    if (!shell) {
      say("page API not available: tabs cannot be shown", true);
      return;
    }
    const channel = new shell.core.Channel();
    channel.onmessage = (message) => {
      try {
        apply(message);
      } catch (error) {
        console.error("tab event not understood", message, error);
      }
    };
    call("subscribe_to_tab_events", { onEvent: channel }).catch(() => {});
  }

  tabsNode.addEventListener("click", (event) => {
    const node = event.target.closest(".tab");
    if (!node) return;
    const tabId = node.dataset.tabId;
    if (event.target.closest(".close")) {
      call("close_tab", { tabId }).catch(() => {});
    } else if (tabId !== state.activeId) {
      call("switch_tab", { tabId }).catch(() => {});
    }
  });

  // A middle click closes a tab, as in most tab strips.
  tabsNode.addEventListener("auxclick", (event) => {
    const node = event.button === 1 && event.target.closest(".tab");
    if (node) call("close_tab", { tabId: node.dataset.tabId }).catch(() => {});
  });

  document.getElementById("add-tab").addEventListener("click", () => {
    call("add_tab", { url: NEW_TAB_URL }).catch(() => {});
  });
  document.getElementById("new-window").addEventListener("click", () => {
    call("create_window", { url: NEW_TAB_URL }).catch(() => {});
  });
  document.getElementById("minimize").addEventListener("click", () => onWindow("minimize"));
  document.getElementById("maximize").addEventListener("click", () => onWindow("toggleMaximize"));
  document.getElementById("close-window").addEventListener("click", () => onWindow("close"));

  // Empty parts of the strip move the window, since it has no title bar of its own.
  const strip = document.getElementById("strip");
  const onDragSurface = (event) => event.target instanceof Element && !event.target.closest("button, .tab");
  strip.addEventListener("mousedown", (event) => {
    if (event.button === 0 && event.detail === 1 && onDragSurface(event)) onWindow("startDragging");
  });
  strip.addEventListener("dblclick", (event) => {
    if (onDragSurface(event)) onWindow("toggleMaximize");
  });

  subscribe();
})();
