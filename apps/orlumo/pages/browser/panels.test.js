// The built steps flyout and recording rail in Chromium on the shell mock, at their panels'
// sizes: the pile's depth geometry and its 140 px cap, and the rail's four buttons within 44 x 204.
import { afterAll, describe, expect, it } from 'vitest';
import { join } from 'node:path';
import { answerEach, closeSharedBrowser, openOnShellMock } from './harness.js';
import { testOutput } from './export-fixtures.js';

afterAll(closeSharedBrowser);

// A frame as a small picture: a window over a desktop.
function frameUrl(width, height, hue) {
  const svg =
    `<svg xmlns="http://www.w3.org/2000/svg" width="${width}" height="${height}">` +
    `<rect width="100%" height="100%" fill="#3a5f7a"/>` +
    `<rect x="${width / 6}" y="${height / 6}" width="${width / 2}" height="${height / 2}" rx="12" fill="hsl(${hue} 40% 92%)"/>` +
    `</svg>`;
  return `data:image/svg+xml;utf8,${encodeURIComponent(svg)}`;
}

function steps(count, width, height) {
  return Array.from({ length: count }, (_, i) => ({
    index: i,
    seq: i,
    frame: { url: frameUrl(width, height, i * 90), pixelWidth: width, pixelHeight: height, scale: 1, boxes: [] },
    title: `Click Button ${i + 1}`,
    nameOverride: null,
    app: 'Orders',
  }));
}

const openPanel = (name, { width, height, answers }) => openOnShellMock(name, answerEach, answers, { viewport: { width, height } });

const recording = (stepCount) => ({
  state: { phase: 'recording', startedAt: 1, stepCount, paused: false },
  removedWhileRecording: 0,
  waitingForMacos: false,
  recapturing: null,
  adding: false,
  place: null,
});

const boxOf = (page, css) => page.locator(css).boundingBox();

describe('the steps flyout in Chromium', () => {
  it.each([
    ['a wide frame fills the width', 1920, 1200, { width: 208, height: 130 }],
    ['a tall frame stops at 140 px', 1024, 768, { width: 140 * (1024 / 768), height: 140 }],
  ])('%s', async (_why, fw, fh, front) => {
    const { context, page, errors, outside } = await openPanel('flyout', {
      width: 232,
      height: 304,
      answers: { session_state: recording(3), session_steps: steps(3, fw, fh) },
    });
    await expect.poll(() => page.locator('.flyout-card').count()).toBe(3);
    // The cards settle after their 0.2 s moves.
    await page.waitForTimeout(400);
    const at = [0, 1, 2].map((d) => boxOf(page, `.flyout-card[data-depth="${d}"]`));
    const [d0, d1, d2] = await Promise.all(at);
    expect(d0.width).toBeCloseTo(front.width, 0);
    expect(d0.height).toBeCloseTo(front.height, 0);
    expect(d1.width / d0.width).toBeCloseTo(0.9423, 2);
    expect(d1.height / d0.height).toBeCloseTo(0.9385, 2);
    expect((d0.y - d1.y) / d0.height).toBeCloseTo(0.0846, 2);
    expect((d1.x - d0.x) / d0.width).toBeCloseTo(0.0288, 2);
    expect(d2.width / d0.width).toBeCloseTo(0.875, 2);
    expect((d0.y - d2.y) / d0.height).toBeCloseTo(0.1538, 2);
    expect((d2.x - d0.x) / d0.width).toBeCloseTo(0.0625, 2);
    const filters = await page.$$eval('.flyout-card', (cards) => cards.map((c) => getComputedStyle(c).filter));
    expect(filters).toEqual(['brightness(0.5)', 'brightness(0.7)', 'none']);
    // Everything inside the panel.
    const buttons = await boxOf(page, '.flyout-actions');
    expect(buttons.y + buttons.height).toBeLessThanOrEqual(304);
    expect(d2.y).toBeGreaterThanOrEqual(0);
    await page.screenshot({ path: join(testOutput(`flyout-${fw}x${fh}`), 'flyout.png') });
    expect(errors).toEqual([]);
    expect(outside).toEqual([]);
    await context.close();
  });
});

describe('the recording rail in Chromium', () => {
  it('fits its four 32 px buttons, 4 px apart, in 44 x 204', async () => {
    const { context, page, errors } = await openPanel('overlay', {
      width: 44,
      height: 204,
      answers: { session_state: recording(2), steps_open: true },
    });
    await expect.poll(() => page.locator('.rail-count').textContent()).toBe('2');
    const names = ['finish', 'pause', 'steps', 'discard'];
    const boxes = await Promise.all(names.map((n) => boxOf(page, `[data-button="${n}"]`)));
    for (const [i, b] of boxes.entries()) {
      expect([b.width, b.height], names[i]).toEqual([32, 32]);
      expect(b.x).toBeGreaterThanOrEqual(0);
      expect(b.x + b.width).toBeLessThanOrEqual(44);
      expect(b.y + b.height).toBeLessThanOrEqual(204);
    }
    for (let i = 1; i < boxes.length; i++) expect(boxes[i].y - (boxes[i - 1].y + 32)).toBeGreaterThanOrEqual(4);
    expect(boxes[2].y - (boxes[1].y + 32)).toBe(4);
    // The centres the end-to-end test clicks: Finish at 65, Steps at 142.
    expect(boxes[0].y + 16).toBe(65);
    expect(boxes[2].y + 16).toBe(142);
    expect(await page.getAttribute('[data-button="steps"]', 'aria-pressed')).toBe('true');
    await page.screenshot({ path: join(testOutput('rail'), 'rail.png') });
    expect(errors).toEqual([]);
    await context.close();
  });

  it('counts in with large digits while every button waits', async () => {
    const { context, page, errors } = await openPanel('overlay', {
      width: 44,
      height: 204,
      answers: { session_state: recording(0), steps_open: false },
    });
    await expect.poll(() => page.locator('[data-button="finish"]').isEnabled()).toBe(true);
    // Long enough that a slow machine still sees one digit.
    await page.evaluate(() => globalThis.__TRAVOLINE_SHELL_MOCK__.emit('session://countdown', { ms: 9000 }));
    const digits = page.locator('.rail-digits');
    await expect.poll(() => digits.textContent()).toMatch(/^[1-9]$/);
    expect(await digits.getAttribute('aria-label')).toMatch(/^Recording starts in [1-9]$/);
    const box = await digits.boundingBox();
    expect(box.x).toBeGreaterThanOrEqual(0);
    expect(box.x + box.width).toBeLessThanOrEqual(44);
    for (const n of ['finish', 'pause', 'steps', 'discard'])
      expect(await page.locator(`[data-button="${n}"]`).isDisabled(), n).toBe(true);
    await page.screenshot({ path: join(testOutput('rail'), 'rail-count-in.png') });
    expect(errors).toEqual([]);
    await context.close();
  });
});
