// Drives Debian's Chromium with playwright-core against the built pages, served from one test
// origin by request interception: nothing leaves the machine.
import { chromium } from 'playwright-core';
import { inject } from 'vitest';
import { execFileSync } from 'node:child_process';
import { existsSync, readFileSync } from 'node:fs';
import { dirname, extname, join, normalize } from 'node:path';
import { fileURLToPath } from 'node:url';

export const ORIGIN = 'http://orlumo.test';
// A secure origin, for what the browser gives only there (its video encoder).
export const SECURE_ORIGIN = 'http://localhost';
const CHROMIUM = process.env.ORLUMO_CHROMIUM || '/usr/bin/chromium';

export function distDir() {
  const dir =
    process.env.ORLUMO_PAGES_DIST || fileURLToPath(new URL('../dist', import.meta.url));
  if (!existsSync(join(dir, 'index.html'))) {
    throw new Error(`the built pages are missing at ${dir}: build them first (./dev test does)`);
  }
  return dir;
}

// The build's tool that prints the shell plugins' init scripts: named by
// ORLUMO_PAGE_INIT_SCRIPTS, else beside the built pages in the build folder.
function initScriptsTool() {
  const tool =
    process.env.ORLUMO_PAGE_INIT_SCRIPTS ||
    (process.env.ORLUMO_PAGES_DIST && join(dirname(process.env.ORLUMO_PAGES_DIST), 'page-init-scripts'));
  if (!tool || !existsSync(tool)) {
    throw new Error(
      `the page-init-scripts tool is missing${tool ? ` at ${tool}` : ''}: build the tests first (./dev test does)`,
    );
  }
  return tool;
}

// What the build's tool prints for `language`: the init scripts the shell runs in every page, in
// registration order, [{ plugin, script }].
export function initScriptsOf(language) {
  const text = execFileSync(initScriptsTool(), [language], { encoding: 'utf8' });
  return JSON.parse(text);
}

// The same, asked of the tool once for the run by global-setup.js (a program of the sanitizer
// build takes seconds to start), or here when the run did not.
export function initScripts(language) {
  return provided('initScripts')?.[language] ?? initScriptsOf(language);
}

// What global-setup.js gave the run; nothing outside a Vitest run (the benchmarks).
function provided(key) {
  try {
    return inject(key);
  } catch {
    return undefined;
  }
}

// Adds the shell's init scripts, unchanged, to every page of `context`. The app's webview
// (WebKit) runs them once the document element exists; Chromium runs init scripts before it
// does, so each waits for the root element and runs before any script of the page.
export async function addShellScripts(context, scripts) {
  for (const { script } of scripts) {
    await context.addInitScript({
      content: `(() => {
  const run = () => {
${script}
  };
  if (document.documentElement) return run();
  const watch = new MutationObserver(() => {
    if (!document.documentElement) return;
    watch.disconnect();
    run();
  });
  watch.observe(document, { childList: true });
})();`,
    });
  }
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
  return chromium.launch(launchOptions());
}

// How every test's Chromium starts.
export function launchOptions() {
  if (!existsSync(CHROMIUM)) {
    throw new Error(`no Chromium at ${CHROMIUM}: install Debian's chromium (./dev does)`);
  }
  return {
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
  };
}

let launched;

// The test file's one browser, started on first use: a missing Chromium fails every test that
// needs it, rather than skipping them.
export function sharedBrowser() {
  launched ??= launch();
  return launched;
}

export async function closeSharedBrowser() {
  const started = launched;
  launched = undefined;
  const browser = await started?.catch(() => null);
  await browser?.close();
}

// The fixture page and the shell mock's init script, built once for the run by global-setup.js:
// { root, page, mockScript }, `root` holding the built fixture page `page`.
export function shellFixture() {
  const fixture = provided('shellFixture');
  if (!fixture) throw new Error('the shell fixture is missing: run the browser tests through vitest.config.js');
  return fixture;
}

// A native side that answers each command of `answers` ({ command: answer }) with its answer.
export function answerEach(answers) {
  const shell = globalThis.__TRAVOLINE_SHELL_MOCK__;
  for (const [command, answer] of Object.entries(answers)) shell.handle(command, () => answer);
}

// The built page `name` in a fresh context over the shell mock: `nativeSide` (an init script,
// given `arg`) answers its commands, the shell's English init scripts run, and the page gets the
// viewport and media asked for. Answers { context, page, errors, outside } once it has loaded.
export async function openOnShellMock(name, nativeSide, arg, { viewport, media } = {}) {
  const { context, outside } = await openContext(await sharedBrowser());
  await context.addInitScript({ content: shellFixture().mockScript });
  await context.addInitScript(nativeSide, arg);
  await addShellScripts(context, initScripts('en'));
  const page = await context.newPage();
  if (viewport) await page.setViewportSize(viewport);
  if (media) await page.emulateMedia(media);
  const errors = errorsOf(page);
  await page.goto(`${ORIGIN}/${name}.html`, { waitUntil: 'load' });
  return { context, page, errors, outside };
}

// What the first script of a page to run sees, kept as globalThis.__FIRST_SCRIPT_SAW__.
const FIRST_SCRIPT_PROBE =
  'globalThis.__FIRST_SCRIPT_SAW__ ??= { language: globalThis.__TRAVOLINE_LANGUAGE__, ' +
  'lang: document.documentElement.getAttribute("lang") };\n';

// A fresh context whose every request is answered from `root` on `origin`; requests elsewhere
// are refused and recorded. With `probeFirstScript`, every script served starts by noting what
// it sees, and the first one to run keeps its note.
export async function openContext(browser, { root = distDir(), probeFirstScript = false, origin = ORIGIN } = {}) {
  const context = await browser.newContext();
  const outside = [];
  await context.route('**/*', async (route) => {
    const url = new URL(route.request().url());
    if (url.origin !== origin) {
      outside.push(url.href);
      return route.abort();
    }
    const path = normalize(decodeURIComponent(url.pathname)).replace(/^\/+/, '');
    const file = join(root, path || 'index.html');
    if (path.startsWith('..') || !existsSync(file)) {
      return route.fulfill({ status: 404, body: 'not found' });
    }
    let body = readFileSync(file);
    if (probeFirstScript && extname(file) === '.js') body = FIRST_SCRIPT_PROBE + body.toString('utf8');
    return route.fulfill({
      status: 200,
      contentType: TYPES[extname(file)] ?? 'application/octet-stream',
      body,
    });
  });
  return { context, outside };
}

// Collects a page's uncaught errors and console errors.
export function errorsOf(page) {
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  page.on('console', (m) => m.type() === 'error' && errors.push(m.text()));
  return errors;
}

// What runs past the window: the document scrolling, a box past the window's edges outside any
// scrolling box, a box that scrolls sideways; and for each [containers, items] of `bounded`, an
// item of a container past the container's sides.
export const overflowing = (page, { bounded = [] } = {}) =>
  page.evaluate((bounded) => {
    const out = [];
    const w = innerWidth;
    const h = innerHeight;
    const doc = document.documentElement;
    if (doc.scrollWidth > w || doc.scrollHeight > h) out.push(`document ${doc.scrollWidth}x${doc.scrollHeight}`);
    const scrolls = (el) => ['auto', 'scroll'].includes(getComputedStyle(el).overflowY);
    const nameOf = (el) => `${el.tagName.toLowerCase()}.${el.className?.baseVal ?? el.className}`;
    for (const el of document.querySelectorAll('#root *')) {
      const r = el.getBoundingClientRect();
      if (r.width === 0 && r.height === 0) continue;
      if (el.scrollWidth > el.clientWidth + 1 && getComputedStyle(el).overflowX !== 'hidden' && el.clientWidth > 0)
        out.push(`${nameOf(el)} scrolls sideways`);
      let inList = false;
      for (let p = el.parentElement; p && !inList; p = p.parentElement) inList = scrolls(p);
      if (inList) continue;
      if (r.left < -0.5 || r.top < -0.5 || r.right > w + 0.5 || r.bottom > h + 0.5)
        out.push(`${nameOf(el)} at ${Math.round(r.left)},${Math.round(r.top)}-${Math.round(r.right)},${Math.round(r.bottom)}`);
    }
    for (const [containers, items] of bounded)
      for (const list of document.querySelectorAll(containers)) {
        const box = list.getBoundingClientRect();
        for (const item of list.querySelectorAll(items)) {
          const r = item.getBoundingClientRect();
          if (r.width === 0 && r.height === 0) continue;
          if (r.right > box.right + 0.5 || r.left < box.left - 0.5) out.push(`${nameOf(item)} past its ${nameOf(list)}`);
        }
      }
    return out;
  }, bounded);
