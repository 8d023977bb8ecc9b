// The opener's scripts on top of the shell's real page API and relay, in the order the shell
// injects them, with only a posting function standing in for the host.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { shellScripts, source, startHarness } from './harness.mjs';

const KEY = '0123456789abcdef0123456789abcdef';

let harness;
let scripts;
before(async () => {
  harness = await startHarness();
  scripts = [
    await source('tests/page/fixture/message_handler_stub.js'),
    ...(await shellScripts('window.__hostPost', KEY)),
    harness.scripts.openerApi,
    harness.scripts.linkClick,
  ];
});
after(async () => {
  await harness?.stop();
});

async function requests(page) {
  return page.evaluate(() => window.__hostRequests.slice());
}

describe('opener on the shell page API', () => {
  test('a _blank click reaches the host as open_url with the bridge key', async () => {
    const { page, errors, close } = await harness.open('links.html', { scripts });
    try {
      await page.click('#blank');
      await page.waitForFunction(() => window.__hostRequests.length > 0);
      assert.deepEqual(await requests(page), [{
        url: `${harness.origin}/links.html`,
        key: KEY,
        cmd: 'plugin:opener|open_url',
        args: { url: 'https://example.test/blank' },
      }]);
      assert.deepEqual(await page.evaluate(() => window.pageSaw), [{ defaultPrevented: true }]);
      assert.deepEqual(errors, []);
    } finally {
      await close();
    }
  });

  test('the API functions send their requests and complete as the host answers', async () => {
    const { page, close } = await harness.open('links.html', { scripts });
    try {
      const outcome = await page.evaluate(async () => {
        const opener = window.__TAVREL__.opener;
        const url = await opener.openUrl('https://example.test/a');
        const reveal = await opener.revealItemInDir('/tmp/a.txt');
        window.__hostFailure = 'Not allowed to open url HTTPS://example.test';
        let error = null;
        try {
          await opener.openUrl('HTTPS://example.test', 'firefox');
        } catch (e) {
          error = e;
        }
        return { url: url === undefined, reveal, error };
      });
      assert.deepEqual(outcome, {
        url: true, reveal: null, error: 'Not allowed to open url HTTPS://example.test',
      });
      assert.deepEqual((await requests(page)).map((r) => [r.cmd, r.args]), [
        ['plugin:opener|open_url', { url: 'https://example.test/a' }],
        ['plugin:opener|reveal_item_in_dir', { paths: ['/tmp/a.txt'] }],
        ['plugin:opener|open_url', { url: 'HTTPS://example.test', with: 'firefox' }],
      ]);
    } finally {
      await close();
    }
  });
});
