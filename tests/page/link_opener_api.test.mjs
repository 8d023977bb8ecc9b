// The `opener` object on the page API in a real Chromium: what each function sends and how it
// completes.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { hostCalls, startHarness } from './harness.mjs';

let harness;
let session;
before(async () => {
  harness = await startHarness();
  session = await harness.open();
});
after(async () => {
  await session?.close();
  await harness?.stop();
});

// Runs `body` in the page with a fresh record of host calls; returns what it resolved to (or
// the rejection as { rejected }) and the calls it made.
async function run(body, { answer, failure } = {}) {
  const { page } = session;
  const outcome = await page.evaluate(
    async ({ body, answer, failure }) => {
      window.__hostCalls.length = 0;
      window.__hostAnswer = answer;
      window.__hostFailure = failure;
      const opener = window.__TAVREL__.opener;
      try {
        const value = await new Function('opener', `return (${body})`)(opener);
        return { value: value === undefined ? 'undefined' : value };
      } catch (error) {
        return { rejected: error };
      }
    },
    { body, answer, failure },
  );
  return { outcome, calls: await hostCalls(page) };
}

function call(cmd, args) {
  return { cmd, keys: Object.keys(args), args };
}

describe('opener page API', () => {
  const cases = [
    { body: "opener.openUrl('https://example.test/a')",
      calls: [call('plugin:opener|open_url', { url: 'https://example.test/a' })] },
    { body: "opener.openUrl('https://example.test/a', undefined)",
      calls: [call('plugin:opener|open_url', { url: 'https://example.test/a' })] },
    { body: "opener.openUrl('HTTPS://Example.test', 'firefox')",
      calls: [call('plugin:opener|open_url', { url: 'HTTPS://Example.test', with: 'firefox' })] },
    { body: "opener.openUrl('mailto:a@b', null)",
      calls: [call('plugin:opener|open_url', { url: 'mailto:a@b', with: null })] },
    { body: "opener.openPath('/home/ann/report.pdf')",
      calls: [call('plugin:opener|open_path', { path: '/home/ann/report.pdf' })] },
    { body: "opener.openPath('/home/ann', 'inAppBrowser')",
      calls: [call('plugin:opener|open_path', { path: '/home/ann', with: 'inAppBrowser' })] },
    { body: "opener.revealItemInDir('/home/ann/a.txt')",
      calls: [call('plugin:opener|reveal_item_in_dir', { paths: ['/home/ann/a.txt'] })],
      value: null },
    { body: "opener.revealItemInDir(['/a/1', '/b/2', '/a/1'])",
      calls: [call('plugin:opener|reveal_item_in_dir', { paths: ['/a/1', '/b/2', '/a/1'] })],
      value: null },
    { body: 'opener.revealItemInDir([])',
      calls: [call('plugin:opener|reveal_item_in_dir', { paths: [] })], value: null },
    // No checks of its own: the host decides about arguments of the wrong type.
    { body: 'opener.openUrl(42)', calls: [call('plugin:opener|open_url', { url: 42 })] },
    { body: 'opener.revealItemInDir(7)',
      calls: [call('plugin:opener|reveal_item_in_dir', { paths: 7 })], value: null },
  ];
  for (const c of cases) {
    test(c.body, async () => {
      const { outcome, calls } = await run(c.body);
      assert.deepEqual(calls, c.calls);
      assert.deepEqual(outcome, { value: 'value' in c ? c.value : 'undefined' });
    });
  }

  test('openUrl and openPath complete with nothing whatever the host answers', async () => {
    for (const body of ["opener.openUrl('https://x')", "opener.openPath('/x')"]) {
      const { outcome } = await run(body, { answer: 'something' });
      assert.deepEqual(outcome, { value: 'undefined' });
    }
  });

  test('revealItemInDir completes with the host\'s answer', async () => {
    const { outcome } = await run("opener.revealItemInDir('/x')", { answer: 'answered' });
    assert.deepEqual(outcome, { value: 'answered' });
  });

  test('failures reject with the host\'s message text', async () => {
    for (const body of ["opener.openUrl('HTTPS://x')", "opener.openPath('/x')",
      "opener.revealItemInDir('/')"]) {
      const { outcome } = await run(body, { failure: 'Not allowed to open url HTTPS://x' });
      assert.deepEqual(outcome, { rejected: 'Not allowed to open url HTTPS://x' });
    }
  });

  test('opener is read-only, hidden from enumeration and not reconfigurable', async () => {
    const facts = await session.page.evaluate(() => {
      const api = window.__TAVREL__;
      const descriptor = Object.getOwnPropertyDescriptor(api, 'opener');
      const before = api.opener;
      let redefined = true;
      try {
        Object.defineProperty(api, 'opener', { value: {} });
      } catch {
        redefined = false;
      }
      api.opener = {};
      delete api.opener;
      return {
        writable: descriptor.writable,
        enumerable: descriptor.enumerable,
        configurable: descriptor.configurable,
        listed: Object.keys(api).includes('opener'),
        redefined,
        same: api.opener === before,
        functions: Object.keys(before).sort(),
      };
    });
    assert.deepEqual(facts, {
      writable: false,
      enumerable: false,
      configurable: false,
      listed: false,
      redefined: false,
      same: true,
      functions: ['openPath', 'openUrl', 'revealItemInDir'],
    });
  });

  test('without the page API object nothing is defined and nothing fails', async () => {
    const bare = await harness.open('links.html', { withHost: false });
    try {
      assert.equal(await bare.page.evaluate(() => typeof window.__TAVREL__), 'undefined');
      assert.deepEqual(bare.errors, []);
    } finally {
      await bare.close();
    }
  });
});
