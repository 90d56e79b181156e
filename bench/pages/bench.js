// Added to the start page of the site for the benchmarks. It reports to the benchmark's report server:
//   ?mode=load (the default): "loaded" once the page's load event has fired;
//   ?mode=roundtrip&count=N:  N timed calls, one after the other, after a warm-up: the program's
//     switch_tab command on the page's own tab, or in the bare window a script message that the window
//     pushes straight back. The harness replaces the report address when it packs the site.
(function () {
  "use strict";

  const REPORT_URL = "@REPORT_URL@";
  const params = new URLSearchParams(location.search);
  const mode = params.get("mode") || "load";
  const tag = params.get("tag") || "";
  // Calls right after the load, in both windows, take several times as long as later ones while the engine
  // settles (its compiler tiers, the load's own work); the first 200 are not timed.
  const warmUp = 200;

  function report(kind, data = {}) {
    const body = JSON.stringify({ kind, tag, url: location.href, ...data });
    return fetch(REPORT_URL + "/report", { method: "POST", mode: "no-cors", body }).catch(() => {});
  }

  function bareCall() {
    const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.bench;
    if (!handler) return null;
    const waiting = new Map();
    let next = 0;
    window.__benchReply = (id) => {
      const done = waiting.get(id);
      waiting.delete(id);
      if (done) done();
    };
    return () =>
      new Promise((resolve) => {
        next += 1;
        waiting.set(next, resolve);
        handler.postMessage(next);
      });
  }

  function programCall() {
    const shell = window.__SHELL__;
    if (!shell) return null;
    const tabId = shell.webview.getCurrentWebview().label;
    return () => shell.core.invoke("plugin:window-manager|switch_tab", { tabId });
  }

  // performance.now() counts whole milliseconds in this engine, far coarser than one call. So each call
  // starts right at a clock tick, and the part of the tick in which it ended that was still to come is
  // found by spinning to the next tick and comparing the spins with those of the whole tick after it.
  function nextTick(from) {
    let spins = 0;
    let now;
    do {
      now = performance.now();
      spins += 1;
    } while (now === from);
    return [now, spins];
  }

  async function timedCall(call) {
    const [start] = nextTick(performance.now());
    await call();
    const ended = performance.now();
    const [tick, rest] = nextTick(ended);
    const [, whole] = nextTick(tick);
    return tick - start - ((tick - ended) * Math.min(rest, whole)) / whole;
  }

  async function roundTrips(count) {
    const program = programCall();
    const call = program || bareCall();
    if (!call) {
      await report("failed", { error: "neither the program's API nor the bench message handler is here" });
      return;
    }
    try {
      for (let i = 0; i < warmUp; i++) await call();
      const samples = new Array(count);
      for (let i = 0; i < count; i++) samples[i] = await timedCall(call);
      await report("roundtrip", { via: program ? "invoke" : "script-message", samples });
    } catch (error) {
      await report("failed", { error: String(error) });
    }
  }

  function whenLoaded(run) {
    if (document.readyState === "complete") setTimeout(run, 0);
    else window.addEventListener("load", () => setTimeout(run, 0), { once: true });
  }

  whenLoaded(() => {
    if (mode === "roundtrip") roundTrips(Math.max(1, Number(params.get("count")) || 1000));
    else report("loaded");
  });
})();
