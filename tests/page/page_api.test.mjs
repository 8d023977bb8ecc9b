// The shell's page API and relay in a real Chromium, with only a posting function standing in
// for the host. (Chromium has no isolated script worlds here, so both scripts share
// the page's world; the isolation itself is exercised against the real engine end to end.)
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { shellScripts, startHarness } from './harness.mjs';

const KEY = 'fedcba9876543210fedcba9876543210';

// The host stand-in: records every posted request and answers only when the test says so, so
// that the order of replies is the test's to choose. Like the host, it takes the relay's batches
// (the calls of one task in one message, behind the document's token) apart and answers each
// call on its own: the replies given before the batch is closed (by __close, or by its last call
// being answered or dropped) travel together as the message's reply; each one given after goes
// to the relay alone, through __tavrelReply with the batch's token.
const HOST = `(function () {
  const posted = [];
  const messages = [];
  const waiting = new Map();
  const open = [];
  Object.defineProperty(window, '__posted', { value: posted });
  Object.defineProperty(window, '__messages', { value: messages });
  Object.defineProperty(window, '__tokens', { value: [] });
  Object.defineProperty(window, '__answer', {
    value: function (id, reply) {
      waiting.get(id)(JSON.stringify(Object.assign({ id: id }, reply)));
      waiting.delete(id);
    },
  });
  Object.defineProperty(window, '__drop', {
    value: function (id) { waiting.get(id)(''); waiting.delete(id); },
  });
  Object.defineProperty(window, '__close', {
    value: function () { while (open.length > 0) open[0].close(); },
  });
  window.__hostPost = function (text) {
    const batch = text.startsWith('\\x1e');
    const tokenEnd = batch ? text.indexOf('\\n') : -1;
    const token = batch ? text.slice(1, tokenEnd) : '';
    const body = text.slice(tokenEnd + 1);
    if (batch) window.__tokens.push(token);
    const keyEnd = body.indexOf('\\n');
    const urlEnd = body.indexOf('\\n', keyEnd + 1);
    const texts = batch ? body.slice(urlEnd + 1).split('\\x1e') : [body.slice(urlEnd + 1)];
    messages.push(texts.length);
    const ready = [];
    let left = texts.length;
    let settle;
    const promise = new Promise(function (resolve, reject) { settle = { resolve, reject }; });
    const state = { closed: false, close: function () {
      state.closed = true;
      open.splice(open.indexOf(state), 1);
      if (ready.length === 0) settle.reject();
      else settle.resolve(ready.join('\\x1e'));
    } };
    open.push(state);
    texts.forEach(function (requestText) {
      let request;
      try {
        request = JSON.parse(requestText);
      } catch (error) {
        return;  // not JSON: the host would refuse it; this stand-in only counts it
      }
      posted.push({ key: body.slice(0, keyEnd), url: body.slice(keyEnd + 1, urlEnd),
                    request: request });
      waiting.set(request.id, function (reply) {
        if (state.closed) {
          if (reply !== '') window.__tavrelReply(token, reply);
          return;
        }
        if (reply !== '') ready.push(reply);
        if (--left === 0) state.close();
      });
    });
    return promise;
  };
})();`;

let harness;
let scripts;
before(async () => {
  harness = await startHarness();
  scripts = [HOST, ...(await shellScripts('window.__hostPost', KEY))];
});
after(async () => {
  await harness?.stop();
});

async function withPage(run) {
  const { page, errors, close } = await harness.open('links.html', { scripts });
  try {
    await run(page);
    assert.deepEqual(errors, []);
  } finally {
    await close();
  }
}

describe('shell page API', () => {
  test('window.__TAVREL__ can be neither replaced nor removed, nor its groups changed', async () => {
    await withPage(async (page) => {
      const result = await page.evaluate(() => {
        const api = window.__TAVREL__;
        const descriptor = Object.getOwnPropertyDescriptor(window, '__TAVREL__');
        window.__TAVREL__ = {};
        delete window.__TAVREL__;
        window.__TAVREL__.window.title = () => 'forged';
        return {
          same: window.__TAVREL__ === api,
          writable: descriptor.writable,
          configurable: descriptor.configurable,
          titleForged: String(window.__TAVREL__.window.title).includes('forged'),
          extensible: Object.isExtensible(api),
        };
      });
      assert.deepEqual(result,
          { same: true, writable: false, configurable: false, titleForged: false, extensible: true });
    });
  });

  test('the relay sends the key and the document URL beside the request', async () => {
    await withPage(async (page) => {
      await page.evaluate(() => { window.__TAVREL__.window.title('side'); });
      const posted = await page.evaluate(() => window.__posted);
      assert.equal(posted.length, 1);
      assert.equal(posted[0].key, KEY);
      assert.equal(posted[0].url, `${harness.origin}/links.html`);
      assert.deepEqual(posted[0].request,
          { cmd: 'plugin:window|title', args: { label: 'side' }, id: posted[0].request.id });
    });
  });

  test('calls made in one task travel as one message and are answered each on its own',
      async () => {
        await withPage(async (page) => {
          const seen = await page.evaluate(async () => {
            const api = window.__TAVREL__;
            const calls = [api.app.getName(), api.invoke('plugin:window|set_title', { title: 'x' }),
              api.app.getVersion()];
            await Promise.resolve();  // the relay sends the task's calls once the task is done
            const [a, b, c] = window.__posted.map((p) => p.request.id);
            const settled = [];
            calls.forEach((call, i) => call.then((v) => settled.push([i, 'ok', v]),
                (e) => settled.push([i, 'error', String(e)])));
            window.__answer(b, { ok: false, error: 'Command plugin:window|set_title not allowed by ACL' });
            window.__drop(c);
            window.__answer(a, { ok: true, value: 'Tavrel' });
            await new Promise((resolve) => setTimeout(resolve, 50));
            // A later call, alone in its task, goes on its own.
            const later = api.app.getName();
            await Promise.resolve();
            window.__answer(window.__posted[3].request.id, { ok: true, value: 'again' });
            return { messages: window.__messages.slice(), settled, later: await later,
                     urls: window.__posted.map((p) => p.url) };
          });
          assert.deepEqual(seen.messages, [3, 1]);
          // Each reply reached its own call; the dropped one got nothing.
          assert.deepEqual(seen.settled.sort(), [
            [0, 'ok', 'Tavrel'],
            [1, 'error', 'Command plugin:window|set_title not allowed by ACL'],
          ]);
          assert.equal(seen.later, 'again');
          for (const url of seen.urls) assert.equal(url, `${harness.origin}/links.html`);
        });
      });

  test('a call of a task answered after the others comes back alone, waiting for no other',
      async () => {
        await withPage(async (page) => {
          const seen = await page.evaluate(async () => {
            const api = window.__TAVREL__;
            const settled = [];
            const note = (name) => (value) => settled.push([name, value]);
            const calls = { slow: api.image.fromPath('/big.png'), fast: api.app.getName(),
              later: api.app.getVersion() };
            for (const [name, call] of Object.entries(calls)) call.then(note(name), note(name));
            await Promise.resolve();  // the relay sends the task's calls once the task is done
            const [slow, fast, later] = window.__posted.map((p) => p.request.id);
            const tick = () => new Promise((resolve) => setTimeout(resolve, 20));
            // The host has handled the batch with one reply ready: the message's reply.
            window.__answer(fast, { ok: true, value: 'Tavrel' });
            window.__close();
            await tick();
            const afterBatch = settled.slice();
            // A reply with another document's token reaches nothing here.
            window.__tavrelReply('0'.repeat(32), JSON.stringify({ id: slow, ok: true, value: 1 }));
            window.__answer(later, { ok: true, value: '0.1.1' });
            await tick();
            const afterLater = settled.slice();
            window.__answer(slow, { ok: false, error: 'decoding failed' });
            await tick();
            return { afterBatch, afterLater, settled, messages: window.__messages.slice(),
                     tokens: window.__tokens.slice() };
          });
          assert.deepEqual(seen.messages, [3]);
          assert.match(seen.tokens[0], /^[0-9a-f]{32}$/);
          assert.deepEqual(seen.afterBatch, [['fast', 'Tavrel']]);
          assert.deepEqual(seen.afterLater, [['fast', 'Tavrel'], ['later', '0.1.1']]);
          assert.deepEqual(seen.settled,
              [['fast', 'Tavrel'], ['later', '0.1.1'], ['slow', 'decoding failed']]);
        });
      });

  test('a text holding the batch separator or a lone surrogate travels on its own', async () => {
    await withPage(async (page) => {
      const messages = await page.evaluate(async () => {
        window.__TAVREL__.app.getName();
        document.dispatchEvent(new CustomEvent('tavrel-bridge-request',
            { detail: JSON.stringify({ cmd: 'plugin:app|name', args: { x: '\x1e' }, id: 999 })
                .replace('\\u001e', '\x1e') }));
        document.dispatchEvent(new CustomEvent('tavrel-bridge-request',
            { detail: '{"id":998,"cmd":"plugin:path|basename","args":{"path":"a\ud800"}}' }));
        window.__TAVREL__.app.getVersion();
        await Promise.resolve();
        return window.__messages.slice();
      });
      assert.deepEqual(messages.sort(), [1, 1, 2]);
    });
  });

  test('what the page API sends into the document holds no key', async () => {
    await withPage(async (page) => {
      const seen = await page.evaluate(async () => {
        const details = [];
        for (const name of ['tavrel-bridge-request', 'tavrel-bridge-reply', 'tavrel-bridge-event']) {
          window.addEventListener(name, (event) => details.push([name, event.detail]), true);
        }
        const calls = [
          window.__TAVREL__.app.getName(),
          window.__TAVREL__.invoke('plugin:window|set_title', { title: 'x' }),
        ];
        await Promise.resolve();  // the relay sends the task's calls once the task is done
        const [a, b] = window.__posted.map((p) => p.request.id);
        window.__answer(a, { ok: true, value: 'Tavrel' });
        window.__answer(b, { ok: false, error: 'Command plugin:window|set_title not allowed by ACL' });
        await Promise.allSettled(calls);
        return { details, ids: [a, b] };
      });
      const [a, b] = seen.ids;
      assert.deepEqual(seen.details.map(([name, detail]) => [name, JSON.parse(detail)]), [
        ['tavrel-bridge-request', { cmd: 'plugin:app|name', args: {}, id: a }],
        ['tavrel-bridge-request', { cmd: 'plugin:window|set_title', args: { title: 'x' }, id: b }],
        ['tavrel-bridge-reply', { id: a, ok: true, value: 'Tavrel' }],
        ['tavrel-bridge-reply',
          { id: b, ok: false, error: 'Command plugin:window|set_title not allowed by ACL' }],
      ]);
      for (const [, detail] of seen.details) assert.ok(!detail.includes(KEY), detail);
    });
  });

  test('replies settle their own calls, whatever their order', async () => {
    await withPage(async (page) => {
      const outcome = await page.evaluate(async () => {
        const first = window.__TAVREL__.app.getName();
        const second = window.__TAVREL__.invoke('plugin:window|set_title', { title: 'x' });
        await Promise.resolve();
        const [a, b] = window.__posted.map((p) => p.request.id);
        window.__answer(b, { ok: false, error: 'Command plugin:window|set_title not allowed by ACL' });
        window.__answer(a, { ok: true, value: 'Tavrel' });
        return [await first, await second.catch((error) => ({ rejected: error }))];
      });
      assert.deepEqual(outcome,
          ['Tavrel', { rejected: 'Command plugin:window|set_title not allowed by ACL' }]);
    });
  });

  test('a dropped request never settles', async () => {
    await withPage(async (page) => {
      const settled = await page.evaluate(async () => {
        let settled = false;
        window.__TAVREL__.app.getName().then(() => { settled = true; }, () => { settled = true; });
        await Promise.resolve();
        window.__drop(window.__posted[0].request.id);
        await new Promise((resolve) => setTimeout(resolve, 200));
        return settled;
      });
      assert.equal(settled, false);
    });
  });

  test('bad calls are refused in the page with a message', async () => {
    await withPage(async (page) => {
      const refusals = await page.evaluate(async () => {
        const reason = (promise) => promise.then(() => 'resolved', (error) => error);
        return {
          identifier: await reason(window.__TAVREL__.invoke(42)),
          args: await reason(window.__TAVREL__.invoke('plugin:app|name', [1])),
          handler: await reason(window.__TAVREL__.event.listen('e', 'not a function')),
          posted: window.__posted.length,
        };
      });
      assert.deepEqual(refusals, {
        identifier: 'invoke: the command identifier must be a string',
        args: 'invoke: the arguments must be an object',
        handler: 'listen: the handler must be a function',
        posted: 0,
      });
    });
  });

  test('a lone surrogate anywhere in a request is refused in the page with a message', async () => {
    await withPage(async (page) => {
      const outcome = await page.evaluate(async () => {
        const api = window.__TAVREL__;
        const reason = (promise) => promise.then(() => 'resolved', (error) => error);
        const refused = {
          argument: await reason(api.path.basename('a\ud800b')),
          key: await reason(api.invoke('plugin:app|name', { ['\udfff']: 1 })),
          identifier: await reason(api.invoke('plugin:app|\udbff')),
          payload: await reason(api.event.emit('news', { items: ['ok', 'x\ud800'] })),
          menuText: await reason(api.menu.setText(4, '\ud800')),
        };
        const postedBefore = window.__posted.length;
        // Paired surrogates, and a backslash written before "ud800", are ordinary text.
        api.path.basename('\ud83d\ude00 \\ud800');
        await Promise.resolve();
        return { refused, postedBefore, sent: window.__posted.map((p) => p.request.args) };
      });
      const message = (escape) => 'invoke: the request cannot be sent: a string holds the lone ' +
          `surrogate ${escape}, which has no UTF-8 form`;
      assert.deepEqual(outcome, {
        refused: {
          argument: message('\\ud800'),
          key: message('\\udfff'),
          identifier: message('\\udbff'),
          payload: message('\\ud800'),
          menuText: message('\\ud800'),
        },
        postedBefore: 0,
        sent: [{ path: '\ud83d\ude00 \\ud800' }],
      });
    });
  });

  test('a request leaves the page with its id first', async () => {
    await withPage(async (page) => {
      const details = await page.evaluate(() => {
        const seen = [];
        window.addEventListener('tavrel-bridge-request', (event) => seen.push(event.detail), true);
        window.__TAVREL__.invoke('plugin:app|name', { id: 'not this one' });
        return seen;
      });
      assert.equal(details.length, 1);
      assert.match(details[0], /^\{"id":\d+,"cmd":"plugin:app\|name","args":\{"id":"not this one"\}\}$/);
    });
  });

  test('the page replacing JSON and dispatchEvent later does not break requests', async () => {
    await withPage(async (page) => {
      const posted = await page.evaluate(async () => {
        JSON.stringify = () => 'forged';
        EventTarget.prototype.dispatchEvent = () => false;
        window.__TAVREL__.app.getVersion();
        await Promise.resolve();
        return window.__posted.map((p) => p.request.cmd);
      });
      assert.deepEqual(posted, ['plugin:app|version']);
    });
  });

  test('host events reach the listeners of their name until they unlisten', async () => {
    await withPage(async (page) => {
      const got = await page.evaluate(async () => {
        const got = [];
        const listening = window.__TAVREL__.event.listen('roll-call/saved', (event) => got.push(event));
        await Promise.resolve();
        const listenRequest = window.__posted[0].request;
        window.__answer(listenRequest.id, { ok: true, value: listenRequest.args.handler });
        const stop = await listening;
        window.__tavrelDeliver(JSON.stringify({ event: 'roll-call/saved', payload: { present: 27 } }));
        window.__tavrelDeliver(JSON.stringify({ event: 'other', payload: 1 }));
        const stopping = stop();
        await Promise.resolve();
        const unlistenRequest = window.__posted[1].request;
        window.__answer(unlistenRequest.id, { ok: true, value: null });
        await stopping;
        window.__tavrelDeliver(JSON.stringify({ event: 'roll-call/saved', payload: { present: 28 } }));
        return { got, listen: listenRequest.args, unlisten: unlistenRequest };
      });
      assert.deepEqual(got.got, [{ event: 'roll-call/saved', id: got.listen.handler, payload: { present: 27 } }]);
      assert.deepEqual(got.listen, { event: 'roll-call/saved', handler: got.listen.handler });
      assert.equal(got.unlisten.cmd, 'plugin:event|unlisten');
      assert.deepEqual(got.unlisten.args, { event: 'roll-call/saved', eventId: got.listen.handler });
    });
  });
});
