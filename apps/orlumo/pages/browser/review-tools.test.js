// The review page's picture tools in Chromium over the shell mock: fit and actual size, a new
// frame that never blanks the picture, drags at real sizes, and the annotations' look.
import { afterAll, describe, expect, it } from 'vitest';
import { mkdirSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { ORIGIN, closeSharedBrowser, errorsOf, sharedBrowser, shellFixture } from './harness.js';
import { calls, openReview } from './review-page.js';

afterAll(closeSharedBrowser);

function picture(name) {
  const dist = process.env.ORLUMO_PAGES_DIST;
  if (!dist) return undefined;
  const path = join(dirname(dist), 'test-output', 'ReviewTools.Chromium', `${name}.png`);
  mkdirSync(dirname(path), { recursive: true });
  return path;
}

// In the page: the steps get `over` (and `frame` over their frames), and the save panel and
// the picture commands get answers. A covering or a zoom gives the step a new frame URL
// ("?v=N"), which the route below serves `delay` ms late.
function tools([over, frame]) {
  const shell = globalThis.__TRAVOLINE_SHELL_MOCK__;
  const r = globalThis.__REVIEW__;
  r.steps = r.steps.map((s) => ({ ...s, action: 'click', clickX: 50, clickY: 50, targetRect: null, zoom: false, zoomRegion: null, ...over, frame: { ...s.frame, ...frame } }));
  shell.handle('save_state', () => ({ title: 'Orders', zoomEnabled: true, steps: r.steps.length, editing: false }));
  shell.handle('libraries_view', () => [{ library: 'local', on: true, away: false, collections: [] }]);
  let version = 0;
  const changed = (url, change) => {
    r.steps = r.steps.map((s) => (s.frame.url === url ? { ...s, ...change(s), frame: { ...s.frame, ...change(s).frame, url: `${s.frame.url.split('?')[0]}?v=${++version}` } } : s));
    return r.steps;
  };
  shell.handle('cover_step', ({ url, area }) => changed(url, (s) => ({ frame: { boxes: [...s.frame.boxes, area] } })));
  shell.handle('zoom_step', ({ url, area }) => changed(url, () => ({ zoom: area !== null, zoomRegion: area, frame: {} })));
  shell.handle('set_step_annotations', ({ index, annotations }) => (r.steps = r.steps.map((s, i) => (i === index ? { ...s, annotations } : s))));
}

// Frames served by the test: one WebP drawn once, each "?v=" version `delay` ms late.
async function frameRoutes(context, { delay = 0, bytes }) {
  await context.route(/\/frames\/\d+\.webp/, async (route) => {
    if (/\?v=/.test(route.request().url())) await new Promise((r) => setTimeout(r, delay));
    return route.fulfill({ status: 200, contentType: 'image/webp', body: bytes });
  });
}

let frameBytes;
async function webp(browser) {
  if (frameBytes) return frameBytes;
  const page = await browser.newPage();
  const data = await page.evaluate(async () => {
    const canvas = new OffscreenCanvas(1440, 900);
    const g = canvas.getContext('2d');
    g.fillStyle = '#dfe6ee';
    g.fillRect(0, 0, 1440, 900);
    g.fillStyle = '#3a5f7a';
    g.fillRect(144, 90, 720, 72);
    g.font = '48px sans-serif';
    g.fillText('Account number 12345678', 200, 500);
    const blob = await canvas.convertToBlob({ type: 'image/webp', quality: 0.8 });
    return [...new Uint8Array(await blob.arrayBuffer())];
  });
  await page.close();
  frameBytes = Buffer.from(data);
  return frameBytes;
}

async function review({ viewport = { width: 900, height: 680 }, over = {}, frame = {}, delay = 0, count = 3, colorScheme } = {}) {
  const { mockScript } = shellFixture();
  const browser = await sharedBrowser();
  const bytes = await webp(browser);
  const opened = await openReview(browser, mockScript, {
    count,
    viewport,
    colorScheme,
    frameUrl: `${ORIGIN}/frames/{i}.webp`,
    routes: (context) => frameRoutes(context, { delay, bytes }),
    more: [tools, [over, frame]],
  });
  const errors = errorsOf(opened.page);
  await opened.goto();
  await opened.page.locator('.review-picture img').evaluate((img) => img.decode());
  return { ...opened, errors };
}

const frameBox = (page) => page.locator('.picture-frame').boundingBox();
const stageOf = (page) =>
  page.locator('.review-picture').evaluate((el) => ({
    width: el.clientWidth,
    height: el.clientHeight,
    left: el.scrollLeft,
    top: el.scrollTop,
    scrollWidth: el.scrollWidth,
    scrollHeight: el.scrollHeight,
  }));

// A real drag with the mouse from `a` to `b` (CSS pixels inside the picture).
async function dragIn(page, a, b) {
  const box = await frameBox(page);
  await page.mouse.move(box.x + a[0], box.y + a[1]);
  await page.mouse.down();
  await page.mouse.move(box.x + (a[0] + b[0]) / 2, box.y + (a[1] + b[1]) / 2, { steps: 3 });
  await page.mouse.move(box.x + b[0], box.y + b[1], { steps: 3 });
  await page.mouse.up();
}

describe('the picture in Chromium', () => {
  it.each([
    ['one pixel per point', 1, 1440],
    ['two pixels per point', 2, 720],
  ])('fits the stage, and shows %s at actual size with the click point centred', async (_, scale, actualWidth) => {
    const { context, page, errors } = await review({ over: { clickX: 80, clickY: 70 }, frame: { scale } });
    const stage = await stageOf(page);
    let box = await frameBox(page);
    expect(box.width).toBeLessThanOrEqual(stage.width + 0.5);
    expect(box.height).toBeLessThanOrEqual(stage.height + 0.5);
    expect(Math.min(stage.width - box.width, stage.height - box.height)).toBeLessThan(1);
    expect(box.width / box.height).toBeCloseTo(1.6, 2);
    expect(await page.locator('.picture-frame').getAttribute('title')).toBe('Actual size');

    await page.locator('.picture-frame').click();
    await expect.poll(async () => (await frameBox(page)).width).toBeCloseTo(actualWidth, 0);
    const actual = await stageOf(page);
    const want = (pct, size, visible) => Math.max(0, Math.min((pct / 100) * size - visible / 2, size - visible));
    expect(actual.left).toBeCloseTo(want(80, actual.scrollWidth, actual.width), 0);
    expect(actual.top).toBeCloseTo(want(70, actual.scrollHeight, actual.height), 0);
    expect(await page.locator('.picture-frame').getAttribute('title')).toBe('Fit to window');

    await page.locator('.picture-frame').click({ position: { x: 5, y: 5 } });
    await expect.poll(async () => (await frameBox(page)).width).toBeCloseTo(box.width, 0);
    box = await stageOf(page);
    expect([box.left, box.top]).toEqual([0, 0]);
    expect(errors).toEqual([]);
    await context.close();
  });

  it('keeps the old picture showing, with the new box drawn over it, until the new frame is decoded', async () => {
    const { context, page } = await review({ delay: 1500 });
    const before = await page.locator('.review-picture img').getAttribute('src');
    await page.getByRole('button', { name: 'Redact', exact: true }).click();
    await dragIn(page, [100, 100], [200, 160]);
    await expect.poll(() => calls(page, 'cover_step').then((c) => c.length)).toBe(1);
    // The new URL is on the step; the picture still shows the old frame, whole, and the box.
    await expect.poll(() => page.locator('.picture-loading-box').count()).toBe(1);
    const shown = await page.locator('.review-picture img').evaluate((img) => ({ src: img.getAttribute('src'), complete: img.complete, width: img.naturalWidth }));
    expect(shown).toEqual({ src: before, complete: true, width: 1440 });
    await expect.poll(() => page.locator('.review-picture img').getAttribute('src'), { timeout: 5000 }).toMatch(/\?v=1$/);
    expect(await page.locator('.review-picture img').evaluate((img) => img.complete && img.naturalWidth)).toBe(1440);
    expect(await page.locator('.picture-loading-box').count()).toBe(0);
    await context.close();
  });

  it('keeps the 4 px minimum of a covering and the 10 percent minimum of a zoom at real sizes', async () => {
    const { context, page } = await review();
    const box = await frameBox(page);
    await page.getByRole('button', { name: 'Redact', exact: true }).click();
    await dragIn(page, [100, 100], [103, 200]);
    expect(await calls(page, 'cover_step')).toEqual([]);
    expect(await page.getByRole('button', { name: 'Redact', exact: true }).getAttribute('aria-pressed')).toBe('true');
    await dragIn(page, [100, 100], [105, 200]);
    await expect.poll(() => calls(page, 'cover_step').then((c) => c.length)).toBe(1);
    const [{ area }] = await calls(page, 'cover_step');
    expect(area.width).toBeCloseTo((5 / box.width) * 100, 1);
    expect(await page.getByRole('button', { name: 'Redact', exact: true }).getAttribute('aria-pressed')).toBe('false');

    await page.getByRole('button', { name: 'Zoom', exact: true }).click();
    await dragIn(page, [box.width - 30, 50], [box.width - 10, 200]);
    await expect.poll(() => calls(page, 'zoom_step').then((c) => c.length)).toBe(1);
    const [{ area: zoom }] = await calls(page, 'zoom_step');
    expect(zoom.width).toBe(10);
    expect(zoom.x).toBe(90);
    await expect.poll(() => page.locator('.picture-zoom.picture-selected').count()).toBe(1);
    await context.close();
  });

  const callout = { id: 'c', type: 'callout', number: 1, x: 50, y: 50, label: '' };
  // The callout's radius in CSS pixels of the shown picture, by the look's rule.
  const radiusFor = (m) => (m < 240 ? m * 0.035 : Math.min(22, Math.max(10, m * 0.035)));
  const strokeFor = (m) => (m < 240 ? m * 0.006 : Math.min(4, Math.max(2, m * 0.006)));
  it.each([
    ['a wide window', { width: 900, height: 680 }, { pixelWidth: 1440, pixelHeight: 900 }],
    ['a small window and a flat frame', { width: 640, height: 480 }, { pixelWidth: 1440, pixelHeight: 400 }],
  ])('draws annotations by the shown size in %s', async (_, viewport, frame) => {
    const { context, page } = await review({ viewport, frame, over: { annotations: [callout] } });
    const box = await frameBox(page);
    const m = Math.min(box.width, box.height);
    const marker = page.locator('.picture-marks circle[fill="#0f766e"]');
    const circle = await marker.boundingBox();
    // Its box holds half of the white outline, 0.8 × the stroke.
    expect(circle.width / 2).toBeCloseTo(radiusFor(m) + (0.8 * strokeFor(m)) / 2, 0);
    await page.screenshot({ path: picture(`annotations-${viewport.width}x${viewport.height}`) });
    await context.close();
  });

  it.each(['light', 'dark'])('shows the tools over a selected box in the %s theme', async (colorScheme) => {
    const { context, page, errors } = await review({
      colorScheme,
      frame: { boxes: [{ x: 60, y: 40, width: 20, height: 10 }] },
      over: {
        targetRect: { x: 10, y: 10, width: 50, height: 8 },
        annotations: [callout, { id: 'r', type: 'rectangle', x: 5, y: 70, width: 30, height: 15, label: '' }, { id: 'a', type: 'arrow', x1: 85, y1: 85, x2: 70, y2: 55, label: '' }],
      },
    });
    await page.getByRole('button', { name: 'Covered area 1' }).click();
    const menu = page.getByRole('menu', { name: 'Blur on every step' });
    await menu.waitFor();
    const [m, b] = [await menu.boundingBox(), await page.getByRole('button', { name: 'Covered area 1' }).boundingBox()];
    expect(m.y).toBeCloseTo(b.y + b.height + 6, 0);
    expect(m.x).toBeCloseTo(b.x, 0);
    await page.screenshot({ path: picture(`tools-${colorScheme}`) });
    expect(errors).toEqual([]);
    await context.close();
  });
});
