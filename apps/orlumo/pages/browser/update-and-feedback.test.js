// The built update page in Chromium on the shell mock at both window heights and in both
// themes, pictured under the test output; and the feedback form's picture ladder on a real
// canvas.
import { afterAll, describe, expect, it } from 'vitest';
import { build } from 'vite';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { ORIGIN, answerEach, closeSharedBrowser, openContext, openOnShellMock, sharedBrowser } from './harness.js';
import { keep } from './export-fixtures.js';

const scratch = [];
afterAll(async () => {
  await closeSharedBrowser();
  for (const folder of scratch) rmSync(folder, { recursive: true, force: true });
});

const STATE = {
  updater: true,
  current: '1.5.1',
  phase: 'available',
  version: '2.0.0',
  notes: null,
  downloaded: 0,
  total: null,
  reason: null,
};

async function openUpdate(state, { colorScheme = 'light', height = 204 } = {}) {
  const opened = await openOnShellMock('update', answerEach, { update_state: state, install_update: null, dismiss_update: null }, {
    viewport: { width: 440, height },
    media: { colorScheme },
  });
  await opened.page.locator('.update-heading').waitFor();
  return opened;
}

// Everything the page shows lies inside the window, nothing is cut or scrolled away.
async function fitsTheWindow(page, height) {
  return page.evaluate((h) => {
    const cut = [...document.querySelectorAll('.update *')].filter((e) => {
      const r = e.getBoundingClientRect();
      return r.width > 0 && (r.right > 440 + 0.5 || r.bottom > h + 0.5 || r.left < -0.5 || r.top < -0.5);
    });
    const root = document.scrollingElement;
    return { cut: cut.map((e) => e.className || e.tagName), scrolls: root.scrollHeight > h || root.scrollWidth > 440 };
  }, height);
}

describe('the update page', () => {
  const notes =
    'Faster steps.\nA clearer review window.\nTranslations of guides keep their links.\nThe library finds guides by their step text.\nFixes for recording on two displays.\nSmaller exports.';
  it.each([
    ['available', 204, STATE],
    ['available-notes', 356, { ...STATE, notes }],
    ['downloading', 204, { ...STATE, phase: 'downloading', downloaded: 3_000_000, total: 12_000_000 }],
    ['failed', 204, { ...STATE, phase: 'failed', reason: 'network' }],
  ])('%s at 440 x %i in both themes', async (name, height, state) => {
    for (const [colorScheme, background] of [
      ['light', 'rgb(244, 246, 246)'],
      ['dark', 'rgb(13, 17, 23)'],
    ]) {
      const { context, page, errors, outside } = await openUpdate(state, { colorScheme, height });
      expect(await page.title()).toBe('Software Update');
      expect(await page.evaluate(() => getComputedStyle(document.body).backgroundColor)).toBe(background);
      expect(await fitsTheWindow(page, height)).toEqual({ cut: [], scrolls: false });
      if (state.notes) {
        const block = page.locator('.update-notes');
        expect(await block.textContent()).toBe(notes);
        expect(await block.evaluate((b) => getComputedStyle(b).overflowY)).toBe('auto');
      }
      if (state.phase === 'available') {
        expect(await page.evaluate(() => document.activeElement.textContent)).toBe('Install and restart');
      }
      keep('update-page', `${name}-${height}-${colorScheme}.png`, await page.screenshot());
      expect(errors).toEqual([]);
      expect(outside).toEqual([]);
      await context.close();
    }
  });
});

// The picture module built on its own, for a page to call.
async function pictureScript() {
  const folder = mkdtempSync(join(tmpdir(), 'orlumo-picture-'));
  scratch.push(folder);
  await build({
    configFile: false,
    logLevel: 'warn',
    mode: 'production',
    build: {
      outDir: folder,
      emptyOutDir: true,
      lib: {
        entry: fileURLToPath(new URL('../src/settings/feedback-picture.js', import.meta.url)),
        formats: ['iife'],
        name: 'feedbackPicture',
        fileName: () => 'picture.js',
      },
    },
  });
  return readFileSync(join(folder, 'picture.js'), 'utf8');
}

describe('the feedback picture ladder on a real canvas', () => {
  it('turns a 4000 x 3000 picture over 3 MiB into a JPEG of 2560 px within the limit', async () => {
    const script = await pictureScript();
    const { context } = await openContext(await sharedBrowser());
    await context.addInitScript({ content: `${script};globalThis.feedbackPicture = feedbackPicture;` });
    const page = await context.newPage();
    await page.goto(`${ORIGIN}/update.html`, { waitUntil: 'load' });
    const got = await page.evaluate(async () => {
      // Soft shapes with a little grain: a PNG far above 3 MiB whose JPEG is much smaller.
      const canvas = document.createElement('canvas');
      canvas.width = 4000;
      canvas.height = 3000;
      const g = canvas.getContext('2d');
      const pixels = g.createImageData(4000, 3000);
      let seed = 7;
      for (let i = 0; i < pixels.data.length; i += 4) {
        seed = (seed * 1103515245 + 12345) & 0x7fffffff;
        const x = (i / 4) % 4000;
        const y = Math.floor(i / 4 / 4000);
        const grain = seed % 24;
        pixels.data[i] = (x / 16 + grain) & 255;
        pixels.data[i + 1] = (y / 12 + grain) & 255;
        pixels.data[i + 2] = ((x + y) / 28 + grain) & 255;
        pixels.data[i + 3] = 255;
      }
      g.putImageData(pixels, 0, 0);
      const png = await new Promise((resolve) => canvas.toBlob(resolve, 'image/png'));
      const file = new File([png], 'Screen Shot.png', { type: 'image/png' });
      const sent = await globalThis.feedbackPicture.prepareAttachment(file);
      const bytes = Uint8Array.from(atob(sent.data), (c) => c.charCodeAt(0));
      const picture = await createImageBitmap(new Blob([bytes], { type: 'image/jpeg' }));
      return {
        png: file.size,
        name: sent.name,
        type: sent.type,
        size: sent.size,
        decoded: bytes.length,
        jpeg: bytes[0] === 0xff && bytes[1] === 0xd8 && bytes[2] === 0xff,
        width: picture.width,
        height: picture.height,
      };
    });
    await context.close();
    expect(got.png).toBeGreaterThan(3145728);
    expect(got).toMatchObject({ name: 'Screen Shot.jpg', type: 'image/jpeg', jpeg: true, width: 2560, height: 1920 });
    expect(got.decoded).toBe(got.size);
    expect(got.size).toBeLessThanOrEqual(3145728);
  });
});
