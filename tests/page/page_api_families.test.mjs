// The path, image, resources and menu groups of the shell's real page API and relay, with only a
// posting function standing in for the host: what each function sends, and that the
// host's answers and refusals come back to the caller.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { shellScripts, startHarness } from './harness.mjs';

const KEY = 'fedcba9876543210fedcba9876543210';

// The stand-in handler records each request and answers with window.__reply as the host would
// ({ok, value} or {ok: false, error}), or with a null value when none is set.
const HANDLER = `(function () {
  'use strict';
  const requests = [];
  Object.defineProperty(window, '__hostRequests', { value: requests });
  window.__hostPost = function (envelope) {
    const keyEnd = envelope.indexOf('\\n');
    const urlEnd = envelope.indexOf('\\n', keyEnd + 1);
    const request = JSON.parse(envelope.slice(urlEnd + 1));
    requests.push({ url: envelope.slice(keyEnd + 1, urlEnd), key: envelope.slice(0, keyEnd),
                    cmd: request.cmd, args: request.args, fields: Object.keys(request).sort() });
    const reply = Object.assign({ id: request.id }, window.__reply || { ok: true, value: null });
    return Promise.resolve(JSON.stringify(reply));
  };
})();`;

// One row per way of calling: the call as page code writes it, the request it must send, and
// optionally the host's reply and what the caller must get (the reply's value when left out).
const ok = (value) => ({ ok: true, value });
const refused = (error) => ({ ok: false, error });
const HANDLE = { rid: 7, id: 'save', kind: 'MenuItem' };
const ROWS = [
  ["path.basename('/a/b.txt')", 'plugin:path|basename', { path: '/a/b.txt' }, ok('b.txt')],
  ["path.basename('/a/b.txt', '.txt')", 'plugin:path|basename', { path: '/a/b.txt', ext: '.txt' },
    ok('b')],
  ["path.dirname('/a/b')", 'plugin:path|dirname', { path: '/a/b' }, ok('/a')],
  ["path.extname('x.tar.gz')", 'plugin:path|extname', { path: 'x.tar.gz' }, ok('gz')],
  ["path.isAbsolute('/x')", 'plugin:path|is_absolute', { path: '/x' }, ok(true)],
  ["path.normalize('a//b/../c')", 'plugin:path|normalize', { path: 'a//b/../c' }, ok('a/c')],
  ["path.join('a', 'b', 'c')", 'plugin:path|join', { paths: ['a', 'b', 'c'] }, ok('a/b/c')],
  ['path.join()', 'plugin:path|join', { paths: [] }, refused('invalid args `paths`')],
  ["path.resolve('a', '/b')", 'plugin:path|resolve', { paths: ['a', '/b'] }, ok('/b')],
  ["path.resolveDirectory('AppData')", 'plugin:path|resolve_directory',
    { directory: 'AppData' }, ok('/home/t/.local/share/app')],
  ["path.resolveDirectory('Home', 'notes/x.txt')", 'plugin:path|resolve_directory',
    { directory: 'Home', path: 'notes/x.txt' }, ok('/home/t/notes/x.txt')],
  ["path.resolveDirectory('Public')", 'plugin:path|resolve_directory', { directory: 'Public' },
    refused('no Public folder')],

  ['image.new(new Uint8Array([1, 2, 3, 4]), 1, 1)', 'plugin:image|new',
    { rgba: [1, 2, 3, 4], width: 1, height: 1 }, ok({ rid: 3 })],
  ['image.new(new Uint8Array([9, 8, 7, 6]).buffer, 1, 1)', 'plugin:image|new',
    { rgba: [9, 8, 7, 6], width: 1, height: 1 }],
  ['image.fromBytes(new Uint8Array([0, 1, 2, 3, 4]).subarray(1, 3))', 'plugin:image|from_bytes',
    { bytes: [1, 2] }, ok({ rid: 4 })],
  ['image.fromBytes(new DataView(new Uint8Array([5, 6, 7]).buffer, 1))', 'plugin:image|from_bytes',
    { bytes: [6, 7] }],
  ['image.fromBytes([137, 80])', 'plugin:image|from_bytes', { bytes: [137, 80] },
    refused('unsupported image format')],
  ["image.fromPath('/tmp/i.png')", 'plugin:image|from_path', { path: '/tmp/i.png' }, ok({ rid: 5 })],
  ['image.rgba({ rid: 3 })', 'plugin:image|rgba', { rid: 3 }, ok([1, 2, 3, 4]),
    { bytes: [1, 2, 3, 4] }],
  ['image.rgba(3)', 'plugin:image|rgba', { rid: 3 }, ok([]), { bytes: [] }],
  ["image.size({ rid: 3, kind: 'x' })", 'plugin:image|size', { rid: 3 },
    ok({ width: 2, height: 3 })],
  ['resources.close(3)', 'plugin:resources|close', { rid: 3 }],
  ['resources.close({ rid: 3 })', 'plugin:resources|close', { rid: 3 },
    refused('resource id 3 is not open')],

  ["menu.new({ kind: 'Menu', id: 'bar', items: [{ rid: 2 }, 4] })", 'plugin:menu|new',
    { kind: 'Menu', id: 'bar', items: [2, 4] }, ok(HANDLE)],
  ["menu.new({ kind: 'Submenu', text: 'File', items: { rid: 5 } })", 'plugin:menu|new',
    { kind: 'Submenu', text: 'File', items: [5] }],
  ["menu.new({ kind: 'Icon', text: 'Open', icon: { rid: 9 }, accelerator: 'Ctrl+O' })",
    'plugin:menu|new', { kind: 'Icon', text: 'Open', icon: 9, accelerator: 'Ctrl+O' }],
  ["menu.new({ kind: 'Predefined', item: 'Copy', items: null, icon: null })", 'plugin:menu|new',
    { kind: 'Predefined', item: 'Copy', items: null, icon: null }],
  ['menu.new()', 'plugin:menu|new', {}, refused('missing required key kind')],
  ['menu.createDefault()', 'plugin:menu|create_default', {}, ok(HANDLE)],
  ['menu.append({ rid: 1 }, [{ rid: 2 }, 3])', 'plugin:menu|append', { rid: 1, items: [2, 3] }],
  ['menu.prepend(1, { rid: 2 })', 'plugin:menu|prepend', { rid: 1, items: [2] }],
  ['menu.insert({ rid: 1 }, [2], 0)', 'plugin:menu|insert', { rid: 1, items: [2], position: 0 }],
  ['menu.append(1, [2])', 'plugin:menu|append', { rid: 1, items: [2] },
    refused('menu `bar` would nest submenus more than 64 levels deep, the most a menu may have')],
  ['menu.remove({ rid: 1 }, { rid: 2 })', 'plugin:menu|remove', { rid: 1, item: 2 }],
  ['menu.removeAt({ rid: 1 }, 2)', 'plugin:menu|remove_at', { rid: 1, position: 2 }, ok(HANDLE)],
  ['menu.items(1)', 'plugin:menu|items', { rid: 1 }, ok([HANDLE])],
  ["menu.get(1, 'save')", 'plugin:menu|get', { rid: 1, id: 'save' }, ok(HANDLE)],
  ['menu.popup({ rid: 1 })', 'plugin:menu|popup', { rid: 1 }],
  ["menu.popup(1, { x: 10, y: 20, z: 1 }, 'main')", 'plugin:menu|popup',
    { rid: 1, at: { x: 10, y: 20 }, window: 'main' }],
  ['menu.setAsAppMenu({ rid: 1 })', 'plugin:menu|set_as_app_menu', { rid: 1 }],
  ['menu.setAsWindowMenu(1)', 'plugin:menu|set_as_window_menu', { rid: 1 }],
  ["menu.setAsWindowMenu(1, 'other')", 'plugin:menu|set_as_window_menu',
    { rid: 1, window: 'other' }],
  ['menu.setAsWindowsMenuForNSApp(1)', 'plugin:menu|set_as_windows_menu_for_nsapp', { rid: 1 },
    refused('set_as_windows_menu_for_nsapp is not supported on this platform')],
  ['menu.setAsHelpMenuForNSApp({ rid: 1 })', 'plugin:menu|set_as_help_menu_for_nsapp', { rid: 1 },
    refused('set_as_help_menu_for_nsapp is not supported on this platform')],
  ['menu.text(7)', 'plugin:menu|text', { rid: 7 }, ok('Save')],
  ["menu.setText({ rid: 7 }, 'Save as')", 'plugin:menu|set_text', { rid: 7, text: 'Save as' }],
  ['menu.isEnabled(7)', 'plugin:menu|is_enabled', { rid: 7 }, ok(false)],
  ['menu.setEnabled(7, false)', 'plugin:menu|set_enabled', { rid: 7, enabled: false }],
  ['menu.isChecked(7)', 'plugin:menu|is_checked', { rid: 7 }, ok(true)],
  ['menu.setChecked(7, true)', 'plugin:menu|set_checked', { rid: 7, checked: true }],
  ["menu.setAccelerator(7, 'Ctrl+S')", 'plugin:menu|set_accelerator',
    { rid: 7, accelerator: 'Ctrl+S' }],
  ['menu.setAccelerator(7)', 'plugin:menu|set_accelerator', { rid: 7, accelerator: null }],
  ['menu.setIcon(7, { rid: 9 })', 'plugin:menu|set_icon', { rid: 7, icon: 9 }],
  ['menu.setIcon(7)', 'plugin:menu|set_icon', { rid: 7, icon: null }],
];

let harness;
let scripts;
before(async () => {
  harness = await startHarness();
  scripts = [HANDLER, ...(await shellScripts('window.__hostPost', KEY))];
});
after(async () => {
  await harness?.stop();
});

describe('path, image, resources and menu groups of the page API', () => {
  test('each function sends its command and arguments and hands back the answer', async () => {
    const { page, errors, close } = await harness.open('links.html', { scripts });
    try {
      const seen = await page.evaluate(async (rows) => {
        const out = [];
        for (const [call, , , reply] of rows) {
          window.__reply = reply;
          const before = window.__hostRequests.length;
          let outcome;
          try {
            const value = await new Function('api', `return api.${call};`)(window.__TAVREL__);
            outcome = value instanceof Uint8Array
              ? { resolved: { bytes: Array.from(value) } }
              : { resolved: value === undefined ? 'undefined' : value };
          } catch (error) {
            outcome = { rejected: String(error) };
          }
          out.push({ sent: window.__hostRequests.slice(before), outcome });
        }
        return out;
      }, ROWS);

      assert.equal(seen.length, ROWS.length);
      ROWS.forEach(([call, cmd, args, reply = ok(null), result], i) => {
        const { sent, outcome } = seen[i];
        assert.deepEqual(sent, [{ url: `${harness.origin}/links.html`, key: KEY, cmd, args,
                                  fields: ['args', 'cmd', 'id'] }], call);
        const expected = reply.ok
          ? { resolved: result ?? reply.value }
          : { rejected: reply.error };
        assert.deepEqual(outcome, expected, call);
      });
      assert.deepEqual(errors, []);
    } finally {
      await close();
    }
  });

  test('menu events reach the handler given to menu.onEvent until it is removed', async () => {
    const { page, close } = await harness.open('links.html', { scripts });
    try {
      const seen = await page.evaluate(async () => {
        const got = [];
        const stop = await window.__TAVREL__.menu.onEvent((message) => got.push(message));
        const deliver = (event, payload) => window.__tavrelDeliver(JSON.stringify({ event, payload }));
        deliver('tavrel://menu-event', 'save');
        deliver('tavrel://other-event', 'ignored');
        await stop();
        deliver('tavrel://menu-event', 'after');
        return { got, sent: window.__hostRequests.map((r) => [r.cmd, r.args]) };
      });
      assert.equal(seen.got.length, 1);
      assert.equal(seen.got[0].event, 'tavrel://menu-event');
      assert.equal(seen.got[0].payload, 'save');
      const handler = seen.sent[0][1].handler;
      assert.deepEqual(seen.sent, [
        ['plugin:event|listen', { event: 'tavrel://menu-event', handler }],
        ['plugin:event|unlisten', { event: 'tavrel://menu-event', eventId: handler }],
      ]);
      assert.equal(seen.got[0].id, handler);
    } finally {
      await close();
    }
  });
});
