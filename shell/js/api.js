// The shell's page API: window.__SHELL__, made at document start in the top frame, before the page's
// own scripts. Calls leave through an event on the document that the shell's relay (in a script world
// of its own) forwards; answers and channel messages come back through __deliver as JSON texts.
(function () {
  'use strict';
  if (window.__SHELL__) return;

  const labels = window.__SHELL_LABELS__ || { webview: '', window: '' };
  const calls = new Map();
  const channels = new Map();
  let nextCall = 1;
  let nextChannel = 1;

  function reportHandlerError(error) {
    if (window.console && console.error) console.error(error);
  }

  class Channel {
    constructor() {
      Object.defineProperty(this, 'id', { value: nextChannel++, enumerable: true });
      this.onmessage = function () {};
      channels.set(this.id, this);
    }
    // How a channel travels inside a call's arguments.
    toJSON() {
      return '__CHANNEL__:' + this.id;
    }
  }

  function invoke(cmd, args) {
    return new Promise(function (resolve, reject) {
      const id = nextCall++;
      let text;
      try {
        text = JSON.stringify({ id: id, cmd: String(cmd), args: args === undefined ? {} : args });
      } catch (error) {
        reject(String(error));
        return;
      }
      calls.set(id, { resolve: resolve, reject: reject });
      document.dispatchEvent(new CustomEvent('__shell_invoke__', { detail: text }));
    });
  }

  // kind: "resolve" or "reject" (id: the call) or "channel" (id: the channel); json: the value's text.
  function deliver(kind, id, json) {
    const value = JSON.parse(json);
    if (kind === 'channel') {
      const channel = channels.get(id);
      if (!channel) return;
      try {
        channel.onmessage(value);
      } catch (error) {
        reportHandlerError(error);
      }
      return;
    }
    const call = calls.get(id);
    if (!call) return;
    calls.delete(id);
    if (kind === 'resolve') call.resolve(value);
    else call.reject(value);
  }

  const event = Object.freeze({
    listen: function (name, handler) {
      const channel = new Channel();
      channel.onmessage = handler;
      return invoke('plugin:event|listen', { event: name, handler: channel }).then(function (eventId) {
        return function unlisten() {
          channels.delete(channel.id);
          return invoke('plugin:event|unlisten', { event: name, eventId: eventId });
        };
      });
    },
    emit: function (name, payload) {
      return invoke('plugin:event|emit', { event: name, payload: payload === undefined ? null : payload });
    },
    emitTo: function (target, name, payload) {
      return invoke('plugin:event|emit_to', {
        target: target,
        event: name,
        payload: payload === undefined ? null : payload,
      });
    },
  });

  function windowCommand(command) {
    return function () {
      return invoke('plugin:window|' + command, {});
    };
  }

  const currentWindow = Object.freeze({
    label: labels.window,
    close: windowCommand('close'),
    minimize: windowCommand('minimize'),
    maximize: windowCommand('maximize'),
    toggleMaximize: windowCommand('toggle_maximize'),
    internalToggleMaximize: windowCommand('internal_toggle_maximize'),
    startDragging: windowCommand('start_dragging'),
    setFullscreen: function (fullscreen) {
      return invoke('plugin:window|set_fullscreen', { value: Boolean(fullscreen) });
    },
    isMaximized: windowCommand('is_maximized'),
    isFullscreen: windowCommand('is_fullscreen'),
    isFocused: windowCommand('is_focused'),
    scaleFactor: windowCommand('scale_factor'),
    innerSize: windowCommand('inner_size'),
    title: windowCommand('title'),
  });

  const currentWebview = Object.freeze({
    label: labels.webview,
    windowLabel: labels.window,
    internalToggleDevtools: function () {
      return invoke('plugin:webview|internal_toggle_devtools', {});
    },
  });

  const api = {};
  function member(name, value) {
    Object.defineProperty(api, name, { value: value, enumerable: true });
  }
  member('core', Object.freeze({ invoke: invoke, Channel: Channel }));
  member('event', event);
  member('window', Object.freeze({ getCurrentWindow: function () { return currentWindow; } }));
  member('webview', Object.freeze({ getCurrentWebview: function () { return currentWebview; } }));
  member('app', Object.freeze({
    getName: function () { return invoke('plugin:app|name', {}); },
    getVersion: function () { return invoke('plugin:app|version', {}); },
  }));
  Object.defineProperty(api, '__deliver', { value: deliver });
  Object.defineProperty(window, '__SHELL__', { value: api, enumerable: false });
})();
