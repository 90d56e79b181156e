// Behaviour shared by the pages of the start site. Works in any browser; the window-manager calls need the
// program's page API and are skipped without it.
(function () {
  "use strict";

  const shell = () => window.__SHELL__;
  const SITE = "http://localhost/qelt-tessik-site/";

  function showLiveUrl() {
    for (const node of document.querySelectorAll("[data-live-url]")) node.textContent = location.href;
  }

  function markCurrentNav() {
    const page = document.body.dataset.page;
    for (const link of document.querySelectorAll("nav.site a")) {
      if (link.dataset.nav === page) link.setAttribute("aria-current", "page");
    }
  }

  // The history page keeps its step in the fragment ("#step-2"), so a restored or reloaded tab shows the
  // same step: the local server answers the page itself for any fragment.
  function setUpHistoryPage() {
    const steps = document.getElementById("steps");
    if (!steps) return;
    const shown = document.getElementById("step-shown");

    const render = () => {
      const match = /^#step-(\d+)$/.exec(location.hash);
      const step = match ? match[1] : null;
      shown.textContent = step ? "step " + step : "none";
      for (const button of steps.querySelectorAll("button[data-step]")) {
        button.setAttribute("aria-pressed", String(button.dataset.step === step));
      }
      showLiveUrl();
    };

    steps.addEventListener("click", (event) => {
      const button = event.target.closest("button");
      if (!button) return;
      if (button.dataset.step) {
        history.pushState({ step: button.dataset.step }, "", "#step-" + button.dataset.step);
      } else if (button.dataset.replace) {
        history.replaceState({ step: button.dataset.replace }, "", "#step-" + button.dataset.replace);
      }
      render();
    });
    window.addEventListener("popstate", render);
    window.addEventListener("hashchange", render);
    render();
  }

  function setUpCommandsPage() {
    const answer = document.getElementById("answer");
    if (!answer) return;
    const api = shell();
    if (!api || !api.core) {
      answer.textContent = "no page API: open this page in QELT Sirm";
      return;
    }
    const tabId = document.getElementById("tab-id");
    if (api.webview && api.webview.getCurrentWebview) tabId.textContent = api.webview.getCurrentWebview().label;

    const report = (promise) =>
      promise.then(
        (value) => { answer.textContent = "ok " + JSON.stringify(value === undefined ? null : value); },
        (error) => { answer.textContent = "error " + String(error); },
      );
    const calls = {
      "add-about": () => api.core.invoke("plugin:window-manager|add_tab", { url: SITE + "about.html" }),
      "navigate-history": () => api.core.invoke("plugin:window-manager|navigate", { url: SITE + "history.html" }),
      "new-window": () => api.core.invoke("plugin:window-manager|create_window", { url: SITE }),
    };
    document.addEventListener("click", (event) => {
      const button = event.target.closest("button[data-command]");
      const call = button && calls[button.dataset.command];
      if (call) report(Promise.resolve().then(call));
    });
  }

  showLiveUrl();
  markCurrentNav();
  setUpHistoryPage();
  setUpCommandsPage();
})();
