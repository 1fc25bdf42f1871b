// The built Settings page's library server block in Chromium on the shell mock: the row, its
// notes and the join page's waiting view in both themes, pictured under the test output, with
// nothing running past the window and a server's name kept as text.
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

const LONG_NAME = 'The shared guide library of the second floor <img src=x onerror="globalThis.owned = true">';

async function openSettings({ colorScheme, server }) {
  built ??= buildFixture();
  const { mockScript } = await built;
  const { context, outside } = await openContext(await sharedBrowser());
  await context.addInitScript({ content: mockScript });
  await context.addInitScript((server) => {
    const shell = globalThis.__TRAVOLINE_SHELL_MOCK__;
    const answers = {
      'plugin:app|name': 'Travoline Orlumo',
      'plugin:app|version': '1.5.1',
      take_settings_section: 'library',
      app_language: { chosen: 'system', system: 'en', next: 'en', inUse: 'en' },
      app_appearance: 'system',
      libraries_view: [
        { library: 'local', on: true, guides: 3 },
        { library: 'folder', on: false, folder: '/Users/me/Guides' },
        { library: 'server', on: true, guides: 12 },
      ],
      library_server: server,
      managed_join: null,
      opened_join_link: null,
      computer_name: 'Desk Mac',
      find_servers: [
        { name: 'Second floor', address: 'floor2.local:7443' },
        { name: 'Archive', address: 'archive.local:7443' },
      ],
      ask_to_join: { serverName: 'Second floor', code: '042 917' },
      wait_to_join: new Promise(() => {}),
    };
    for (const [name, answer] of Object.entries(answers)) shell.handle(name, () => answer);
  }, server);
  await addShellScripts(context, initScripts('en'));
  const page = await context.newPage();
  await page.setViewportSize({ width: 800, height: 580 });
  await page.emulateMedia({ colorScheme, reducedMotion: 'reduce' });
  const errors = errorsOf(page);
  await page.goto(`${ORIGIN}/settings.html`, { waitUntil: 'load' });
  await expect.poll(() => page.locator('.server-row').isVisible()).toBe(true);
  return { context, page, errors, outside };
}

const settled = (page) => page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));

describe('the library server block of Settings', () => {
  it.each(['light', 'dark'])('shows a paired server with its notes and the waiting view (%s)', async (colorScheme) => {
    const server = {
      name: LONG_NAME,
      address: 'floor2.local:7443',
      device: 'Desk Mac',
      reach: 'notTheServer',
      waiting: [],
      keptHere: [],
      managed: false,
    };
    const { context, page, errors, outside } = await openSettings({ colorScheme, server });
    await expect.poll(() => page.locator('.server-row .server-name').textContent()).toBe(LONG_NAME);
    const name = page.locator('.server-row .server-name');
    expect(await name.evaluate((e) => e.scrollWidth > e.clientWidth)).toBe(true); // cut with an ellipsis
    expect(await page.locator('.server-row .qx-reach-word').textContent()).toBe('Can’t confirm the server');
    expect(await page.locator('.server-note').allTextContents()).toEqual([
      'Travoline Orlumo can’t confirm this is the same server you joined. Leave, then join again.',
    ]);
    expect(await page.locator('#library img').count()).toBe(0);
    await settled(page);
    // The closed sub-page waits off to the side, out of sight.
    expect((await overflowing(page)).filter((o) => !o.startsWith('div.settings-page '))).toEqual([]);
    keep('settings-server', `paired-${colorScheme}.png`, await page.screenshot());

    // Left, the row offers Join…; the join page asks and shows the code to compare.
    await page.evaluate(() => {
      const shell = globalThis.__TRAVOLINE_SHELL_MOCK__;
      shell.handle('library_server', () => null);
      shell.emit('library://server', null);
    });
    await page.getByRole('button', { name: 'Join…' }).click();
    await expect.poll(() => page.locator('.settings-page.open #server-device').inputValue()).toBe('Desk Mac');
    expect(await page.locator('#server-device').evaluate((e) => e.spellcheck)).toBe(true);
    await page.getByRole('radio').nth(2).check();
    expect(await page.locator('#server-address').evaluate((e) => [e.spellcheck, document.activeElement === e])).toEqual([false, true]);
    await page.getByRole('radio').first().check();
    await settled(page);
    keep('settings-server', `join-${colorScheme}.png`, await page.screenshot());
    await page.locator('.settings-page.open button.primary').click();
    await expect.poll(() => page.locator('.server-code-digit').count()).toBe(6);
    expect(await page.locator('.server-waiting h2').textContent()).toBe('Joining "Second floor"');
    expect(await page.locator('.server-code').getAttribute('aria-label')).toBe('Join code 0 4 2 9 1 7');
    await settled(page);
    expect(await overflowing(page)).toEqual([]);
    keep('settings-server', `waiting-${colorScheme}.png`, await page.screenshot());
    expect(await page.evaluate(() => globalThis.owned)).toBe(undefined);
    expect(errors).toEqual([]);
    expect(outside).toEqual([]);
    await context.close();
  });
});
