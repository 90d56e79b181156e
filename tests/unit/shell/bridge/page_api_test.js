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
  // The backend's push: the value travels as JSON text and is never part of script source.
  const deliver = (kind, id, value) => context.__SHELL__.__deliver(kind, id, JSON.stringify(value));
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
  assert.deepEqual(posted[3].args, { target: 'tab-2', event: 'ping', payload: { a: 1 } });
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
  assert.deepEqual(posted[2].args, { value: true });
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

(async () => {
  let failed = 0;
  for (const { name, body } of tests) {
    try {
      await body();
      await tick();
      console.log('ok - ' + name);
    } catch (error) {
      failed++;
      console.log('not ok - ' + name + '\n' + (error && error.stack));
    }
  }
  console.log(`${tests.length - failed} passed, ${failed} failed`);
  process.exit(failed ? 1 : 0);
})();
