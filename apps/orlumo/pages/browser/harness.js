// Drives Debian's Chromium with playwright-core against the built pages, served from one test
// origin by request interception: nothing leaves the machine.
import { chromium } from 'playwright-core';
import { existsSync, readFileSync } from 'node:fs';
import { extname, join, normalize } from 'node:path';
import { fileURLToPath } from 'node:url';

export const ORIGIN = 'http://orlumo.test';
const CHROMIUM = process.env.ORLUMO_CHROMIUM || '/usr/bin/chromium';

export function distDir() {
  const dir =
    process.env.ORLUMO_PAGES_DIST || fileURLToPath(new URL('../dist', import.meta.url));
  if (!existsSync(join(dir, 'index.html'))) {
    throw new Error(`the built pages are missing at ${dir}: build them first (./dev test does)`);
  }
  return dir;
}

const TYPES = {
  '.html': 'text/html',
  '.js': 'text/javascript',
  '.css': 'text/css',
  '.json': 'application/json',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
  '.webp': 'image/webp',
  '.woff2': 'font/woff2',
};

export async function launch() {
  if (!existsSync(CHROMIUM)) {
    throw new Error(`no Chromium at ${CHROMIUM}: install Debian's chromium (./dev does)`);
  }
  return chromium.launch({
    executablePath: CHROMIUM,
    headless: true,
    args: [
      '--no-sandbox',
      '--disable-gpu',
      '--disable-quic',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
    ],
  });
}

// A fresh context whose every request is answered from `root` on ORIGIN; requests elsewhere
// are refused and recorded.
export async function openContext(browser, root = distDir()) {
  const context = await browser.newContext();
  const outside = [];
  await context.route('**/*', async (route) => {
    const url = new URL(route.request().url());
    if (url.origin !== ORIGIN) {
      outside.push(url.href);
      return route.abort();
    }
    const path = normalize(decodeURIComponent(url.pathname)).replace(/^\/+/, '');
    const file = join(root, path || 'index.html');
    if (path.startsWith('..') || !existsSync(file)) {
      return route.fulfill({ status: 404, body: 'not found' });
    }
    return route.fulfill({
      status: 200,
      contentType: TYPES[extname(file)] ?? 'application/octet-stream',
      body: readFileSync(file),
    });
  });
  return { context, outside };
}
