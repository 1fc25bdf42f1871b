// The built review page in Chromium over the shell mock: its layout at the window's two sizes,
// dragging rows, and the step actions when narrow.
import { afterAll, describe, expect, it } from 'vitest';
import { mkdirSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { closeSharedBrowser, errorsOf, sharedBrowser, shellFixture } from './harness.js';
import { calls, openReview } from './review-page.js';

afterAll(closeSharedBrowser);

async function review(options) {
  const { mockScript } = shellFixture();
  const opened = await openReview(await sharedBrowser(), mockScript, options);
  const errors = errorsOf(opened.page);
  await opened.goto();
  await opened.page.locator('[data-row="step-0"]').waitFor();
  return { ...opened, errors };
}

// Where the pictures of the page go, beside the other tests' pictures of the build.
function picture(name) {
  const dist = process.env.ORLUMO_PAGES_DIST;
  if (!dist) return undefined;
  const path = join(dirname(dist), 'test-output', 'ReviewPage.Chromium', `${name}.png`);
  mkdirSync(dirname(path), { recursive: true });
  return path;
}

// Elements whose box reaches past the window, or boxes that scroll sideways.
const overflowing = (page) =>
  page.evaluate(() => {
    const out = [];
    const w = innerWidth;
    const h = innerHeight;
    const doc = document.documentElement;
    if (doc.scrollWidth > w || doc.scrollHeight > h) out.push(`document ${doc.scrollWidth}x${doc.scrollHeight}`);
    for (const el of document.querySelectorAll('.review-rail, .review-main, .review-rail-list, .review-detail, .review-actions, .review-toolbar')) {
      const r = el.getBoundingClientRect();
      if (r.right > w + 0.5 || r.bottom > h + 0.5) out.push(`${el.className} at ${r.right}x${r.bottom}`);
      if (el.scrollWidth > el.clientWidth + 1) out.push(`${el.className} scrolls sideways`);
    }
    return out;
  });

const centre = async (locator) => {
  const b = await locator.boundingBox();
  return { x: b.x + b.width / 2, y: b.y + b.height / 2, box: b };
};

describe('the review page in Chromium', () => {
  it.each([
    [900, 680, false],
    [640, 480, true],
  ])('fits %i × %i, with icon-only actions only when narrow (%s)', async (width, height, narrow) => {
    const { context, page, errors, outside } = await review({ viewport: { width, height }, count: 30 });
    await page.locator('.review-picture img').evaluate((img) => img.decode());
    const actions = page.locator('.review-actions');
    await expect.poll(() => actions.evaluate((e) => e.classList.contains('review-narrow'))).toBe(narrow);
    expect(await overflowing(page)).toEqual([]);
    const recapture = page.getByRole('button', { name: 'Recapture' });
    expect(await recapture.getAttribute('title')).toBe(narrow ? 'Recapture' : null);
    if (narrow) expect(await page.locator('.review-action-label').first().isVisible()).toBe(false);
    await page.screenshot({ path: picture(`review-${width}x${height}`) });
    expect(errors).toEqual([]);
    expect(outside).toEqual([]);
    await context.close();
  });

  it('moves a dragged row only past 4 px, and drops it by centres', async () => {
    const { context, page } = await review({ viewport: { width: 900, height: 680 }, count: 5 });
    const first = await centre(page.locator('[data-row="step-0"]'));
    const third = await centre(page.locator('[data-group="2"]'));
    await page.mouse.move(first.x, first.y);
    await page.mouse.down();
    await page.mouse.move(first.x, first.y + 3);
    expect(await page.locator('.review-lifted').count()).toBe(0);
    await page.mouse.move(first.x, first.y + 3 + 1, { steps: 1 });
    expect(await page.locator('.review-lifted').count()).toBe(0);
    // The lifted row's centre just past the third group's centre.
    await page.mouse.move(first.x, third.y + 4, { steps: 8 });
    expect(await page.locator('.review-lifted').count()).toBe(1);
    await page.mouse.up();
    await expect.poll(() => calls(page, 'move_step')).toEqual([{ from: 0, to: 2 }]);
    await expect.poll(() => page.locator('[data-row="step-2"]').getAttribute('aria-current')).toBe('step');
    expect(await page.locator('[data-row="step-2"] .review-row-name').textContent()).toBe('Click Button 1');
    await context.close();
  });

  it('moves nothing for a row released past the rail\u2019s side, or on Escape', async () => {
    const { context, page } = await review({ viewport: { width: 900, height: 680 }, count: 5 });
    const rail = await page.locator('.review-rail-list').boundingBox();
    for (const end of ['outside', 'escape']) {
      const first = await centre(page.locator('[data-row="step-0"]'));
      const last = await centre(page.locator('[data-group="4"]'));
      await page.mouse.move(first.x, first.y);
      await page.mouse.down();
      await page.mouse.move(first.x, last.y, { steps: 8 });
      if (end === 'outside') await page.mouse.move(rail.x + rail.width + 40, last.y, { steps: 4 });
      else await page.keyboard.press('Escape');
      await page.mouse.up();
      await page.waitForTimeout(400);
      expect(await calls(page, 'move_step'), end).toEqual([]);
      expect(await page.locator('.review-lifted').count()).toBe(0);
    }
    await context.close();
  });

  it('scrolls the rail while a row is held near its bottom edge', async () => {
    const { context, page } = await review({ viewport: { width: 640, height: 480 }, count: 40 });
    const list = page.locator('.review-rail-list');
    const box = await list.boundingBox();
    const first = await centre(page.locator('[data-row="step-0"]'));
    await page.mouse.move(first.x, first.y);
    await page.mouse.down();
    await page.mouse.move(first.x, box.y + box.height - 4, { steps: 10 });
    await expect.poll(() => list.evaluate((e) => e.scrollTop), { timeout: 3000 }).toBeGreaterThan(100);
    await page.keyboard.press('Escape');
    await page.mouse.up();
    await context.close();
  });
});
