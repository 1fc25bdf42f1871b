// What the export tests of the small guide share: its facts, and the library page opened with
// it before a test file's tests and closed after them.
import { afterAll, beforeAll } from 'vitest';
import { closeSharedBrowser, sharedBrowser } from './harness.js';
import { fixtureBytes } from './export-fixtures.js';
import { openWithSmallGuide } from './export-page.js';

export const SMALL_TITLE = '<b>"Q&A" (1/2)</b> \\ Résumé';
export const SMALL_LINKS = ['https://en.example.org/wiki/Q_(letter)', 'https://example.org/a\\b?q=(1)'];

// Registers the hooks; answers a getter of what openWithSmallGuide answered. The page is served
// from `origin` when given, and `prepare(page)` runs once it is open.
export function smallGuidePage({ origin, prepare } = {}) {
  let opened;
  beforeAll(async () => {
    opened = await openWithSmallGuide(await sharedBrowser(), fixtureBytes('small'), { origin });
    await prepare?.(opened.page);
  });
  afterAll(async () => {
    await opened?.context.close();
    await closeSharedBrowser();
  });
  return () => opened;
}
