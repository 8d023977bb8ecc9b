// Serves the fixture pages over http and opens them in Debian's headless Chromium with the
// host stub and the extension's page scripts injected at document start, as the shell does.
import { readFile } from 'node:fs/promises';
import http from 'node:http';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { chromium } from 'playwright-core';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, '../..');
const fixtures = path.join(here, 'fixture');

export const CHROMIUM = process.env.TAVREL_CHROMIUM || '/usr/bin/chromium';

export async function source(relative) {
  return readFile(path.join(root, relative), 'utf8');
}

export async function startHarness() {
  const server = http.createServer(async (request, response) => {
    const name = path.basename(new URL(request.url, 'http://x').pathname);
    try {
      const body = await readFile(path.join(fixtures, name || 'links.html'));
      response.writeHead(200, { 'content-type': 'text/html; charset=utf-8' });
      response.end(body);
    } catch {
      response.writeHead(404);
      response.end();
    }
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const origin = `http://127.0.0.1:${server.address().port}`;
  const browser = await chromium.launch({ executablePath: CHROMIUM, headless: true });

  const stub = await source('tests/page/fixture/host_stub.js');
  // The shell runs the click script inside a function of its own.
  const linkClick = `(function () {\n${await source('src/opener/link_click.js')}\n})();`;
  const openerApi = await source('src/opener/link_opener_api.js');

  // A fresh page of `fixture` with `scripts` injected at document start, in order. By default:
  // the host stub (left out when `withHost` is false), the click script and the opener API.
  async function open(fixture = 'links.html', { withHost = true, scripts } = {}) {
    const context = await browser.newContext();
    const page = await context.newPage();
    const errors = [];
    page.on('pageerror', (error) => errors.push(error.message));
    for (const content of scripts ?? [...(withHost ? [stub] : []), linkClick, openerApi]) {
      await page.addInitScript({ content });
    }
    await page.goto(`${origin}/${fixture}`);
    return { page, errors, close: () => context.close() };
  }

  async function stop() {
    await browser.close();
    await new Promise((resolve) => server.close(resolve));
  }

  return { origin, open, stop, scripts: { linkClick, openerApi } };
}

// The shell's relay and page API, in the order the shell injects them, as it makes them for a web
// view: the relay posts to the host with `postToHost`, a JavaScript expression standing where a
// backend's would (a function of the posted text that returns a promise of the reply text), and
// holds `key`; the page API is injected as it is.
export async function shellScripts(postToHost, key) {
  const relay = (await source('src/shell/page/relay.js'))
    .replaceAll('__TAVREL_POST_TO_HOST__', postToHost)
    .replaceAll('__TAVREL_BRIDGE_KEY__', key);
  return [relay, await source('src/shell/page/page_api.js')];
}

export async function hostCalls(page) {
  return page.evaluate(() => window.__hostCalls.slice());
}
