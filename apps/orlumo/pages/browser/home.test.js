// The built home page in Chromium over the shell mock, at the panel's two sizes: nothing runs
// past the panel in any view, the arrangement card places its tiles, and a leaving row cannot
// be pressed.
import { afterAll, describe, expect, it } from 'vitest';
import { join } from 'node:path';
import { closeSharedBrowser, openOnShellMock, overflowing } from './harness.js';
import { testOutput } from './export-fixtures.js';

afterAll(closeSharedBrowser);

const picture = (name) => join(testOutput('HomePage.Chromium'), `${name}.png`);

// A native side the page can be driven through: `world` is set from the test.
function nativeSide() {
  const shell = globalThis.__TRAVOLINE_SHELL_MOCK__;
  const made = (w, h, hue) => {
    const c = document.createElement('canvas');
    c.width = w;
    c.height = h;
    const g = c.getContext('2d');
    g.fillStyle = `hsl(${hue} 45% 70%)`;
    g.fillRect(0, 0, w, h);
    g.fillStyle = `hsl(${hue} 45% 35%)`;
    g.fillRect(w * 0.1, h * 0.1, w * 0.5, h * 0.15);
    return c.toDataURL('image/png');
  };
  const world = {
    snapshot: { state: { phase: 'idle', stepCount: 0 }, armed: false, place: null, recapturing: null, damaged: null },
    readiness: { status: 'ready', missing: [] },
    target: { kind: 'window', window: 3, pid: 20, name: 'Orders — Invoice 2024-0117 for Lindqvist Trading', app: 'Orders', displays: 2, unready: null, icon: null, screenOnly: false },
    offers: [
      {
        displays: [
          { key: 1, name: 'Built-in Retina Display', sub: 'Main', place: { x: 0, y: 0.25, width: 0.6, height: 0.75 } },
          { key: 2, name: 'DELL U2720Q with a very long name', sub: 'Right', place: { x: 0.6, y: 0, width: 0.4, height: 0.5 } },
        ],
        apps: [
          { pid: 20, name: 'Orders', icon: null },
          { pid: 21, name: 'Terminal', icon: null },
          { pid: 22, name: 'Terminal', icon: null },
          { pid: 23, name: 'A text editor with an unusually long application name', icon: null },
        ],
        windows: [
          { id: 3, pid: 20, app: 'Orders', title: 'Orders — Invoice 2024-0117 for Lindqvist Trading' },
          { id: 4, pid: 21, app: 'Terminal', title: '~/src/travoline' },
          { id: 5, pid: 22, app: 'Terminal', title: null },
          { id: 6, pid: 23, app: 'Editor', title: 'notes.txt' },
          { id: 7, pid: 23, app: 'Editor', title: 'todo.txt' },
        ],
      },
    ],
    journeys: [
      { library: 'local', id: 'a', title: 'Send the monthly invoice to every customer in the list', apps: ['Orders', 'Mail'], stepCount: 12 },
      { library: 'local', id: 'b', title: 'Archive old orders', apps: [], stepCount: 3 },
      { library: 'folder', id: 'c', title: 'Set up a new customer', apps: ['Orders'], stepCount: 1 },
    ],
    gone: new Set(),
  };
  globalThis.__WORLD__ = world;
  let asked = 0;
  shell.handle('session_state', () => world.snapshot);
  shell.handle('session_steps', () => [{ index: 0, seq: 0, capturedAtMs: Date.now() - 125_000, title: 'Click Send', nameOverride: null }]);
  shell.handle('capture_readiness', () => world.readiness);
  shell.handle('current_target', () => world.target);
  shell.handle('recording_targets', () => world.offers[Math.min(asked++, world.offers.length - 1)]);
  shell.handle('switch_target', ({ kind }) => (world.target = { ...world.target, kind, unready: null }));
  shell.handle('choose_target', ({ pick }) => {
    if (pick.kind === 'window' && world.gone.has(pick.window)) return shell.refuse('gone');
    return world.target;
  });
  shell.handle('hide_home', () => null);
  shell.handle('library_journeys', () => world.journeys);
  shell.handle('display_previews', ({ onPicture }) => {
    for (const d of world.offers[0].displays)
      shell.send(onPicture.__channel__, { display: d.key, url: made(320, 200, d.key * 70), tile: made(96, 60, d.key * 70) });
    return null;
  });
  shell.handle('window_previews', ({ windows, onPicture }) => {
    for (const id of windows) shell.send(onPicture.__channel__, { id, url: made(320, 200, id * 40) });
    return null;
  });
}

async function openHome({ width, height, theme = 'light' }) {
  const opened = await openOnShellMock('home', nativeSide, undefined, {
    viewport: { width, height },
    media: { colorScheme: theme, reducedMotion: 'reduce' },
  });
  await opened.page.locator('.home-record-button').waitFor();
  return opened;
}

const settled = (page) => page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));

describe('the home page in Chromium', () => {
  it.each([
    [320, 384, 'light'],
    [320, 452, 'dark'],
  ])('fits %i × %i (%s) in every view', async (width, height, theme) => {
    const { context, page, errors, outside } = await openHome({ width, height, theme });
    const views = [];
    const look = async (name) => {
      await settled(page);
      views.push([name, await overflowing(page, { bounded: [['.chooser-pane, .home-journey-list', ':scope > * > *']] })]);
      await page.screenshot({ path: picture(`home-${name}-${width}x${height}`) });
    };
    await look('idle');

    // A stopped recording with a long refusal under the button and the Last recording row.
    await page.evaluate(() => {
      const shell = globalThis.__TRAVOLINE_SHELL_MOCK__;
      shell.emit('session://state', { state: { phase: 'stopped', stepCount: 12 }, armed: false, place: null, recapturing: null, damaged: null });
      shell.emit('home://start-answered', {
        outcome: 'refused',
        message: 'Could not start. There is not enough free space on this Mac to record. Free some space, then choose "Record again".',
      });
    });
    await page.locator('.home-last').waitFor();
    await look('stopped');

    // An armed recapture's waiting words.
    await page.evaluate(() => {
      globalThis.__TRAVOLINE_SHELL_MOCK__.emit('session://state', {
        state: { phase: 'stopped', stepCount: 12 },
        armed: true,
        place: { number: 11, total: 12 },
        recapturing: 0,
        damaged: null,
      });
    });
    await page.locator('.home-waiting').waitFor();
    await look('waiting');
    await page.evaluate(() => {
      globalThis.__TRAVOLINE_SHELL_MOCK__.emit('session://state', { state: { phase: 'idle', stepCount: 0 }, armed: false, place: null, recapturing: null, damaged: null });
    });

    await page.locator('.home-target').click();
    for (const side of ['Window', 'App', 'Screen']) {
      await page.getByRole('radio', { name: side }).click();
      await page.locator(`.chooser-pane[data-side="${side.toLowerCase()}"]:not(.chooser-pane-leaving) :is(.chooser-card, .chooser-row)`).first().waitFor();
      await page.waitForFunction(() => !document.querySelector('.chooser-pane-leaving'));
      await look(`chooser-${side.toLowerCase()}`);
    }
    await page.keyboard.press('Escape');
    await page.locator('.chooser-layer').waitFor({ state: 'detached' });

    await page.getByRole('tab', { name: 'Journeys' }).click();
    await page.getByLabel('Run Send the monthly invoice to every customer in the list').click();
    await look('journeys');

    expect(views).toEqual(views.map(([name]) => [name, []]));
    expect(errors).toEqual([]);
    expect(outside).toEqual([]);
    await context.close();
  });

  it('places the arrangement\u2019s tiles at their fractions', async () => {
    const { context, page } = await openHome({ width: 320, height: 384 });
    await page.locator('.home-target').click();
    await page.getByRole('radio', { name: 'Screen' }).click();
    const arrangement = page.locator('.chooser-pane:not(.chooser-pane-leaving) .chooser-arrangement');
    await arrangement.locator('.chooser-tile img').nth(1).waitFor();
    const frame = await arrangement.boundingBox();
    const places = await page.evaluate(() => globalThis.__WORLD__.offers[0].displays.map((d) => [d.key, d.place]));
    for (const [key, place] of places) {
      const tile = await arrangement.locator(`[data-display="${key}"]`).boundingBox();
      const got = [
        (tile.x - frame.x) / frame.width,
        (tile.y - frame.y) / frame.height,
        tile.width / frame.width,
        tile.height / frame.height,
      ];
      const want = [place.x, place.y, place.width, place.height];
      got.forEach((g, i) => expect(g, `display ${key}, ${['x', 'y', 'width', 'height'][i]}`).toBeCloseTo(want[i], 2));
    }
    await context.close();
  });

  it('lets nobody press a window row while it leaves', async () => {
    const { context, page } = await openHome({ width: 320, height: 384 });
    // The second offer has lost window 4; picking it answers "gone", which reloads the offer.
    await page.evaluate(() => {
      const world = globalThis.__WORLD__;
      world.gone.add(4);
      world.offers.push({ ...world.offers[0], windows: world.offers[0].windows.filter((w) => w.id !== 4) });
    });
    await page.locator('.home-target').click();
    const card = page.locator('.chooser-pane:not(.chooser-pane-leaving) .chooser-card[data-key="4"]');
    await card.waitFor();
    await page.waitForFunction(() => !document.querySelector('.chooser-pane-leaving'));
    const box = await card.boundingBox();
    // Time stands still from here, so the leaving row stays.
    await page.clock.install();
    await page.clock.pauseAt(Date.now() + 60_000);
    await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
    await page.locator('.chooser-leaving[data-key="4"]').waitFor();
    expect(await page.locator('.chooser-leaving[data-key="4"]').evaluate((el) => el.inert)).toBe(true);
    const under = await page.evaluate(({ x, y }) => document.elementFromPoint(x, y)?.closest('[data-key]')?.dataset.key ?? null, {
      x: box.x + box.width / 2,
      y: box.y + box.height / 2,
    });
    expect(under).not.toBe('4');
    await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
    const picks = await page.evaluate(() =>
      globalThis.__TRAVOLINE_SHELL_MOCK__.calls.filter((c) => c.name === 'choose_target').map((c) => c.body.pick),
    );
    expect(picks).toEqual([{ kind: 'window', window: 4 }]);
    await page.clock.runFor(200);
    await page.locator('.chooser-leaving').waitFor({ state: 'detached' });
    await context.close();
  });
});
