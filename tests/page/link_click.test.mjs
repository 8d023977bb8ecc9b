// The click interception script in a real Chromium: which clicks reach the host, with what.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { hostCalls, startHarness } from './harness.mjs';

let harness;
before(async () => {
  harness = await startHarness();
});
after(async () => {
  await harness?.stop();
});

function openUrl(url) {
  return [{ cmd: 'plugin:opener|open_url', keys: ['url'], args: { url } }];
}

// `act` performs the click; `sent` is what the host must receive; `pageSaw` is what the page's own
// later window listener saw (null when the click never reached the window).
const cases = [
  { name: 'plain click without target stays in the page', act: (p) => p.click('#plain'),
    sent: [], pageSaw: { defaultPrevented: false } },
  { name: 'target _blank is sent', act: (p) => p.click('#blank'),
    sent: openUrl('https://example.test/blank'), pageSaw: { defaultPrevented: true } },
  { name: 'target _BLANK is not exactly _blank', act: (p) => p.click('#blank-upper'),
    sent: [], pageSaw: { defaultPrevented: false } },
  { name: 'Ctrl sends a link without target', act: (p) => p.click('#plain', { modifiers: ['Control'] }),
    sent: openUrl('https://example.test/plain'), pageSaw: { defaultPrevented: true } },
  { name: 'Shift sends a link of another target', act: (p) => p.click('#self', { modifiers: ['Shift'] }),
    sent: openUrl('http://example.test/self'), pageSaw: { defaultPrevented: true } },
  { name: 'Alt is never intercepted', act: (p) => p.click('#blank', { modifiers: ['Alt'] }),
    sent: [], pageSaw: { defaultPrevented: false } },
  { name: 'Meta is never intercepted', act: (p) => p.click('#blank', { modifiers: ['Meta'] }),
    sent: [], pageSaw: { defaultPrevented: false } },
  { name: 'Ctrl with Alt is not intercepted', act: (p) => p.click('#plain', { modifiers: ['Control', 'Alt'] }),
    sent: [], pageSaw: { defaultPrevented: false } },
  { name: 'middle button is not intercepted', act: (p) => p.click('#blank', { button: 'middle' }),
    sent: [], pageSaw: null },
  { name: 'right button is not intercepted', act: (p) => p.click('#blank', { button: 'right' }),
    sent: [], pageSaw: null },
  { name: 'a click event of button 1 is not intercepted',
    act: (p) => p.$eval('#blank', (a) => a.dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true, composed: true, button: 1 }))),
    sent: [], pageSaw: { defaultPrevented: false } },
  { name: 'a click event of button 2 is not intercepted',
    act: (p) => p.$eval('#blank', (a) => a.dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true, composed: true, button: 2 }))),
    sent: [], pageSaw: { defaultPrevented: false } },
  { name: 'a span inside the link counts as the link', act: (p) => p.click('#inner-span'),
    sent: openUrl('https://example.test/span'), pageSaw: { defaultPrevented: true } },
  { name: 'an image inside the link counts as the link', act: (p) => p.click('#inner-img'),
    sent: openUrl('https://example.test/img'), pageSaw: { defaultPrevented: true } },
  { name: 'a link in an open shadow root is found', act: (p) => p.click('#open-host >> #shadow-link'),
    sent: openUrl('https://example.test/shadow'), pageSaw: { defaultPrevented: true } },
  { name: 'a link in a closed shadow root is hidden from the script',
    act: (p) => p.click('#closed-host'), sent: [], pageSaw: { defaultPrevented: false } },
  { name: 'an empty href is never intercepted', act: (p) => p.click('#empty-href'),
    sent: [], pageSaw: { defaultPrevented: false } },
  { name: 'a link without href is never intercepted', act: (p) => p.click('#no-href'),
    sent: [], pageSaw: { defaultPrevented: false } },
  { name: 'Enter on a focused link is a click',
    act: async (p) => { await p.focus('#blank'); await p.keyboard.press('Enter'); },
    sent: openUrl('https://example.test/blank'), pageSaw: { defaultPrevented: true } },
  { name: 'ftp links are left to the page', act: (p) => p.click('#ftp'),
    sent: [], pageSaw: { defaultPrevented: false } },
  { name: 'file links are left to the page', act: (p) => p.click('#file'),
    sent: [], pageSaw: { defaultPrevented: false } },
  { name: 'javascript links are left to the page', act: (p) => p.click('#javascript'),
    sent: [], pageSaw: { defaultPrevented: false } },
  { name: 'a page handler that prevented the default while capturing hides the click',
    act: (p) => p.click('#captured'), sent: [], pageSaw: { defaultPrevented: true } },
  { name: 'a page handler on the link that prevented the default hides the click',
    act: (p) => p.click('#element-prevented'), sent: [], pageSaw: { defaultPrevented: true } },
  { name: 'a page handler that stopped propagation hides the click',
    act: (p) => p.click('#stopped'), sent: [], pageSaw: null },
  { name: 'a relative link is sent resolved against the page',
    act: (p) => p.click('#relative'), sent: 'relative', pageSaw: { defaultPrevented: true } },
  { name: 'scheme and host are sent in the parser\'s lower-case form',
    act: (p) => p.click('#capital'), sent: openUrl('https://example.test/Path'),
    pageSaw: { defaultPrevented: true } },
  { name: 'Shift on a mailto link sends the whole address, query normalised',
    act: (p) => p.click('#mailto', { modifiers: ['Shift'] }),
    sent: openUrl('mailto:Someone@Example.COM?subject=Hello%20World&cc=b@c.example'),
    pageSaw: { defaultPrevented: true } },
  { name: 'Ctrl on a tel link sends it', act: (p) => p.click('#tel', { modifiers: ['Control'] }),
    sent: openUrl('tel:+1 555 1234'), pageSaw: { defaultPrevented: true } },
];

describe('link clicks', () => {
  for (const c of cases) {
    test(c.name, async () => {
      const { page, errors, close } = await harness.open();
      try {
        await c.act(page);
        const expected = c.sent === 'relative' ? openUrl(`${harness.origin}/local/page?q=1`) : c.sent;
        assert.deepEqual(await hostCalls(page), expected);
        const saw = await page.evaluate(() => window.pageSaw);
        assert.deepEqual(saw, c.pageSaw === null ? [] : [c.pageSaw]);
        assert.deepEqual(errors, []);
      } finally {
        await close();
      }
    });
  }

  test('a link that does not parse throws and the click goes on', async () => {
    const { page, errors, close } = await harness.open();
    try {
      await page.click('#unparsable');
      assert.deepEqual(await hostCalls(page), []);
      assert.deepEqual(await page.evaluate(() => window.pageSaw), [{ defaultPrevented: false }]);
      assert.equal(errors.length, 1);
      assert.match(errors[0], /URL/);
    } finally {
      await close();
    }
  });

  test('the host\'s refusal is not awaited and stays an unhandled rejection', async () => {
    const { page, close } = await harness.open();
    try {
      await page.evaluate(() => { window.__hostFailure = 'Not allowed to open url x'; });
      await page.click('#blank');
      await page.waitForFunction(() => window.unhandled.length > 0);
      assert.deepEqual(await page.evaluate(() => window.unhandled), ['Not allowed to open url x']);
      assert.equal((await hostCalls(page)).length, 1);
    } finally {
      await close();
    }
  });

  test('the click is sent once and the later page listener still runs after it', async () => {
    const { page, close } = await harness.open();
    try {
      await page.evaluate(() => {
        window.order = [];
        window.addEventListener('click', () => window.order.push(window.__hostCalls.length));
      });
      await page.click('#blank');
      await page.click('#plain');
      // The page's listener ran after the host had the first request, and saw no second one.
      assert.deepEqual(await page.evaluate(() => window.order), [1, 1]);
    } finally {
      await close();
    }
  });
});
