import { afterAll, describe, expect, it } from 'vitest';
import { ORIGIN, closeSharedBrowser, openContext, sharedBrowser } from './harness.js';

afterAll(closeSharedBrowser);

// The page's data-theme once the emulated colour scheme turned, and whether the turn went
// through a view transition.
async function turned(name, { reducedMotion = 'no-preference' } = {}) {
  const { context } = await openContext(await sharedBrowser());
  const page = await context.newPage();
  await page.emulateMedia({ colorScheme: 'light', reducedMotion });
  await page.goto(`${ORIGIN}/${name}.html`, { waitUntil: 'load' });
  const before = await page.getAttribute('html', 'data-theme');
  await page.evaluate(() => {
    window.__transitions = 0;
    const start = document.startViewTransition?.bind(document);
    if (start)
      document.startViewTransition = (f) => {
        window.__transitions += 1;
        return start(f);
      };
  });
  await page.emulateMedia({ colorScheme: 'dark', reducedMotion });
  await page.waitForFunction(() => document.documentElement.dataset.theme === 'dark', null, { timeout: 5000 }).catch(() => {});
  const after = await page.getAttribute('html', 'data-theme');
  const transitions = await page.evaluate(() => window.__transitions);
  await context.close();
  return { before, after, transitions };
}

describe('the theme rule in Chromium', () => {
  it.each([
    ['home', 'no-preference', { before: 'light', after: 'dark', transitions: 1 }],
    ['settings', 'reduce', { before: 'light', after: 'dark', transitions: 0 }],
    ['flyout', 'no-preference', { before: 'dark', after: 'dark', transitions: 0 }],
    ['overlay', 'no-preference', { before: 'dark', after: 'dark', transitions: 0 }],
  ])('%s with motion %s', async (name, reducedMotion, want) => {
    expect(await turned(name, { reducedMotion })).toEqual(want);
  });
});
