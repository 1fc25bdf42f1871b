// The built viewer page in Chromium over the shell mock: the frame box fits the stage at the
// window's size and at its smallest, the bubble stays inside it, a callout lands where it points,
// reduced motion stops every transition, and the full-screen footer shows only on hover.
import { afterAll, describe, expect, it } from 'vitest';
import { join } from 'node:path';
import { closeSharedBrowser, openOnShellMock, overflowing } from './harness.js';
import { testOutput } from './export-fixtures.js';
import { presented, viewStep, viewText } from '../src/viewer/fixtures.js';

afterAll(closeSharedBrowser);

const picture = (name) => join(testOutput('ViewerPage.Chromium'), `${name}.png`);

// A guide of desktop-sized frames in two apps, with a callout, a text step with a link and a
// key step; the page draws each step's frame.
const GUIDE = presented(
  [
    viewStep(1, {
      title: 'Click Orders',
      description: 'Opens the list of this month’s orders.',
      clickX: 30,
      clickY: 8,
      targetRect: { x: 26, y: 5, width: 8, height: 6 },
      notes: [{ kind: 'tip', text: 'The list opens on the newest order.' }],
      annotations: [{ type: 'callout', id: 'c', number: 1, x: 70, y: 60, label: 'The total' }],
      after: [viewText(4, 'Check the total', { description: 'It must match the invoice.', link: { label: 'Read the policy', url: 'https://example.com' } })],
    }),
    viewStep(2, { title: 'Click Save', clickX: 80, clickY: 85, zoom: true, zoomRegion: { x: 50, y: 50, width: 50, height: 50 } }),
    viewStep(3, { title: 'Press ⌘S', action: 'key' }),
  ],
  {
    apps: [
      { seq: 1, key: 'org.gnome.Nautilus', name: 'Files', icon: null },
      { seq: 2, key: 'org.gnome.TextEditor', name: 'Text Editor', icon: null },
    ],
  },
);

// The native side presenting `guide`, each step's frame drawn in its own hue.
function nativeSide(guide) {
  const shell = globalThis.__TRAVOLINE_SHELL_MOCK__;
  const frameUrl = (hue) => {
    const c = document.createElement('canvas');
    c.width = 1440;
    c.height = 900;
    const g = c.getContext('2d');
    g.fillStyle = '#e8eaee';
    g.fillRect(0, 0, 1440, 900);
    g.fillStyle = '#fbfbfc';
    g.fillRect(144, 90, 1152, 720);
    g.fillStyle = `hsl(${hue} 45% 45%)`;
    g.fillRect(144, 90, 1152, 50);
    g.fillStyle = '#dde1e8';
    g.fillRect(144, 140, 240, 670);
    for (let row = 0; row < 6; row++) g.fillRect(480, 225 + row * 75, 672, 22);
    return c.toDataURL('image/png');
  };
  for (const step of guide.steps) step.frame.url = frameUrl(step.seq * 70);
  globalThis.__FULL__ = false;
  shell.handle('presented_guide', () => guide);
  shell.handle('set_viewer_fullscreen', ({ on }) => (globalThis.__FULL__ = on));
  shell.handle('close_viewer', () => null);
  shell.handle('open_step_link', () => true);
}

async function openViewer({ width, height, theme = 'light', motion = 'reduce' }) {
  const opened = await openOnShellMock('viewer', nativeSide, GUIDE, {
    viewport: { width, height },
    media: { colorScheme: theme, reducedMotion: motion },
  });
  await opened.page.locator('.qv-cover-title').waitFor();
  return opened;
}

const settled = (page) => page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
const rect = (page, css) => page.locator(css).first().evaluate((el) => el.getBoundingClientRect().toJSON());

// The stage's inner area and the frame box drawn in it.
const boxes = (page) =>
  page.evaluate(() => {
    const stage = document.querySelector('.qv-stage');
    const frame = document.querySelector('.qv-frame').getBoundingClientRect();
    return { stage: { width: stage.clientWidth, height: stage.clientHeight }, frame: { width: frame.width, height: frame.height } };
  });

describe('the viewer page in Chromium', () => {
  it.each([
    [1000, 700, 'light'],
    [640, 480, 'dark'],
  ])('fits its frame box to the stage at %i × %i (%s)', async (width, height, theme) => {
    const { context, page, errors, outside } = await openViewer({ width, height, theme });
    expect(await page.getAttribute('html', 'data-theme')).toBe(theme);
    expect(await page.title()).toBe('Send the monthly report');
    await page.screenshot({ path: picture(`viewer-cover-${width}x${height}-${theme}`) });
    for (let slide = 0; slide < 4; slide++) {
      await page.keyboard.press('ArrowRight');
      await settled(page);
      const { stage, frame } = await boxes(page);
      const area = { width: stage.width - 48, height: stage.height - 32 };
      const w = Math.round(Math.min(area.width, area.height * 1.6));
      expect([frame.width, frame.height]).toEqual([w, Math.round(w / 1.6)]);
      expect(frame.width === area.width || Math.abs(frame.height - area.height) <= 1).toBe(true);
      if (await page.locator('.qv-bubble').count()) {
        await page.waitForFunction(() => getComputedStyle(document.querySelector('.qv-bubble')).visibility === 'visible');
        const bubble = await rect(page, '.qv-bubble');
        const box = await rect(page, '.qv-frame');
        expect(bubble.left).toBeGreaterThanOrEqual(box.left + 12 - 0.5);
        expect(bubble.right).toBeLessThanOrEqual(box.right - 12 + 0.5);
        expect(bubble.top).toBeGreaterThanOrEqual(box.top + 12 - 0.5);
        expect(bubble.bottom).toBeLessThanOrEqual(box.bottom - 12 + 0.5);
      }
      await page.screenshot({ path: picture(`viewer-slide-${slide + 1}-${width}x${height}-${theme}`) });
      // A zoomed camera runs past the window inside the frame box, which clips it.
      const clipped = /^(div\.qv-camera|div\.step-picture qv-shot|img\.|svg\.step-picture-marks) /;
      expect((await overflowing(page)).filter((o) => !clipped.test(o))).toEqual([]);
    }
    await page.keyboard.press('ArrowRight');
    await settled(page);
    await page.screenshot({ path: picture(`viewer-end-${width}x${height}-${theme}`) });
    expect(errors).toEqual([]);
    expect(outside).toEqual([]);
    await context.close();
  });

  it('lands a callout at its percent of the picture', async () => {
    const { context, page } = await openViewer({ width: 1000, height: 700 });
    await page.keyboard.press('ArrowRight');
    await page.locator('.qv-step img').first().evaluate((img) => img.decode());
    await settled(page);
    const shot = await rect(page, '.qv-step .qv-shot img');
    const callout = await rect(page, '.step-picture-callout circle');
    expect((callout.left + callout.width / 2 - shot.left) / shot.width).toBeCloseTo(0.7, 2);
    expect((callout.top + callout.height / 2 - shot.top) / shot.height).toBeCloseTo(0.6, 2);
    await context.close();
  });

  it('moves nothing with reduced motion, and shows the playing segment full', async () => {
    const { context, page } = await openViewer({ width: 1000, height: 700, motion: 'reduce' });
    await page.keyboard.press('Space');
    await settled(page);
    const moving = await page.evaluate(() =>
      [...document.querySelectorAll('.qv-viewer *')]
        .filter((el) => {
          const style = getComputedStyle(el);
          const long = (t) => t.split(',').some((d) => parseFloat(d) > 0);
          return long(style.transitionDuration) || (style.animationName !== 'none' && long(style.animationDuration));
        })
        .map((el) => el.className?.baseVal ?? el.className),
    );
    expect(moving).toEqual([]);
    expect(await page.locator('.qv-segment').first().getAttribute('class')).toMatch(/qv-lit/);
    expect(await page.locator('.qv-fill').count()).toBe(0);
    expect(await page.locator('.qv-leaving').count()).toBe(0);
    await context.close();
  });

  it('shows the full-screen footer only on hover', async () => {
    const { context, page } = await openViewer({ width: 1000, height: 700, theme: 'dark' });
    await page.keyboard.press('ArrowRight');
    await page.keyboard.press('f');
    await page.locator('.qv-full').waitFor();
    await page.mouse.move(500, 200);
    await settled(page);
    const opacity = () => page.locator('.qv-footer').evaluate((el) => getComputedStyle(el).opacity);
    expect(await opacity()).toBe('0');
    expect(await page.locator('.qv-titlebar').count()).toBe(0);
    expect(await page.locator('.qv-edit').count()).toBe(0);
    const { stage, frame } = await boxes(page);
    expect(frame.width === stage.width || Math.abs(frame.height - stage.height) <= 1).toBe(true);
    await page.screenshot({ path: picture('viewer-full-screen') });
    await page.mouse.move(500, 690);
    await settled(page);
    expect(await opacity()).toBe('1');
    await page.screenshot({ path: picture('viewer-full-screen-hover') });
    await page.keyboard.press('Escape');
    await page.locator('.qv-titlebar').waitFor();
    expect(await page.evaluate(() => globalThis.__FULL__)).toBe(false);
    await context.close();
  });
});
