// The shell's page API: window.__SHELL__, made at document start in the top frame, before the page's
// own scripts. Calls leave through an event on the document that the shell's relay (in a script world
// of its own) forwards; an answer comes back as its call's reply (an event from the relay) or through
// __deliver, channel messages through __deliver, each as one text holding its JSON.
// Twelve modules: core, app, dpi, event, image, menu, mocks, path, tray, webview, webviewWindow, window.
(function () {
  'use strict';
  if (window.__SHELL__) return;

  const labels = window.__SHELL_LABELS__ || { webview: '', window: '' };
  const calls = new Map();
  const channels = new Map();
  let nextCall = 1;
  let nextChannel = 1;
  let nextItemId = 1;

  function reportHandlerError(error) {
    if (window.console && console.error) console.error(error);
  }
  function freeze(object) {
    return Object.freeze(object);
  }

  // ---- core --------------------------------------------------------------------------------------------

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

  const mocks = { ipc: null, current: null, all: null };

  function invoke(cmd, args) {
    const given = args === undefined ? {} : args;
    if (mocks.ipc) {
      const handler = mocks.ipc;
      return new Promise(function (resolve) {
        resolve(handler(String(cmd), given));
      });
    }
    return new Promise(function (resolve, reject) {
      const id = nextCall++;
      let text;
      try {
        text = JSON.stringify({ id: id, cmd: String(cmd), args: given });
      } catch (error) {
        reject(String(error));
        return;
      }
      calls.set(id, { resolve: resolve, reject: reject });
      document.dispatchEvent(new CustomEvent('__shell_invoke__', { detail: text }));
    });
  }

  // One text from the shell: kind, space, id, space, the value's JSON text. kind: "resolve" or "reject"
  // (id: the call) or "channel" (id: the channel).
  function deliver(message) {
    const first = message.indexOf(' ');
    const second = message.indexOf(' ', first + 1);
    const kind = message.slice(0, first);
    const id = Number(message.slice(first + 1, second));
    const value = JSON.parse(message.slice(second + 1));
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

  function plugin(module) {
    return function (command, args) {
      return invoke('plugin:' + module + '|' + command, args);
    };
  }

  // A native thing named by its resource id in this web view.
  class Resource {
    constructor(rid) {
      Object.defineProperty(this, 'rid', { value: rid, enumerable: true });
    }
    close() {
      return invoke('plugin:resources|close', { rid: this.rid });
    }
  }

  // Binary data travels as an array of integers 0-255.
  function toByteArray(data) {
    if (data instanceof ArrayBuffer) return Array.from(new Uint8Array(data));
    if (ArrayBuffer.isView(data)) return Array.from(new Uint8Array(data.buffer, data.byteOffset, data.byteLength));
    return Array.from(data);
  }

  const core = freeze({
    invoke: invoke,
    Channel: Channel,
    Resource: Resource,
    isShell: function () { return true; },
  });

  // ---- dpi ---------------------------------------------------------------------------------------------

  class LogicalSize {
    constructor(width, height) { this.type = 'Logical'; this.width = width; this.height = height; }
    toLogical() { return this; }
    toPhysical(scaleFactor) { return new PhysicalSize(this.width * scaleFactor, this.height * scaleFactor); }
    toJSON() { return { type: 'Logical', width: this.width, height: this.height }; }
  }
  class PhysicalSize {
    constructor(width, height) { this.type = 'Physical'; this.width = width; this.height = height; }
    toLogical(scaleFactor) { return new LogicalSize(this.width / scaleFactor, this.height / scaleFactor); }
    toPhysical() { return this; }
    toJSON() { return { type: 'Physical', width: this.width, height: this.height }; }
  }
  class LogicalPosition {
    constructor(x, y) { this.type = 'Logical'; this.x = x; this.y = y; }
    toLogical() { return this; }
    toPhysical(scaleFactor) { return new PhysicalPosition(this.x * scaleFactor, this.y * scaleFactor); }
    toJSON() { return { type: 'Logical', x: this.x, y: this.y }; }
  }
  class PhysicalPosition {
    constructor(x, y) { this.type = 'Physical'; this.x = x; this.y = y; }
    toLogical(scaleFactor) { return new LogicalPosition(this.x / scaleFactor, this.y / scaleFactor); }
    toPhysical() { return this; }
    toJSON() { return { type: 'Physical', x: this.x, y: this.y }; }
  }
  const dpi = freeze({
    LogicalSize: LogicalSize, PhysicalSize: PhysicalSize, LogicalPosition: LogicalPosition,
    PhysicalPosition: PhysicalPosition,
  });
  const physicalSize = function (value) { return new PhysicalSize(value.width, value.height); };
  const physicalPosition = function (value) { return new PhysicalPosition(value.x, value.y); };

  // ---- event -------------------------------------------------------------------------------------------

  // A window label, {kind, label}, or nothing (every target).
  function eventTarget(target) {
    if (target === undefined || target === null) return { kind: 'Any' };
    if (typeof target === 'string') return { kind: 'Window', label: target };
    return { kind: String(target.kind), label: target.label === undefined ? undefined : String(target.label) };
  }

  function listen(name, handler, options) {
    const channel = new Channel();
    channel.onmessage = handler;
    const target = eventTarget(options && options.target);
    return invoke('plugin:event|listen', { event: name, target: target, handler: channel }).then(function (eventId) {
      return function unlisten() {
        channels.delete(channel.id);
        return invoke('plugin:event|unlisten', { event: name, eventId: eventId });
      };
    });
  }
  function once(name, handler, options) {
    let stop = null;
    let heard = false;
    const started = listen(name, function (message) {
      if (heard) return;
      heard = true;
      if (stop) stop();
      handler(message);
    }, options).then(function (unlisten) {
      stop = unlisten;
      if (heard) unlisten();
      return unlisten;
    });
    return started;
  }
  const event = freeze({
    listen: listen,
    once: once,
    emit: function (name, payload) {
      return invoke('plugin:event|emit', { event: name, payload: payload === undefined ? null : payload });
    },
    emitTo: function (target, name, payload) {
      return invoke('plugin:event|emit_to', {
        target: eventTarget(target),
        event: name,
        payload: payload === undefined ? null : payload,
      });
    },
  });

  // ---- app ---------------------------------------------------------------------------------------------

  const appCall = plugin('app');
  const app = freeze({
    getName: function () { return appCall('name', {}); },
    getVersion: function () { return appCall('version', {}); },
    getShellVersion: function () { return appCall('shell_version', {}); },
    getIdentifier: function () { return appCall('identifier', {}); },
    getBundleType: function () { return appCall('bundle_type', {}); },
    onAppEvent: function (name, handler) {
      const channel = new Channel();
      channel.onmessage = handler;
      return appCall('register_listener', { event: name, handler: channel }).then(function (id) {
        return function () {
          channels.delete(channel.id);
          return appCall('remove_listener', { event: name, id: id });
        };
      });
    },
    show: function () { return appCall('app_show', {}); },
    hide: function () { return appCall('app_hide', {}); },
    defaultWindowIcon: function () {
      return appCall('default_window_icon', {}).then(function (rid) { return rid === null ? null : new Image(rid); });
    },
    setTheme: function (theme) { return appCall('set_app_theme', { theme: theme === undefined ? null : theme }); },
  });

  // ---- window ------------------------------------------------------------------------------------------

  const windowCall = plugin('window');

  // Query name (camel case) to command.
  const windowQueries = {
    scaleFactor: 'scale_factor', innerPosition: 'inner_position', outerPosition: 'outer_position',
    innerSize: 'inner_size', outerSize: 'outer_size', isFullscreen: 'is_fullscreen', isMinimized: 'is_minimized',
    isMaximized: 'is_maximized', isFocused: 'is_focused', isDecorated: 'is_decorated',
    isResizable: 'is_resizable', isMaximizable: 'is_maximizable', isMinimizable: 'is_minimizable',
    isClosable: 'is_closable', isVisible: 'is_visible', isEnabled: 'is_enabled', isAlwaysOnTop: 'is_always_on_top',
    title: 'title', theme: 'theme',
  };
  const windowGeometry = {
    innerPosition: physicalPosition, outerPosition: physicalPosition, innerSize: physicalSize, outerSize: physicalSize,
  };
  const windowActions = {
    minimize: 'minimize', maximize: 'maximize', unmaximize: 'unmaximize', unminimize: 'unminimize',
    toggleMaximize: 'toggle_maximize', internalToggleMaximize: 'internal_toggle_maximize', close: 'close',
    destroy: 'destroy', startDragging: 'start_dragging', center: 'center', show: 'show', hide: 'hide',
    setFocus: 'set_focus', requestUserAttention: 'request_user_attention',
  };
  // Setters: one value each, sent as {label, value}.
  const windowSetters = {
    setFullscreen: 'set_fullscreen', setTitle: 'set_title', setSize: 'set_size', setMinSize: 'set_min_size',
    setMaxSize: 'set_max_size', setSizeConstraints: 'set_size_constraints', setPosition: 'set_position',
    setResizable: 'set_resizable', setMaximizable: 'set_maximizable', setMinimizable: 'set_minimizable',
    setClosable: 'set_closable', setDecorations: 'set_decorations', setShadow: 'set_shadow',
    setAlwaysOnTop: 'set_always_on_top', setAlwaysOnBottom: 'set_always_on_bottom',
    setContentProtected: 'set_content_protected', setSkipTaskbar: 'set_skip_taskbar', setIcon: 'set_icon',
    setCursorGrab: 'set_cursor_grab', setCursorVisible: 'set_cursor_visible', setCursorIcon: 'set_cursor_icon',
    setCursorPosition: 'set_cursor_position', setIgnoreCursorEvents: 'set_ignore_cursor_events',
    setFocusable: 'set_focusable', setEnabled: 'set_enabled', setTheme: 'set_theme',
    setBackgroundColor: 'set_background_color', setProgressBar: 'set_progress_bar',
    setBadgeCount: 'set_badge_count', setBadgeLabel: 'set_badge_label', setOverlayIcon: 'set_overlay_icon',
    setEffects: 'set_effects', setTitleBarStyle: 'set_title_bar_style',
    setVisibleOnAllWorkspaces: 'set_visible_on_all_workspaces', setSimpleFullscreen: 'set_simple_fullscreen',
    startResizeDragging: 'start_resize_dragging',
  };
  const windowEvents = {
    onResized: 'shell://resize', onMoved: 'shell://move', onCloseRequested: 'shell://close-requested',
    onScaleChanged: 'shell://scale-change', onThemeChanged: 'shell://theme-changed',
  };

  function settable(value) {
    return value instanceof Resource ? value.rid : value;
  }

  class Window {
    constructor(label) {
      Object.defineProperty(this, 'label', { value: String(label), enumerable: true });
    }
    listen(name, handler) { return listen(name, handler, { target: { kind: 'Window', label: this.label } }); }
    once(name, handler) { return once(name, handler, { target: { kind: 'Window', label: this.label } }); }
    emit(name, payload) { return event.emit(name, payload); }
    emitTo(target, name, payload) { return event.emitTo(target, name, payload); }
    onFocusChanged(handler) {
      const self = this;
      return Promise.all([
        self.listen('shell://focus', function (message) { handler(Object.assign({}, message, { payload: true })); }),
        self.listen('shell://blur', function (message) { handler(Object.assign({}, message, { payload: false })); }),
      ]).then(function (stops) {
        return function () { return Promise.all(stops.map(function (stop) { return stop(); })); };
      });
    }
  }
  Object.keys(windowQueries).forEach(function (name) {
    const convert = windowGeometry[name];
    Window.prototype[name] = function () {
      const answer = windowCall(windowQueries[name], { label: this.label });
      return convert ? answer.then(convert) : answer;
    };
  });
  Object.keys(windowActions).forEach(function (name) {
    Window.prototype[name] = function () { return windowCall(windowActions[name], { label: this.label }); };
  });
  const booleanSetters = ['setFullscreen', 'setResizable', 'setMaximizable', 'setMinimizable', 'setClosable',
    'setDecorations', 'setShadow', 'setAlwaysOnTop', 'setAlwaysOnBottom', 'setContentProtected', 'setSkipTaskbar',
    'setCursorGrab', 'setCursorVisible', 'setIgnoreCursorEvents', 'setFocusable', 'setEnabled',
    'setVisibleOnAllWorkspaces', 'setSimpleFullscreen'];
  Object.keys(windowSetters).forEach(function (name) {
    const flag = booleanSetters.indexOf(name) >= 0;
    Window.prototype[name] = function (value) {
      const given = flag ? Boolean(value) : settable(value === undefined ? null : value);
      return windowCall(windowSetters[name], { label: this.label, value: given });
    };
  });
  Object.keys(windowEvents).forEach(function (name) {
    Window.prototype[name] = function (handler) { return this.listen(windowEvents[name], handler); };
  });

  function currentWindowLabel() { return mocks.current !== null ? mocks.current : labels.window; }
  function monitor(value) {
    if (value === null || value === undefined) return null;
    return {
      name: value.name,
      size: physicalSize(value.size),
      position: physicalPosition(value.position),
      workArea: { size: physicalSize(value.workArea.size), position: physicalPosition(value.workArea.position) },
      scaleFactor: value.scaleFactor,
    };
  }
  function allWindowLabels() {
    if (mocks.all !== null) return Promise.resolve(mocks.all.slice());
    return windowCall('get_all_windows', {});
  }

  const windowModule = freeze({
    Window: Window,
    getCurrentWindow: function () { return new Window(currentWindowLabel()); },
    getAllWindows: function () {
      return allWindowLabels().then(function (all) { return all.map(function (label) { return new Window(label); }); });
    },
    currentMonitor: function () { return windowCall('current_monitor', { label: currentWindowLabel() }).then(monitor); },
    primaryMonitor: function () { return windowCall('primary_monitor', {}).then(monitor); },
    monitorFromPoint: function (x, y) { return windowCall('monitor_from_point', { x: x, y: y }).then(monitor); },
    availableMonitors: function () {
      return windowCall('available_monitors', {}).then(function (all) { return all.map(monitor); });
    },
    cursorPosition: function () { return windowCall('cursor_position', {}).then(physicalPosition); },
  });

  // ---- webview -----------------------------------------------------------------------------------------

  const webviewCall = plugin('webview');
  const existing = {};  // passed as options: a handle on a web view that is there already

  function creation(promise, self) {
    Object.defineProperty(self, 'created', { value: promise, enumerable: false });
    promise.catch(function () {});  // a page that never looks is not told twice
  }

  class Webview {
    constructor(window, label, options) {
      const windowLabel = window instanceof Window ? window.label : String(window);
      Object.defineProperty(this, 'label', { value: String(label), enumerable: true });
      Object.defineProperty(this, 'window', { value: new Window(windowLabel), enumerable: true });
      if (options === existing) return;
      const given = options || {};
      creation(webviewCall('create_webview', {
        windowLabel: windowLabel,
        options: Object.assign({}, given, { label: this.label }),
      }), this);
    }
    listen(name, handler) { return listen(name, handler, { target: { kind: 'Webview', label: this.label } }); }
    once(name, handler) { return once(name, handler, { target: { kind: 'Webview', label: this.label } }); }
    emit(name, payload) { return event.emit(name, payload); }
    emitTo(target, name, payload) { return event.emitTo(target, name, payload); }
  }
  const webviewQueries = { position: 'webview_position', size: 'webview_size' };
  const webviewActions = {
    show: 'webview_show', hide: 'webview_hide', close: 'webview_close', setFocus: 'set_webview_focus',
    print: 'print', clearAllBrowsingData: 'clear_all_browsing_data', internalToggleDevtools: 'internal_toggle_devtools',
  };
  const webviewSetters = {
    setSize: 'set_webview_size', setPosition: 'set_webview_position', setZoom: 'set_webview_zoom',
    setBackgroundColor: 'set_webview_background_color', setAutoResize: 'set_webview_auto_resize',
  };
  Object.keys(webviewQueries).forEach(function (name) {
    const convert = name === 'size' ? physicalSize : physicalPosition;
    Webview.prototype[name] = function () {
      return webviewCall(webviewQueries[name], { label: this.label }).then(convert);
    };
  });
  Object.keys(webviewActions).forEach(function (name) {
    Webview.prototype[name] = function () { return webviewCall(webviewActions[name], { label: this.label }); };
  });
  Object.keys(webviewSetters).forEach(function (name) {
    Webview.prototype[name] = function (value) {
      return webviewCall(webviewSetters[name], { label: this.label, value: value === undefined ? null : value });
    };
  });
  Webview.prototype.reparent = function (window) {
    return webviewCall('reparent', { label: this.label, window: window instanceof Window ? window.label : window });
  };

  function allWebviews() {
    return webviewCall('get_all_webviews', {}).then(function (all) {
      return all.map(function (view) { return new Webview(view.windowLabel, view.label, existing); });
    });
  }

  const webview = freeze({
    Webview: Webview,
    getCurrentWebview: function () { return new Webview(currentWindowLabel(), labels.webview, existing); },
    getAllWebviews: allWebviews,
  });

  // ---- webviewWindow -----------------------------------------------------------------------------------

  // A window with one web view: the methods of both, the window's where both have one.
  class WebviewWindow extends Window {
    constructor(label, options) {
      super(label);
      Object.defineProperty(this, 'webviewLabel', {
        value: options && options.__webviewLabel ? options.__webviewLabel : String(label),
        enumerable: false,
      });
      if (options === existing || (options && options.__webviewLabel)) return;
      creation(webviewCall('create_webview_window', { options: Object.assign({}, options || {}, { label: this.label }) }), this);
    }
  }
  Object.keys(webviewQueries).forEach(function (name) {
    WebviewWindow.prototype[name] = function () {
      return Webview.prototype[name].call({ label: this.webviewLabel });
    };
  });
  ['setZoom', 'setBackgroundColor', 'setAutoResize'].forEach(function (name) {
    WebviewWindow.prototype[name] = function (value) {
      return Webview.prototype[name].call({ label: this.webviewLabel }, value);
    };
  });
  ['print', 'clearAllBrowsingData', 'internalToggleDevtools'].forEach(function (name) {
    WebviewWindow.prototype[name] = function () { return Webview.prototype[name].call({ label: this.webviewLabel }); };
  });

  const webviewWindow = freeze({
    WebviewWindow: WebviewWindow,
    getCurrentWebviewWindow: function () {
      return new WebviewWindow(currentWindowLabel(), { __webviewLabel: labels.webview });
    },
    getAllWebviewWindows: function () {
      return allWindowLabels().then(function (all) {
        return all.map(function (label) { return new WebviewWindow(label, existing); });
      });
    },
  });

  // ---- path --------------------------------------------------------------------------------------------

  const pathCall = plugin('path');
  const BaseDirectory = freeze({
    Audio: 1, Cache: 2, Config: 3, Data: 4, LocalData: 5, Document: 6, Download: 7, Picture: 8, Public: 9,
    Video: 10, Resource: 11, Temp: 12, AppConfig: 13, AppData: 14, AppLocalData: 15, AppCache: 16, AppLog: 17,
    Desktop: 18, Executable: 19, Font: 20, Home: 21, Runtime: 22, Template: 23,
  });
  const pathModule = {
    BaseDirectory: BaseDirectory,
    sep: function () { return '/'; },
    delimiter: function () { return ':'; },
    resolveResource: function (path) { return pathCall('resolve_directory', { directory: BaseDirectory.Resource, path: path }); },
    join: function () { return pathCall('join', { paths: Array.from(arguments) }); },
    resolve: function () { return pathCall('resolve', { paths: Array.from(arguments) }); },
    normalize: function (path) { return pathCall('normalize', { path: path }); },
    dirname: function (path) { return pathCall('dirname', { path: path }); },
    extname: function (path) { return pathCall('extname', { path: path }); },
    basename: function (path, ext) { return pathCall('basename', ext === undefined ? { path: path } : { path: path, ext: ext }); },
    isAbsolute: function (path) { return pathCall('is_absolute', { path: path }); },
  };
  Object.keys(BaseDirectory).forEach(function (name) {
    const fn = name.charAt(0).toLowerCase() + name.slice(1) + 'Dir';
    pathModule[fn] = function () {
      return pathCall('resolve_directory', { directory: BaseDirectory[name] });
    };
  });
  const path = freeze(pathModule);

  // ---- image -------------------------------------------------------------------------------------------

  const imageCall = plugin('image');
  class Image extends Resource {
    static new(rgba, width, height) {
      return imageCall('new', { rgba: toByteArray(rgba), width: width, height: height }).then(function (rid) { return new Image(rid); });
    }
    static fromBytes(bytes) {
      return imageCall('from_bytes', { bytes: toByteArray(bytes) }).then(function (rid) { return new Image(rid); });
    }
    static fromPath(path) {
      return imageCall('from_path', { path: path }).then(function (rid) { return new Image(rid); });
    }
    rgba() { return imageCall('rgba', { rid: this.rid }).then(function (bytes) { return new Uint8Array(bytes); }); }
    size() { return imageCall('size', { rid: this.rid }); }
  }
  function imageRid(value) {
    if (value === null || value === undefined) return null;
    return value instanceof Resource ? value.rid : value;
  }
  const image = freeze({ Image: Image, transformImage: imageRid });

  // ---- menu --------------------------------------------------------------------------------------------

  const menuCall = plugin('menu');

  // Item actions by item id; the handler channel of each `new` routes activations here.
  const itemActions = new Map();
  function menuHandler() {
    const channel = new Channel();
    channel.onmessage = function (id) {
      const action = itemActions.get(id);
      if (action) action(id);
    };
    return channel;
  }
  // Option objects made on the spot get their id here, so their actions are known before the answer.
  function menuOptions(options) {
    const out = Object.assign({}, options || {});
    if (out.id === undefined || out.id === null) out.id = '__shell_item_' + nextItemId++;
    out.id = String(out.id);
    if (typeof out.action === 'function') itemActions.set(out.id, out.action);
    delete out.action;
    if (out.icon !== undefined) out.icon = imageRid(out.icon);
    if (Array.isArray(out.items)) out.items = out.items.map(menuItemArgument);
    return out;
  }
  function menuItemArgument(item) {
    if (item instanceof MenuItemBase) return [item.rid, item.kind];
    if (Array.isArray(item)) return item;
    return menuOptions(item);
  }
  function itemFromTriple(triple) {
    if (!triple) return null;
    const Kind = menuKinds[triple[2]] || MenuItemBase;
    return new Kind(triple[0], triple[1], triple[2]);
  }
  function position(at) {
    if (at === undefined || at === null) return null;
    return at.toJSON ? at.toJSON() : at;
  }

  class MenuItemBase extends Resource {
    constructor(rid, id, kind) {
      super(rid);
      Object.defineProperty(this, 'id', { value: id, enumerable: true });
      Object.defineProperty(this, 'kind', { value: kind, enumerable: true });
    }
    static newOf(kind, options) {
      const Kind = this;
      return menuCall('new', { kind: kind, options: menuOptions(options), handler: menuHandler() })
        .then(function (answer) { return new Kind(answer[0], answer[1], kind); });
    }
    call(command, args) { return menuCall(command, Object.assign({ rid: this.rid, kind: this.kind }, args || {})); }
  }
  class MenuWithItems extends MenuItemBase {
    append(items) { return this.call('append', { items: [].concat(items).map(menuItemArgument) }); }
    prepend(items) { return this.call('prepend', { items: [].concat(items).map(menuItemArgument) }); }
    insert(items, position) { return this.call('insert', { items: [].concat(items).map(menuItemArgument), position: position }); }
    remove(item) { return this.call('remove', { item: menuItemArgument(item) }); }
    removeAt(position) { return this.call('remove_at', { position: position }).then(itemFromTriple); }
    items() { return this.call('items').then(function (all) { return all.map(itemFromTriple); }); }
    get(id) { return this.call('get', { id: id }).then(itemFromTriple); }
    popup(at, window) {
      const label = window === undefined || window === null ? null : (window instanceof Window ? window.label : String(window));
      return this.call('popup', { window: label, at: position(at) });
    }
    setAsWindowsMenuForNSApp() { return this.call('set_as_windows_menu_for_nsapp'); }
    setAsHelpMenuForNSApp() { return this.call('set_as_help_menu_for_nsapp'); }
  }
  class Menu extends MenuWithItems {
    static new(options) { return MenuItemBase.newOf.call(Menu, 'Menu', options); }
    static default() {
      return menuCall('create_default', {}).then(function (answer) { return new Menu(answer[0], answer[1], 'Menu'); });
    }
    setAsAppMenu() {
      return menuCall('set_as_app_menu', { rid: this.rid }).then(function (previous) {
        return previous ? new Menu(previous[0], previous[1], 'Menu') : null;
      });
    }
    setAsWindowMenu(window) {
      const label = window === undefined ? currentWindowLabel() : (window instanceof Window ? window.label : String(window));
      return menuCall('set_as_window_menu', { rid: this.rid, window: label }).then(function (previous) {
        return previous ? new Menu(previous[0], previous[1], 'Menu') : null;
      });
    }
  }
  function textMethods(Kind) {
    Kind.prototype.text = function () { return this.call('text'); };
    Kind.prototype.setText = function (text) { return this.call('set_text', { text: text }); };
    Kind.prototype.isEnabled = function () { return this.call('is_enabled'); };
    Kind.prototype.setEnabled = function (enabled) { return this.call('set_enabled', { enabled: enabled }); };
  }
  class Submenu extends MenuWithItems {
    static new(options) { return MenuItemBase.newOf.call(Submenu, 'Submenu', options); }
    setIcon(icon) { return this.call('set_icon', { icon: imageRid(icon) }); }
  }
  class MenuItem extends MenuItemBase {
    static new(options) { return MenuItemBase.newOf.call(MenuItem, 'MenuItem', options); }
    setAccelerator(accelerator) { return this.call('set_accelerator', { accelerator: accelerator === undefined ? null : accelerator }); }
  }
  class CheckMenuItem extends MenuItem {
    static new(options) { return MenuItemBase.newOf.call(CheckMenuItem, 'Check', options); }
    isChecked() { return this.call('is_checked'); }
    setChecked(checked) { return this.call('set_checked', { checked: checked }); }
  }
  class IconMenuItem extends MenuItem {
    static new(options) { return MenuItemBase.newOf.call(IconMenuItem, 'Icon', options); }
    setIcon(icon) { return this.call('set_icon', { icon: imageRid(icon) }); }
  }
  class PredefinedMenuItem extends MenuItemBase {
    static new(options) { return MenuItemBase.newOf.call(PredefinedMenuItem, 'Predefined', options); }
    text() { return this.call('text'); }
    setText(text) { return this.call('set_text', { text: text }); }
  }
  [Submenu, MenuItem].forEach(textMethods);
  const menuKinds = {
    Menu: Menu, Submenu: Submenu, MenuItem: MenuItem, Check: CheckMenuItem, Icon: IconMenuItem,
    Predefined: PredefinedMenuItem,
  };
  const menu = freeze({
    Menu: Menu, Submenu: Submenu, MenuItem: MenuItem, CheckMenuItem: CheckMenuItem, IconMenuItem: IconMenuItem,
    PredefinedMenuItem: PredefinedMenuItem,
  });

  // ---- tray --------------------------------------------------------------------------------------------

  const trayCall = plugin('tray');
  class TrayIcon extends Resource {
    constructor(rid, id) {
      super(rid);
      Object.defineProperty(this, 'id', { value: id, enumerable: true });
    }
    static new(options) {
      const given = Object.assign({}, options || {});
      const channel = new Channel();
      const action = given.action;
      channel.onmessage = function (message) { if (typeof action === 'function') action(message); };
      delete given.action;
      if (given.icon !== undefined) given.icon = imageRid(given.icon);
      if (given.menu instanceof MenuItemBase) given.menu = [given.menu.rid, given.menu.kind];
      return trayCall('new', { options: given, handler: channel }).then(function (answer) {
        return new TrayIcon(answer[0], answer[1]);
      });
    }
    static getById(id) {
      return trayCall('get_by_id', { id: id }).then(function (rid) { return rid === null ? null : new TrayIcon(rid, id); });
    }
    static removeById(id) { return trayCall('remove_by_id', { id: id }); }
    setIcon(icon) { return trayCall('set_icon', { rid: this.rid, icon: imageRid(icon) }); }
    setMenu(menu) {
      return trayCall('set_menu', { rid: this.rid, menu: menu ? [menu.rid, menu.kind] : null });
    }
    setTooltip(tooltip) { return trayCall('set_tooltip', { rid: this.rid, tooltip: tooltip === undefined ? null : tooltip }); }
    setTitle(title) { return trayCall('set_title', { rid: this.rid, title: title === undefined ? null : title }); }
    setVisible(visible) { return trayCall('set_visible', { rid: this.rid, visible: visible }); }
    setTempDirPath(path) { return trayCall('set_temp_dir_path', { rid: this.rid, path: path === undefined ? null : path }); }
    setIconAsTemplate(asTemplate) { return trayCall('set_icon_as_template', { rid: this.rid, asTemplate: asTemplate }); }
    setShowMenuOnLeftClick(onLeft) { return trayCall('set_show_menu_on_left_click', { rid: this.rid, onLeft: onLeft }); }
  }
  const tray = freeze({ TrayIcon: TrayIcon });

  // ---- mocks -------------------------------------------------------------------------------------------

  const mocksModule = freeze({
    mockIPC: function (handler) { mocks.ipc = handler; },
    mockWindows: function (current) {
      mocks.current = String(current);
      mocks.all = Array.from(arguments).map(String);
    },
    clearMocks: function () {
      mocks.ipc = null;
      mocks.current = null;
      mocks.all = null;
    },
  });

  // ---- the object --------------------------------------------------------------------------------------

  const api = {};
  function member(name, value) {
    Object.defineProperty(api, name, { value: value, enumerable: true });
  }
  member('core', core);
  member('app', app);
  member('dpi', dpi);
  member('event', event);
  member('image', image);
  member('menu', menu);
  member('mocks', mocksModule);
  member('path', path);
  member('tray', tray);
  member('webview', webview);
  member('webviewWindow', webviewWindow);
  member('window', windowModule);
  Object.defineProperty(api, '__deliver', { value: deliver });
  // Answers that come back as the replies of their calls, in the push's one-text form.
  document.addEventListener('__shell_answer__', function (event) {
    if (typeof event.detail === 'string') deliver(event.detail);
  });
  Object.defineProperty(window, '__SHELL__', { value: api, enumerable: false });
})();
