// A fixture page built once for the run by the browser tests' set-up, on the shell mock installed
// as an init script, with the shell plugins' init scripts for German.
import { afterAll, describe, expect, it } from 'vitest';
import {
  ORIGIN,
  addShellScripts,
  closeSharedBrowser,
  errorsOf,
  initScripts,
  openContext,
  sharedBrowser,
  shellFixture,
} from './harness.js';
import { contentSecurityPolicy } from '../vite.config.js';

afterAll(closeSharedBrowser);

async function openFixture() {
  const fixture = shellFixture();
  const { context, outside } = await openContext(await sharedBrowser(), { root: fixture.root });
  await context.addInitScript({ content: fixture.mockScript });
  // The commands the fixture calls, answered by the mock.
  await context.addInitScript(() => {
    const shell = globalThis.__TRAVOLINE_SHELL_MOCK__;
    shell.handle('guide_title', (args) => ({ title: `Guide ${args.id}` }));
    shell.handle('echo_bytes', (body) =>
      body instanceof Uint8Array ? body.map((b) => 255 - b) : shell.refuse('notBytes'),
    );
    shell.handle('watch_fixture', (args) => {
      globalThis.__FIXTURE_CHANNEL__ = args.onMessage.__channel__;
      return null;
    });
  });
  await addShellScripts(context, initScripts('de'));
  const page = await context.newPage();
  const errors = errorsOf(page);
  await page.goto(`${ORIGIN}/${fixture.page}`, { waitUntil: 'load' });
  return { context, page, errors, outside };
}

const text = (page, selector) => page.locator(selector).textContent();

describe('a page on the shell mock', () => {
  it('speaks the language the shell set', async () => {
    const { context, page, errors } = await openFixture();
    await expect.poll(() => text(page, '#word')).toBe('Abbrechen');
    expect(await text(page, '#plural')).toBe('2 Schritte');
    expect(await page.getAttribute('html', 'lang')).toBe('de');
    // The fixture runs under the pages' own policy.
    expect(await page.getAttribute('meta[http-equiv="Content-Security-Policy"]', 'content')).toBe(
      contentSecurityPolicy(),
    );
    expect(errors).toEqual([]);
    await context.close();
  });

  it('shows a command\'s answer and carries raw bytes both ways', async () => {
    const { context, page, errors } = await openFixture();
    await expect.poll(() => text(page, '#answer')).toBe('Guide g1');
    // Uint8Array in, ArrayBuffer out.
    await expect.poll(() => text(page, '#bytes')).toBe('ArrayBuffer 255 254 128 127 0');
    const calls = await page.evaluate(() =>
      globalThis.__TRAVOLINE_SHELL_MOCK__.calls.map((c) => ({
        name: c.name,
        raw: c.body instanceof Uint8Array,
      })),
    );
    expect(calls).toEqual([
      { name: 'guide_title', raw: false },
      { name: 'echo_bytes', raw: true },
      { name: 'watch_fixture', raw: false },
    ]);
    expect(errors).toEqual([]);
    await context.close();
  });

  it('receives an event and channel messages in order, shown as text', async () => {
    const { context, page, errors, outside } = await openFixture();
    await page.waitForFunction(
      () =>
        globalThis.__TRAVOLINE_SHELL_MOCK__.listenerCount('fixture://state') === 1 &&
        globalThis.__FIXTURE_CHANNEL__ !== undefined,
    );
    await page.evaluate(() => {
      const shell = globalThis.__TRAVOLINE_SHELL_MOCK__;
      shell.emit('fixture://state', { title: '<b>From outside</b>' });
      for (const text of ['one', 'two', 'three']) shell.send(globalThis.__FIXTURE_CHANNEL__, { text });
    });
    await expect.poll(() => text(page, '#state')).toBe('<b>From outside</b>');
    expect(await page.locator('#state b').count()).toBe(0);
    await expect.poll(() => page.locator('#channel li').allTextContents()).toEqual(['one', 'two', 'three']);
    expect(errors).toEqual([]);
    expect(outside).toEqual([]);
    await context.close();
  });
});
