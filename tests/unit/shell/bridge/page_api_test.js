// The page API scripts run in a fresh context with a stand-in window and document; a fake relay plays
// the shell: it reads each call and answers through __deliver as the backend does (JSON text arguments).
'use strict';
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');

const scriptsDir = process.argv[2];
const read = (name) => fs.readFileSync(path.join(scriptsDir, name), 'utf8');
const pluginScripts = ['clipboard-manager', 'log', 'opener', 'os', 'process', 'updater'].map((p) =>
  read(path.join('plugins', p + '.js')));

class CustomEventStandIn extends Event {
  constructor(type, options) {
    super(type);
    this.detail = options && options.detail;
  }
}

function makePage({ withApi = true } = {}) {
  const document = new EventTarget();
  const posted = [];
  const context = vm.createContext({
    EventTarget, Event, CustomEvent: CustomEventStandIn, URL, console, Promise, JSON, Map, Object, String,
    Boolean, Error,
  });
  context.window = context;
  context.document = document;
  context.location = { origin: 'http://localhost:1234' };
  context.window.__SHELL_LABELS__ = { webview: 'tab-1', window: 'win-1' };
  // The relay: what reaches the shell's handler.
  document.addEventListener('__shell_invoke__', (event) => posted.push(JSON.parse(event.detail)));
  if (withApi) vm.runInContext(read('api.js'), context);
  for (const script of pluginScripts) vm.runInContext(script, context);
  // The backend's push: one text of kind, id and the value's JSON, never part of script source.
  const deliver = (kind, id, value) => context.__SHELL__.__deliver(`${kind} ${id} ${JSON.stringify(value)}`);
  return { context, posted, deliver, document };
}

const tick = () => new Promise((resolve) => setImmediate(resolve));
const tests = [];
const test = (name, body) => tests.push({ name, body });

test('invoke resolves and rejects with the answered values', async () => {
  const { context, posted, deliver } = makePage();
  const ok = context.__SHELL__.core.invoke('plugin:window-manager|add_tab', { url: 'http://localhost/x' });
  const bad = context.__SHELL__.core.invoke('plugin:window-manager|save_state');
  assert.equal(posted.length, 2);
  assert.deepEqual(posted[0].args, { url: 'http://localhost/x' });
  assert.equal(posted[0].cmd, 'plugin:window-manager|add_tab');
  assert.deepEqual(posted[1].args, {});
  deliver('resolve', posted[0].id, 'new-tab-id');
  deliver('reject', posted[1].id, 'Command plugin:window-manager|save_state not allowed by ACL');
  assert.equal(await ok, 'new-tab-id');
  await assert.rejects(bad, (error) => error === 'Command plugin:window-manager|save_state not allowed by ACL');
  // A second answer to the same call changes nothing.
  deliver('resolve', posted[0].id, 'again');
});

test('answers that come back as the replies of their calls, through the relay, settle them', async () => {
  const document = new EventTarget();
  const context = vm.createContext({ EventTarget, Event, CustomEvent: CustomEventStandIn, URL, console, Promise, JSON,
    Map, Object, String, Boolean, Error });
  context.window = context;
  context.document = document;
  context.location = { origin: 'http://localhost:1234' };
  context.window.__SHELL_LABELS__ = { webview: 'tab-1', window: 'win-1' };
  // The shell's handler: answers each call in its reply, in the push's one-text form; drops the third.
  const received = [];
  context.webkit = { messageHandlers: { __shell__: { postMessage(text) {
    const call = JSON.parse(text);
    received.push(call.cmd);
    if (call.cmd.endsWith('platform')) return Promise.resolve(`resolve ${call.id} "linux"`);
    if (call.cmd.endsWith('save_state')) return Promise.resolve(`reject ${call.id} "not allowed"`);
    return Promise.reject(new Error('dropped'));
  } } } };
  vm.runInContext(read('api.js'), context);
  vm.runInContext(read('relay.js'), context);
  const ok = context.__SHELL__.core.invoke('plugin:os|platform');
  const refused = context.__SHELL__.core.invoke('plugin:window-manager|save_state');
  let dropped = 'pending';
  context.__SHELL__.core.invoke('plugin:os|arch').then(() => { dropped = 'settled'; }, () => { dropped = 'settled'; });
  assert.equal(await ok, 'linux');
  await assert.rejects(refused, (error) => error === 'not allowed');
  await tick();
  assert.equal(dropped, 'pending');  // the shell never answered it; nothing made up an answer
  assert.deepEqual(received, ['plugin:os|platform', 'plugin:window-manager|save_state', 'plugin:os|arch']);
});

test('a reply that looks like script is only ever data', async () => {
  const { context, posted, deliver } = makePage();
  context.pwned = false;
  const call = context.__SHELL__.core.invoke('plugin:os|platform');
  const hostile = '"); window.pwned = true; ("</script><script>window.pwned = true</script>';
  deliver('resolve', posted[0].id, hostile);
  assert.equal(await call, hostile);
  assert.equal(context.pwned, false);
});

test('channels travel as references and deliver in order', async () => {
  const { context, posted, deliver } = makePage();
  const channel = new context.__SHELL__.core.Channel();
  const seen = [];
  channel.onmessage = (value) => seen.push(value);
  context.__SHELL__.core.invoke('plugin:window-manager|subscribe_to_tab_events', { onEvent: channel });
  assert.equal(posted[0].args.onEvent, '__CHANNEL__:' + channel.id);
  for (let i = 0; i < 5; i++) deliver('channel', channel.id, { event: 'tabAdded', data: i });
  deliver('channel', 9999, 'nobody listens');
  assert.deepEqual(seen.map((m) => m.data), [0, 1, 2, 3, 4]);
});

test('a throwing channel handler does not stop later messages', () => {
  const { context, deliver } = makePage();
  context.console = { error() {} };
  const channel = new context.__SHELL__.core.Channel();
  const seen = [];
  channel.onmessage = (value) => {
    seen.push(value);
    throw new Error('handler bug');
  };
  deliver('channel', channel.id, 1);
  deliver('channel', channel.id, 2);
  assert.deepEqual(seen, [1, 2]);
});

test('events: listen gives an unlisten function, handlers get {event, payload, id}', async () => {
  const { context, posted, deliver } = makePage();
  const got = [];
  const listening = context.__SHELL__.event.listen('tabAdded', (message) => got.push(message));
  const listen = posted[0];
  assert.equal(listen.cmd, 'plugin:event|listen');
  assert.equal(listen.args.event, 'tabAdded');
  const handlerId = Number(listen.args.handler.split(':')[1]);
  deliver('resolve', listen.id, 42);
  const unlisten = await listening;
  deliver('channel', handlerId, { event: 'tabAdded', payload: { id: 't' }, id: 42 });
  assert.deepEqual(got, [{ event: 'tabAdded', payload: { id: 't' }, id: 42 }]);
  unlisten();
  assert.deepEqual(posted[1].args, { event: 'tabAdded', eventId: 42 });
  deliver('channel', handlerId, { event: 'tabAdded', payload: 2, id: 42 });
  assert.equal(got.length, 1);

  context.__SHELL__.event.emit('ping');
  context.__SHELL__.event.emitTo('tab-2', 'ping', { a: 1 });
  assert.deepEqual(posted[2], { id: posted[2].id, cmd: 'plugin:event|emit', args: { event: 'ping', payload: null } });
  assert.deepEqual(posted[3].args, { target: { kind: 'Window', label: 'tab-2' }, event: 'ping', payload: { a: 1 } });
});

test('window, webview and app modules', () => {
  const { context, posted } = makePage();
  const win = context.__SHELL__.window.getCurrentWindow();
  assert.equal(win.label, 'win-1');
  assert.equal(context.__SHELL__.webview.getCurrentWebview().label, 'tab-1');
  win.minimize();
  win.toggleMaximize();
  win.setFullscreen(1);
  win.startDragging();
  win.close();
  context.__SHELL__.app.getVersion();
  assert.deepEqual(posted.map((p) => p.cmd), ['plugin:window|minimize', 'plugin:window|toggle_maximize',
    'plugin:window|set_fullscreen', 'plugin:window|start_dragging', 'plugin:window|close', 'plugin:app|version']);
  assert.deepEqual(posted[2].args, { label: 'win-1', value: true });
});

test('plugin members are read-only and the API object cannot be replaced', () => {
  const { context } = makePage();
  const shell = context.__SHELL__;
  for (const name of ['clipboardManager', 'log', 'opener', 'os', 'process', 'updater']) {
    assert.ok(shell[name], name);
    const before = shell[name];
    assert.throws(() => { shell[name] = null; }, TypeError);
    assert.equal(shell[name], before, name);
  }
  assert.throws(() => { context.__SHELL__ = { fake: true }; }, TypeError);
  assert.equal(context.__SHELL__, shell);
});

test('plugin scripts do nothing without the API object', () => {
  const { context } = makePage({ withApi: false });
  assert.equal(context.__SHELL__, undefined);
});

test('clicks on links that leave the origin go to the opener', () => {
  const { context, posted, document } = makePage();
  const click = (href, extra = {}) => {
    const event = new Event('click', { cancelable: true });
    Object.assign(event, { button: 0, metaKey: false, ctrlKey: false, shiftKey: false, altKey: false }, extra);
    Object.defineProperty(event, 'target', { value: { tagName: 'A', href, parentElement: null } });
    document.baseURI = 'http://localhost:1234/app/';
    document.dispatchEvent(event);
    return event.defaultPrevented;
  };
  assert.equal(click('https://example.org/page'), true);
  assert.equal(posted.at(-1).cmd, 'plugin:opener|open_url');
  assert.equal(posted.at(-1).args.url, 'https://example.org/page');
  const count = posted.length;
  assert.equal(click('http://localhost:1234/app/other'), false);
  assert.equal(click('javascript:alert(1)'), false);
  assert.equal(click('https://example.org/', { ctrlKey: true }), false);
  assert.equal(posted.length, count);
  void context;
});

// Values made inside the page's context, compared as data.
const plain = (value) => JSON.parse(JSON.stringify(value));

test('the API object has the twelve modules', () => {
  const { context } = makePage();
  const shell = context.__SHELL__;
  assert.deepEqual(Object.keys(shell).slice(0, 12), ['core', 'app', 'dpi', 'event', 'image', 'menu', 'mocks', 'path',
    'tray', 'webview', 'webviewWindow', 'window']);
  assert.equal(shell.core.isShell(), true);
});

test('functions call the command of the contract with its arguments', () => {
  const { context, posted } = makePage();
  const shell = context.__SHELL__;
  const win = shell.window.getCurrentWindow();
  const other = new shell.window.Window('main2');
  const cases = [
    [() => win.outerSize(), 'plugin:window|outer_size', { label: 'win-1' }],
    [() => other.isVisible(), 'plugin:window|is_visible', { label: 'main2' }],
    [() => win.theme(), 'plugin:window|theme', { label: 'win-1' }],
    [() => win.setSize(new shell.dpi.LogicalSize(300, 200)), 'plugin:window|set_size',
      { label: 'win-1', value: { type: 'Logical', width: 300, height: 200 } }],
    [() => shell.window.currentMonitor(), 'plugin:window|current_monitor', { label: 'win-1' }],
    [() => shell.window.monitorFromPoint(10, 20), 'plugin:window|monitor_from_point', { x: 10, y: 20 }],
    [() => shell.window.cursorPosition(), 'plugin:window|cursor_position', {}],
    [() => shell.window.getAllWindows(), 'plugin:window|get_all_windows', {}],
    [() => shell.app.getIdentifier(), 'plugin:app|identifier', {}],
    [() => shell.app.getShellVersion(), 'plugin:app|shell_version', {}],
    [() => shell.app.getBundleType(), 'plugin:app|bundle_type', {}],
    [() => shell.path.appDataDir(), 'plugin:path|resolve_directory', { directory: 14 }],
    [() => shell.path.templateDir(), 'plugin:path|resolve_directory', { directory: 23 }],
    [() => shell.path.join('a', 'b'), 'plugin:path|join', { paths: ['a', 'b'] }],
    [() => shell.path.basename('/a/b.js', '.js'), 'plugin:path|basename', { path: '/a/b.js', ext: '.js' }],
    [() => shell.path.isAbsolute('x'), 'plugin:path|is_absolute', { path: 'x' }],
    [() => shell.webview.getCurrentWebview().size(), 'plugin:webview|webview_size', { label: 'tab-1' }],
    [() => shell.webview.getAllWebviews(), 'plugin:webview|get_all_webviews', {}],
    [() => new shell.webview.Webview(win, 'child', { url: '/x', x: 1, y: 2, width: 3, height: 4 }),
      'plugin:webview|create_webview',
      { windowLabel: 'win-1', options: { url: '/x', x: 1, y: 2, width: 3, height: 4, label: 'child' } }],
    [() => new shell.webviewWindow.WebviewWindow('pop', { url: '/p', title: 'P' }), 'plugin:webview|create_webview_window',
      { options: { url: '/p', title: 'P', label: 'pop' } }],
    [() => new shell.core.Resource(7).close(), 'plugin:resources|close', { rid: 7 }],
    [() => shell.image.Image.new(new Uint8Array([1, 2, 3, 4]), 1, 1), 'plugin:image|new',
      { rgba: [1, 2, 3, 4], width: 1, height: 1 }],
  ];
  for (const [call, cmd, args] of cases) {
    const before = posted.length;
    call();
    assert.equal(posted.length, before + 1, cmd);
    assert.equal(posted.at(-1).cmd, cmd);
    assert.deepEqual(posted.at(-1).args, args, cmd);
  }
  assert.equal(shell.path.sep(), '/');
  assert.equal(shell.path.delimiter(), ':');
});

test('answers become the API types', async () => {
  const { context, posted, deliver } = makePage();
  const shell = context.__SHELL__;
  const size = shell.window.getCurrentWindow().innerSize();
  deliver('resolve', posted[0].id, { width: 1600, height: 1200 });
  const got = await size;
  assert.equal(got.type, 'Physical');
  assert.deepEqual(plain(got.toLogical(2)), { type: 'Logical', width: 800, height: 600 });
  const monitor = shell.window.primaryMonitor();
  const wire = { name: 'M', size: { width: 10, height: 20 }, position: { x: 1, y: 2 },
    workArea: { size: { width: 10, height: 18 }, position: { x: 1, y: 2 } }, scaleFactor: 2 };
  deliver('resolve', posted[1].id, wire);
  const got_monitor = await monitor;
  assert.equal(got_monitor.name, 'M');
  assert.equal(got_monitor.scaleFactor, 2);
  assert.deepEqual(plain(got_monitor.workArea.size), { type: 'Physical', width: 10, height: 18 });
  assert.deepEqual(plain(got_monitor.position.toLogical(2)), { type: 'Logical', x: 0.5, y: 1 });
  const rgba = new shell.image.Image(3).rgba();
  deliver('resolve', posted[2].id, [9, 8]);
  assert.deepEqual(Array.from(await rgba), [9, 8]);
  assert.equal((await rgba).constructor.name, 'Uint8Array');
});

test('menu items made on the spot route their activations to their actions', async () => {
  const { context, posted, deliver } = makePage();
  const shell = context.__SHELL__;
  const seen = [];
  const made = shell.menu.Menu.new({ items: [{ text: 'Open', action: (id) => seen.push(id) }, { id: 'quit', text: 'Quit' }] });
  const call = posted[0];
  assert.equal(call.cmd, 'plugin:menu|new');
  assert.equal(call.args.kind, 'Menu');
  const open = call.args.options.items[0];
  assert.equal(typeof open.id, 'string');
  assert.equal(open.action, undefined);
  assert.equal(call.args.options.items[1].id, 'quit');
  deliver('resolve', call.id, [5, 'menu-id']);
  const menu = await made;
  assert.equal(menu.rid, 5);
  deliver('channel', Number(call.args.handler.split(':')[1]), open.id);
  assert.deepEqual(plain(seen), [open.id]);
  menu.append([menu]);
  assert.deepEqual(posted[1].args, { rid: 5, kind: 'Menu', items: [[5, 'Menu']] });
});

test('mocks answer calls in the page and name the windows', async () => {
  const { context, posted } = makePage();
  const shell = context.__SHELL__;
  shell.mocks.mockIPC((cmd, args) => ({ cmd, args }));
  shell.mocks.mockWindows('main', 'other');
  assert.equal(shell.window.getCurrentWindow().label, 'main');
  assert.deepEqual(plain((await shell.window.getAllWindows()).map((w) => w.label)), ['main', 'other']);
  assert.deepEqual(plain(await shell.app.getName()), { cmd: 'plugin:app|name', args: {} });
  assert.equal(posted.length, 0);
  shell.mocks.clearMocks();
  assert.equal(shell.window.getCurrentWindow().label, 'win-1');
  shell.app.getName();
  assert.equal(posted.length, 1);
});

test('window events listen on the window as target; once stops after the first', async () => {
  const { context, posted, deliver } = makePage();
  const shell = context.__SHELL__;
  const sizes = [];
  const listening = new shell.window.Window('main2').onResized((event) => sizes.push(event.payload));
  assert.deepEqual(posted[0].args.target, { kind: 'Window', label: 'main2' });
  assert.equal(posted[0].args.event, 'shell://resize');
  deliver('resolve', posted[0].id, 1);
  await listening;
  deliver('channel', Number(posted[0].args.handler.split(':')[1]), { event: 'shell://resize', id: 1, payload: { width: 5, height: 6 } });
  assert.deepEqual(plain(sizes), [{ width: 5, height: 6 }]);

  const heard = [];
  const once = shell.event.once('ping', (m) => heard.push(m.payload));
  const listen = posted[1];
  deliver('resolve', listen.id, 2);
  await once;
  const channel = Number(listen.args.handler.split(':')[1]);
  deliver('channel', channel, { event: 'ping', id: 2, payload: 1 });
  deliver('channel', channel, { event: 'ping', id: 2, payload: 2 });
  assert.deepEqual(plain(heard), [1]);
  assert.equal(posted[2].cmd, 'plugin:event|unlisten');
});

// A test waiting on a promise that never settles leaves nothing to run, and node would end quietly with
// success: the run counts as failed unless every test got to its end.
let running = null;
process.on('exit', (code) => {
  if (running === null) return;
  console.log('not ok - ' + running + '\n  it never finished (a promise it waits on never settled)');
  process.exitCode = 1;
});

(async () => {
  let failed = 0;
  for (const { name, body } of tests) {
    running = name;
    try {
      await body();
      await tick();
      console.log('ok - ' + name);
    } catch (error) {
      failed++;
      console.log('not ok - ' + name + '\n' + (error && error.stack));
    }
  }
  running = null;
  console.log(`${tests.length - failed} passed, ${failed} failed`);
  process.exit(failed ? 1 : 0);
})();
