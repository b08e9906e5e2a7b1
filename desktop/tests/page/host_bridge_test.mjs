// Runs the page bridge, exactly as the program builds it, against fake web-view and loopback
// hosts. Usage: node host_bridge_test.mjs <path of quivra_print_bridge_script>
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import test from 'node:test';
import vm from 'node:vm';

const printer = process.argv[2];
const scriptFor = (...args) => execFileSync(printer, args, { encoding: 'utf8' });

// A page with the bridge injected; `host` supplies the globals the transport uses.
function page(script, host = {}) {
  const thrownLater = [];
  const context = vm.createContext({
    setTimeout: (fn) => {
      try {
        fn();
      } catch (error) {
        thrownLater.push(error);
      }
    },
    encodeURIComponent,
    ...host,
  });
  vm.runInContext(script, context);
  return { context, bridge: context.__QUIVRA_HOST__, thrownLater };
}

function webViewPage(post) {
  const sent = [];
  const handler = {
    postMessage(message) {
      sent.push(message);
      return post(message);
    },
  };
  const result = page(scriptFor('web_view'), { webkit: { messageHandlers: { quivra: handler } } });
  return { ...result, sent };
}

// The settled state of a promise: ['resolved', value] or ['rejected', reason].
const settle = (promise) =>
  promise.then(
    (value) => ['resolved', value],
    (reason) => ['rejected', reason],
  );

test('the global is frozen, cannot be replaced and survives a second injection', () => {
  const { context, bridge } = webViewPage(() => Promise.resolve('{"ok":true,"value":null}'));
  assert.equal(typeof bridge.invoke, 'function');
  assert.equal(typeof bridge.listen, 'function');
  assert.equal(typeof bridge.__dispatch, 'function');
  assert.ok(Object.isFrozen(bridge));
  assert.throws(() => vm.runInContext('"use strict"; __QUIVRA_HOST__ = {};', context));
  assert.throws(() => vm.runInContext('"use strict"; __QUIVRA_HOST__.invoke = null;', context));
  vm.runInContext('try { delete globalThis.__QUIVRA_HOST__; } catch (error) {}', context);
  const descriptor = vm.runInContext(
    'Object.getOwnPropertyDescriptor(globalThis, "__QUIVRA_HOST__")',
    context,
  );
  assert.equal(descriptor.configurable, false);
  assert.equal(descriptor.writable, false);
  vm.runInContext(scriptFor('web_view'), context);
  assert.equal(vm.runInContext('__QUIVRA_HOST__', context), bridge);
});

test('invoke sends the call and settles with the reply, rejecting with plain text', async () => {
  const circular = {};
  circular.self = circular;
  const rows = [
    {
      name: 'no arguments',
      call: ['get_desktop_status'],
      reply: () => Promise.resolve('{"ok":true,"value":{"version":"0.1.6","os":"linux"}}'),
      sent: '{"cmd":"get_desktop_status","args":null}',
      outcome: ['resolved', { version: '0.1.6', os: 'linux' }],
    },
    {
      name: 'object arguments',
      call: ['sanitize_text', { input: 'Anna', modeOverride: null }],
      reply: () => Promise.resolve('{"ok":true,"value":null}'),
      sent: '{"cmd":"sanitize_text","args":{"input":"Anna","modeOverride":null}}',
      outcome: ['resolved', null],
    },
    {
      name: 'reply without a value',
      call: ['hide_toast_overlay'],
      reply: () => Promise.resolve('{"ok":true}'),
      outcome: ['resolved', null],
    },
    {
      name: 'command error',
      call: ['set_size', {}],
      reply: () => Promise.resolve('{"ok":false,"error":"Unknown command: set_size"}'),
      outcome: ['rejected', 'Unknown command: set_size'],
    },
    {
      name: 'reply already parsed',
      call: ['x'],
      reply: () => Promise.resolve({ ok: false, error: 'Fail-closed: too large.' }),
      outcome: ['rejected', 'Fail-closed: too large.'],
    },
    {
      name: 'unreadable reply',
      call: ['x'],
      reply: () => Promise.resolve('<html>'),
      outcome: ['rejected', 'The desktop host sent an unreadable reply.'],
    },
    {
      name: 'reply of another shape',
      call: ['x'],
      reply: () => Promise.resolve('{"value":1}'),
      outcome: ['rejected', 'The desktop host sent an unreadable reply.'],
    },
    {
      name: 'handler rejects with an error object',
      call: ['x'],
      reply: () => Promise.reject(new Error('handler gone')),
      outcome: ['rejected', 'handler gone'],
    },
    {
      name: 'handler throws',
      call: ['x'],
      reply: () => {
        throw new Error('not allowed');
      },
      outcome: ['rejected', 'not allowed'],
    },
    {
      name: 'arguments that cannot be sent',
      call: ['x', circular],
      reply: () => Promise.resolve('{"ok":true,"value":1}'),
      sent: null,
    },
  ];
  for (const row of rows) {
    const { bridge, sent } = webViewPage(row.reply);
    const [state, value] = await settle(bridge.invoke(...row.call));
    if (row.sent === null) {
      assert.equal(sent.length, 0, row.name);
      assert.equal(state, 'rejected', row.name);
      assert.equal(typeof value, 'string', row.name);
      continue;
    }
    if (row.sent !== undefined) assert.deepEqual(sent, [row.sent], row.name);
    assert.equal(state, row.outcome[0], row.name);
    assert.deepEqual(JSON.parse(JSON.stringify(value)), row.outcome[1], row.name);
    if (state === 'rejected') assert.equal(typeof value, 'string', row.name);
  }
});

test('listen delivers payloads of its event until unsubscribed', async () => {
  const { bridge, thrownLater } = webViewPage(() => Promise.resolve('{"ok":true,"value":null}'));
  const seen = [];
  const record = (tag) => (payload) => seen.push([tag, payload]);
  const stopA = await bridge.listen('quivra://history-updated', record('a'));
  await bridge.listen('quivra://history-updated', () => {
    throw new Error('view failed');
  });
  const stopB = await bridge.listen('quivra://history-updated', record('b'));
  await bridge.listen('quivra://hud-opened', record('hud'));
  const shared = record('twice');
  const stopFirst = await bridge.listen('quivra://open-view', shared);
  await bridge.listen('quivra://open-view', shared);

  bridge.__dispatch('quivra://history-updated', 'Shield armed via tray');
  bridge.__dispatch('quivra://hud-opened', null);
  bridge.__dispatch('quivra://open-view', 'history');
  bridge.__dispatch('quivra://scan-progress', { stage: 'done' });
  stopA();
  stopA();
  stopFirst();
  bridge.__dispatch('quivra://history-updated', 'Shield paused via tray');
  bridge.__dispatch('quivra://open-view', 'history');
  stopB();

  assert.deepEqual(seen, [
    ['a', 'Shield armed via tray'],
    ['b', 'Shield armed via tray'],
    ['hud', null],
    ['twice', 'history'],
    ['twice', 'history'],
    ['b', 'Shield paused via tray'],
    ['twice', 'history'],
  ]);
  assert.equal(thrownLater.length, 2);
  assert.equal(await settle(bridge.listen('x', 'not a function')).then((s) => s[0]), 'rejected');
});

test('loopback transport posts with the token and listens on one event stream', async () => {
  const token = 'a"b&c d';
  const requests = [];
  const streams = [];
  class FakeEventSource {
    constructor(url) {
      this.url = url;
      streams.push(this);
    }
  }
  const fetch = (url, init) => {
    requests.push({ url, init });
    return Promise.resolve({ text: () => Promise.resolve('{"ok":true,"value":"0.1.6"}') });
  };
  const { bridge } = page(scriptFor('loopback', token), { fetch, EventSource: FakeEventSource });

  assert.equal(await bridge.invoke('get_desktop_status'), '0.1.6');
  assert.equal(requests.length, 1);
  assert.equal(requests[0].url, '/__bridge/invoke');
  assert.equal(requests[0].init.method, 'POST');
  assert.equal(requests[0].init.headers['X-Quivra-Token'], token);
  assert.equal(requests[0].init.body, '{"cmd":"get_desktop_status","args":null}');

  const seen = [];
  let resolved = false;
  const listening = bridge.listen('quivra://toast-show', (payload) => seen.push(payload)).then(
    (stop) => {
      resolved = true;
      return stop;
    },
  );
  const second = bridge.listen('quivra://history-updated', (payload) => seen.push(payload));
  await new Promise((resolve) => setImmediate(resolve));
  assert.equal(streams.length, 1);
  assert.equal(streams[0].url, '/__bridge/events?token=' + encodeURIComponent(token));
  assert.equal(resolved, false, 'listening must wait until the stream is open');
  streams[0].onopen();
  const stop = await listening;
  await second;

  streams[0].onmessage({ data: '{"event":"quivra://toast-show","payload":{"id":"t1"}}' });
  streams[0].onmessage({ data: 'not json' });
  streams[0].onmessage({ data: '{"event":"quivra://history-updated","payload":"Z\\u00fcrich"}' });
  stop();
  streams[0].onmessage({ data: '{"event":"quivra://toast-show","payload":{"id":"t2"}}' });
  assert.deepEqual(JSON.parse(JSON.stringify(seen)), [{ id: 't1' }, 'Zürich']);
});
