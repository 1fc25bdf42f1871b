// The built setup page in Chromium on the shell mock, at the setup window's 560 x 540: each
// step's state in both themes, nothing clipped, pictured under the test output.
import { afterAll, describe, expect, it } from 'vitest';
import { rmSync } from 'node:fs';
import { ORIGIN, addShellScripts, closeSharedBrowser, errorsOf, initScripts, openContext, overflowing, sharedBrowser } from './harness.js';
import { buildFixture } from './fixture/build.js';
import { keep } from './export-fixtures.js';

let built;
afterAll(async () => {
  await closeSharedBrowser();
  const fixture = await built?.catch(() => null);
  if (fixture) rmSync(fixture.folder, { recursive: true, force: true });
});

const NONE = { screen_recording: false, accessibility: false };
const BOTH = { screen_recording: true, accessibility: true };
const STATES = [
  ['accessibility', NONE, { status: 'blocked', missing: ['screenRecording', 'accessibility'] }, null, 'Accessibility'],
  ['screen-recording', { screen_recording: false, accessibility: true }, { status: 'blocked', missing: ['screenRecording'] }, null, 'Screen Recording'],
  ['stuck', NONE, { status: 'blocked', missing: ['screenRecording', 'accessibility'] }, { grant: 'accessibility', sign: 'refused' }, 'Accessibility'],
  ['regrant', BOTH, { status: 'needsRegrant' }, null, 'Screen Recording'],
  ['restart', BOTH, { status: 'needsRestart' }, null, 'Restart'],
  ['finish', BOTH, { status: 'ready' }, null, 'Finish setup'],
  ['failed', 'refused', { status: 'ready' }, null, null],
];

async function openSetup({ colorScheme, permissions, readiness }) {
  built ??= buildFixture();
  const { mockScript } = await built;
  const { context, outside } = await openContext(await sharedBrowser());
  await context.addInitScript({ content: mockScript });
  await context.addInitScript(
    ({ permissions, readiness }) => {
      const shell = globalThis.__TRAVOLINE_SHELL_MOCK__;
      shell.handle('plugin:app|name', () => 'Travoline Orlumo');
      shell.handle('permission_state', () => (permissions === 'refused' ? shell.refuse('failed') : permissions));
      shell.handle('capture_readiness', () => readiness);
    },
    { permissions, readiness },
  );
  await addShellScripts(context, initScripts('en'));
  const page = await context.newPage();
  await page.setViewportSize({ width: 560, height: 540 });
  await page.emulateMedia({ colorScheme });
  const errors = errorsOf(page);
  await page.goto(`${ORIGIN}/setup.html`, { waitUntil: 'load' });
  return { context, page, errors, outside };
}

const CASES = ['light', 'dark'].flatMap((colorScheme) => STATES.map((state) => [colorScheme, ...state]));

describe('the setup page', () => {
  // Each state and theme its own case: a loaded machine is slow to open a page.
  it.each(CASES)('fits the %s %s state into its window', async (colorScheme, name, permissions, readiness, stuck, title) => {
    const { context, page, errors, outside } = await openSetup({ colorScheme, permissions, readiness });
    if (title) {
      await expect.poll(() => page.locator('.setup-step--active .setup-step-title').textContent()).toBe(title);
    } else {
      await expect.poll(() => page.locator('.setup-problem').count()).toBe(1);
    }
    if (stuck) {
      await page.evaluate((stuck) => globalThis.__TRAVOLINE_SHELL_MOCK__.emit('pane://stuck', stuck), stuck);
      await expect.poll(() => page.locator('.setup-step--active button').count()).toBe(2);
    }
    expect(await page.title()).toBe('Set up Travoline Orlumo');
    expect(await overflowing(page, { bounded: [['.setup-step', '*']] })).toEqual([]);
    expect(await page.locator('.setup').evaluate((e) => e.scrollHeight <= e.clientHeight)).toBe(true);
    keep('setup-page', `${name}-${colorScheme}.png`, await page.screenshot());
    expect(errors).toEqual([]);
    expect(outside).toEqual([]);
    await context.close();
  }, 120_000);
});
