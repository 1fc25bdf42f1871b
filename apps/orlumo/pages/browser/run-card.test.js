// The built run card page in Chromium over the shell mock, at a display's size, over a drawn
// desktop: the synthetic hover along the hovered chain, the tooltips of the (i) buttons, the
// lightbox, the hit areas against the drawn boxes, and pictures of the step, problem and
// completion cards.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { join } from 'node:path';
import { closeSharedBrowser, openOnShellMock, sharedBrowser } from './harness.js';
import { testOutput } from './export-fixtures.js';

// The browser's start, once, under the hooks' longer time-out rather than the first test's.
beforeAll(() => sharedBrowser());
afterAll(closeSharedBrowser);

const W = 1280;
const H = 800;
const picture = (name) => join(testOutput('RunCardPage.Chromium'), `${name}.png`);

// The Orders window on a desktop, its Save draft button where the views' target is.
const ORDERS = { x: 260, y: 140, width: 760, height: 460 };
const SAVE = { x: 300, y: 540, width: 120, height: 32 };
function desktop() {
  const svg = `<svg xmlns="http://www.w3.org/2000/svg" width="${W}" height="${H}">
    <defs><linearGradient id="g" x1="0" y1="0" x2="1" y2="1"><stop offset="0" stop-color="#35607d"/><stop offset="1" stop-color="#1c3346"/></linearGradient></defs>
    <rect width="100%" height="100%" fill="url(#g)"/>
    <rect x="0" y="0" width="${W}" height="26" fill="#1f2428"/>
    <rect x="${ORDERS.x}" y="${ORDERS.y}" width="${ORDERS.width}" height="${ORDERS.height}" rx="10" fill="#f4f5f6"/>
    <rect x="${ORDERS.x}" y="${ORDERS.y}" width="${ORDERS.width}" height="36" rx="10" fill="#e2e5e8"/>
    <text x="${ORDERS.x + ORDERS.width / 2}" y="${ORDERS.y + 23}" font-family="sans-serif" font-size="14" text-anchor="middle" fill="#333">Orders</text>
    <text x="${ORDERS.x + 40}" y="${ORDERS.y + 90}" font-family="sans-serif" font-size="14" fill="#444">Customer</text>
    <rect x="${ORDERS.x + 130}" y="${ORDERS.y + 72}" width="320" height="28" rx="5" fill="#fff" stroke="#bbb"/>
    <rect x="${SAVE.x}" y="${SAVE.y}" width="${SAVE.width}" height="${SAVE.height}" rx="6" fill="#fff" stroke="#aaa"/>
    <text x="${SAVE.x + SAVE.width / 2}" y="${SAVE.y + 21}" font-family="sans-serif" font-size="14" text-anchor="middle" fill="#222">Save draft</text>
  </svg>`;
  return `data:image/svg+xml;utf8,${encodeURIComponent(svg)}`;
}

// The recorded screenshot of the step, as small as a picture gets.
function recorded() {
  const svg = `<svg xmlns="http://www.w3.org/2000/svg" width="1280" height="800">
    <rect width="100%" height="100%" fill="#2f5570"/>
    <rect x="200" y="120" width="800" height="480" rx="12" fill="#f4f5f6"/>
    <rect x="240" y="520" width="120" height="34" rx="6" fill="#fff" stroke="#999"/>
  </svg>`;
  return `data:image/svg+xml;utf8,${encodeURIComponent(svg)}`;
}

const area = { width: W, height: H, top: 26, bottom: 0, left: 0, right: 0 };
const view = (over = {}) => ({
  phase: 'showing', guide: 'Send an order', step: 2, steps: 5, title: 'Click Save draft',
  description: 'Keeps the order as a draft in Orders.', app: 'Orders', typing: false, back: true, paused: false,
  shot: null, problem: null, target: SAVE, menu: null, area, already: false, appIcon: null, lookAlikes: [],
  picking: false, shotRect: null, shotClick: null, reveal: null, keys: [], keysHeld: [], keysDone: false, ...over,
});
const notFound = (over = {}) =>
  view({ phase: 'notFound', target: null, shot: recorded(), shotRect: { x: 18.75, y: 65, width: 9.4, height: 4.25 },
    shotClick: [23.4, 67.1], ...over });
const finalCard = (over) => view({ step: null, title: null, description: null, app: null, back: false, target: null, ...over });

// The page with "run_card" answering `first`, and every call kept in globalThis.__sent.
async function openCard(first) {
  const prepare = (given) => {
    const shell = globalThis.__TRAVOLINE_SHELL_MOCK__;
    globalThis.__view = given;
    globalThis.__sent = [];
    shell.handle('run_card', () => globalThis.__view);
    for (const name of ['run_press', 'run_hit_areas'])
      shell.handle(name, (body) => {
        globalThis.__sent.push([name, body]);
        return null;
      });
  };
  const opened = await openOnShellMock('run-card', prepare, first, { viewport: { width: W, height: H } });
  await opened.page.evaluate((url) => {
    document.body.style.background = `url("${url}") no-repeat`;
  }, desktop());
  await settled(opened.page);
  return opened;
}

async function change(page, next) {
  await page.evaluate((v) => {
    globalThis.__view = v;
    globalThis.__TRAVOLINE_SHELL_MOCK__.emit('run://card', null);
  }, next);
  await settled(page);
}

// Everything has arrived: the veil is on where a halo shows, and two frames passed.
async function settled(page) {
  await page.waitForFunction(() => {
    const root = document.getElementById('root').shadowRoot;
    const halo = root?.querySelector('.halo[data-shown]');
    return root?.querySelector('.run-card') && (!halo || root.querySelector('.veil[data-on]'));
  });
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  // The open and swap fades.
  await page.waitForTimeout(300);
}

const box = (page, css) => page.locator(css).first().boundingBox();
const hitAreas = (page) => page.evaluate(() => globalThis.__sent.filter(([n]) => n === 'run_hit_areas').map(([, b]) => b));
const presses = (page) => page.evaluate(() => globalThis.__sent.filter(([n]) => n === 'run_press').map(([, b]) => b.press));
const reported = (b) => ({ x: Math.floor(b.x), y: Math.floor(b.y), width: Math.ceil(b.width), height: Math.ceil(b.height) });

describe('the run card in Chromium', () => {
  it('hovers the chain under the native pointer and lets it go again', async () => {
    const { context, page, errors, outside } = await openCard(view());
    await page.evaluate(() => {
      globalThis.__events = [];
      for (const el of document.getElementById('root').shadowRoot.querySelectorAll('*'))
        for (const type of ['pointerenter', 'pointerleave'])
          el.addEventListener(type, () => globalThis.__events.push(`${type} ${el.getAttribute('class')}`));
    });
    const marked = () =>
      page.evaluate(() => [...document.getElementById('root').shadowRoot.querySelectorAll('[qx-hover]')].map((e) => e.getAttribute('class')));
    const events = () => page.evaluate(() => globalThis.__events.splice(0));
    const next = await box(page, '.dock-next');
    const back = await box(page, '.dock-back');
    const resting = await page.locator('.dock-next').evaluate((b) => getComputedStyle(b).backgroundColor);

    await page.evaluate(([x, y]) => window.__qxRunPointer(x, y), [next.x + 4, next.y + next.height / 2]);
    expect(await marked()).toEqual(['run-card', 'dock', 'dock-inner', 'dock-button dock-next']);
    expect(await events()).toEqual([
      'pointerenter run-card', 'pointerenter dock', 'pointerenter dock-inner', 'pointerenter dock-button dock-next',
    ]);
    // The hover rules reach the marked button.
    expect(await page.locator('.dock-next').evaluate((b) => getComputedStyle(b).backgroundColor)).toBe('rgb(43, 179, 160)');
    expect(resting).toBe('rgb(15, 118, 110)');

    await page.evaluate(([x, y]) => window.__qxRunPointer(x, y), [back.x + 4, back.y + back.height / 2]);
    expect(await events()).toEqual(['pointerleave dock-button dock-next', 'pointerenter dock-button dock-back']);
    await page.evaluate(() => window.__qxRunPointer(null, null));
    expect(await marked()).toEqual([]);
    expect(await events()).toEqual([
      'pointerleave dock-button dock-back', 'pointerleave dock-inner', 'pointerleave dock', 'pointerleave run-card',
    ]);
    expect(await page.locator('.dock-next').evaluate((b) => getComputedStyle(b).backgroundColor)).toBe(resting);
    expect(errors).toEqual([]);
    expect(outside).toEqual([]);
    await context.close();
  });

  it('shows a tooltip above its (i), or below it near the top', async () => {
    const { context, page, errors } = await openCard(notFound());
    const tip = page.locator('.tooltip');
    const info = await box(page, '.card-note .info');
    await page.evaluate(([x, y]) => window.__qxRunPointer(x, y), [info.x + info.width / 2, info.y + info.height / 2]);
    await expect.poll(() => tip.evaluate((t) => t.hasAttribute('data-shown'))).toBe(true);
    expect(await tip.textContent()).toBe('The app may have changed since this step was recorded. To move on, press “Skip”.');
    expect(await page.locator('.tooltip .quoted').textContent()).toBe('Skip');
    let at = await box(page, '.tooltip');
    expect(at.y + at.height + 8).toBeCloseTo(info.y, 0);
    await page.evaluate(() => window.__qxRunPointer(null, null));
    expect(await tip.evaluate((t) => t.hasAttribute('data-shown'))).toBe(false);

    // A target under the bottom dock puts the dock at the top; its (i) has no room above.
    await change(page, view({ target: { x: 600, y: 730, width: 90, height: 30 }, area: { ...area, top: 0 } }));
    expect(await page.locator('.dock').getAttribute('data-side')).toBe('top');
    const dockInfo = await box(page, '.dock-info');
    await page.evaluate(([x, y]) => window.__qxRunPointer(x, y), [dockInfo.x + dockInfo.width / 2, dockInfo.y + dockInfo.height / 2]);
    await expect.poll(() => tip.evaluate((t) => t.hasAttribute('data-shown'))).toBe(true);
    expect(await tip.textContent()).toBe('Esc pause · twice to exit');
    at = await box(page, '.tooltip');
    expect(at.y).toBeCloseTo(dockInfo.y + dockInfo.height + 8, 0);
    expect(at.x).toBeGreaterThanOrEqual(8);
    expect(at.x + at.width).toBeLessThanOrEqual(W - 8);
    await page.screenshot({ path: picture('dock-top-tooltip') });
    expect(errors).toEqual([]);
    await context.close();
  });

  it('opens the screenshot over the whole page and closes it', async () => {
    const { context, page, errors } = await openCard(notFound());
    await page.screenshot({ path: picture('not-found-card') });
    const card = reported(await box(page, '.card'));
    const dock = reported(await box(page, '.dock'));
    expect((await hitAreas(page)).at(-1)).toEqual({ areas: [card, dock], dock, screenshot: false });

    await page.locator('.card-shot').click();
    await expect.poll(() => page.locator('.lightbox').count()).toBe(1);
    expect((await hitAreas(page)).at(-1)).toEqual({ areas: [{ x: 0, y: 0, width: W, height: H }], dock: null, screenshot: true });
    await page.waitForTimeout(200);
    const shown = await box(page, '.lightbox .shot-image');
    expect(shown.width).toBeLessThanOrEqual(0.72 * W + 0.5);
    expect(shown.height).toBeLessThanOrEqual(0.74 * H + 0.5);
    const mark = await box(page, '.lightbox .shot-target');
    expect(mark.x - shown.x).toBeCloseTo(0.1875 * shown.width, 0);
    await page.screenshot({ path: picture('lightbox') });
    // A click outside the frame closes it.
    await page.mouse.click(20, H - 20);
    await expect.poll(() => page.locator('.lightbox').count()).toBe(0);
    expect((await hitAreas(page)).at(-1)).toEqual({ areas: [card, dock], dock, screenshot: false });

    await page.locator('.card-shot').click();
    await expect.poll(() => page.locator('.lightbox').count()).toBe(1);
    await page.evaluate(() => window.__qxRunCloseShot());
    await expect.poll(() => page.locator('.lightbox').count()).toBe(0);
    await page.locator('.card-action').click();
    expect(await presses(page)).toEqual(['pick']);
    expect(errors).toEqual([]);
    await context.close();
  });

  it('draws the step card beside its control, the problem card and the completion card', async () => {
    const { context, page, errors } = await openCard(view());
    const halo = await box(page, '.halo');
    expect(halo).toEqual({ x: SAVE.x - 6, y: SAVE.y - 6, width: SAVE.width + 12, height: SAVE.height + 12 });
    const card = await box(page, '.card');
    expect(card.y).toBeCloseTo(SAVE.y + SAVE.height + 6 + 12, 0);
    const dock = await box(page, '.dock');
    expect(dock.y + dock.height).toBeCloseTo(H - 16, 0);
    expect(dock.x + dock.width / 2).toBeCloseTo(W / 2, 0);
    expect((await hitAreas(page)).at(-1)).toEqual({ areas: [reported(card), reported(dock)], dock: reported(dock), screenshot: false });
    await page.screenshot({ path: picture('step-card') });

    await change(page, view({ phase: 'told', target: null, keys: ['⌘', 'S'], keysHeld: ['⌘'], title: 'Press ⌘S',
      description: null, shot: recorded() }));
    await page.screenshot({ path: picture('told-card') });

    await change(page, finalCard({ phase: 'problem', steps: 0, problem: 'notRunnable' }));
    expect(await page.locator('.dock').getAttribute('data-shown')).toBeNull();
    await page.screenshot({ path: picture('problem-card') });

    await change(page, finalCard({ phase: 'done' }));
    expect(await page.locator('.confetti-piece').count()).toBe(14);
    const done = await box(page, '.card');
    expect(done).toEqual({ x: W / 2 - 160, y: H / 2 - 60 + 12, width: 320, height: 120 });
    await page.screenshot({ path: picture('completion-card') });
    expect(errors).toEqual([]);
    await context.close();
  });
});
