// The built library page in Chromium over the shell mock, at the window's size and at its
// smallest: nothing runs past the window, moved cards glide and removed ones fade as ghosts
// (neither with reduced motion), and menus open above near the bottom and their submenu to the
// left near the right edge.
import { afterAll, describe, expect, it } from 'vitest';
import { join } from 'node:path';
import { closeSharedBrowser, openOnShellMock, overflowing } from './harness.js';
import { fixtureBytes, testOutput } from './export-fixtures.js';

afterAll(closeSharedBrowser);

const picture = (name) => join(testOutput('LibraryPage.Chromium'), `${name}.png`);

// A native side: three libraries, guides with covers, collections and a translation.
function nativeSide() {
  const shell = globalThis.__TRAVOLINE_SHELL_MOCK__;
  const cover = (hue) => {
    const c = document.createElement('canvas');
    c.width = 320;
    c.height = 200;
    const g = c.getContext('2d');
    g.fillStyle = `hsl(${hue} 30% 92%)`;
    g.fillRect(0, 0, 320, 200);
    g.fillStyle = `hsl(${hue} 45% 45%)`;
    g.fillRect(0, 0, 320, 22);
    g.fillStyle = `hsl(${hue} 20% 80%)`;
    g.fillRect(12, 36, 70, 150);
    g.fillRect(96, 36, 210, 40);
    return c.toDataURL('image/png');
  };
  const hex = (n) => n.toString(16).padStart(32, '0');
  const day = 24 * 60 * 60 * 1000;
  const now = Date.now();
  let n = 0;
  const guide = (library, title, over = {}) => {
    n += 1;
    return {
      library,
      id: hex(n),
      title,
      steps: 3 + n,
      startedAt: now - n * day,
      savedAt: now - n * 3_600_000,
      cover: cover(n * 37),
      unreadable: false,
      collection: null,
      runsHere: true,
      translation: null,
      ...over,
    };
  };
  const world = {
    guides: [
      guide('local', 'Send the monthly invoice to every customer on the list before the end of the month', { collection: 'Invoices' }),
      guide('local', 'Archive old orders', { collection: 'Invoices' }),
      guide('local', 'Set up a new customer', { collection: 'Customers with a rather long collection name' }),
      guide('local', 'Refund a payment'),
      guide('local', 'Rembourser un paiement', { translation: { language: 'French', from: 'Refund a payment' } }),
      guide('folder', 'Print the shipping labels'),
      guide('folder', '', { unreadable: true, title: '', steps: 0, cover: null, runsHere: false }),
      guide('server', 'Close the books', { collection: 'Finance' }),
      guide('server', 'Approve expenses'),
    ],
    libraries: [
      { library: 'local', on: true, away: false, name: null, folder: null, guides: 5, made: ['Drafts'], collections: [] },
      { library: 'folder', on: true, away: false, name: 'Team share on the office drive', folder: '/media/share', guides: 2, made: [], collections: [] },
      { library: 'server', on: true, away: false, name: 'Office', folder: null, guides: 2, made: [], collections: [] },
    ],
  };
  world.server = { reach: 'inStep', waiting: [world.guides[7].id], keptHere: [world.guides[8].id] };
  globalThis.__WORLD__ = world;
  shell.handle('library_guides', () => world.guides);
  shell.handle('libraries_view', () => world.libraries);
  shell.handle('library_server', () => world.server);
  shell.handle('sync_library', () => null);
  shell.handle('opened_import', () => null);
  shell.handle('search_library', ({ query }) =>
    world.guides.filter((g) => g.title.toLowerCase().includes(query.toLowerCase())).map((g) => ({ library: g.library, id: g.id, step: null })),
  );
}

async function openLibrary({ width, height, theme = 'light', motion = 'reduce' }) {
  const opened = await openOnShellMock('library', nativeSide, undefined, {
    viewport: { width, height },
    media: { colorScheme: theme, reducedMotion: motion },
  });
  await opened.page.locator('.qx-grid > .qx-card').first().waitFor();
  await opened.page.waitForFunction(() => [...document.images].every((i) => i.complete));
  return opened;
}

const settled = (page) => page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
const emit = (page, event) => page.evaluate((e) => globalThis.__TRAVOLINE_SHELL_MOCK__.emit(e, null), event);

describe('the library page in Chromium', () => {
  it.each([
    [960, 640, 'light'],
    [640, 420, 'dark'],
  ])('fits %i × %i (%s) in every view', async (width, height, theme) => {
    const { context, page, errors, outside } = await openLibrary({ width, height, theme });
    const views = [];
    const look = async (name) => {
      await settled(page);
      views.push([name, await overflowing(page, { bounded: [['.qx-body, .qx-sidebar nav', '*']] })]);
      await page.screenshot({ path: picture(`library-${name}-${width}x${height}-${theme}`) });
    };
    await look('grid');

    await page.getByRole('button', { name: 'Team share on the office drive' }).click();
    await look('folder');
    await page.getByRole('button', { name: 'Invoices' }).click();
    await look('collection');
    await page.getByRole('button', { name: 'All guides' }).click();

    await page.locator('.qx-search-field').fill('invoice');
    await page.locator('.qx-count').waitFor();
    await look('search');
    await page.locator('.qx-search-field').press('Escape');

    const first = page.locator('.qx-grid > .qx-card').first();
    await first.click();
    await page.locator('.qx-grid > .qx-card').nth(1).click({ modifiers: ['Control'] });
    await page.locator('.qx-footer-title').filter({ hasText: '2 guides selected' }).waitFor();
    await first.click({ button: 'right' });
    await page.getByRole('menuitem', { name: 'Move to collection' }).hover();
    await page.locator('.qx-submenu').waitFor();
    await look('menu');
    await page.keyboard.press('Escape');

    await page.evaluate(() => {
      const shell = globalThis.__TRAVOLINE_SHELL_MOCK__;
      shell.handle('open_guide', () => shell.refuse('changesOnHand'));
      shell.handle('duplicate_guide', () => shell.refuse('notCopied'));
    });
    await page.locator('.qx-grid > .qx-card').nth(2).click({ button: 'right' });
    await page.getByRole('menuitem', { name: 'Duplicate' }).click();
    await page.locator('.qx-banner').waitFor();
    await look('banner');

    // The import review of a file whose guides are partly here already, and a delete question.
    await page.evaluate(() => {
      const shell = globalThis.__TRAVOLINE_SHELL_MOCK__;
      const world = globalThis.__WORLD__;
      shell.handle('read_import', () => ({
        app: 'Travoline Orlumo',
        version: '3.2.1',
        system: 'windows',
        guides: [
          { title: world.guides[0].title, steps: 4, collection: 'Invoices', inLibraries: ['local'] },
          { title: 'Archive old orders', steps: 1, collection: null, inLibraries: [] },
          { title: 'Set up a new customer with a much longer name than fits', steps: 7, collection: 'Customers with a rather long collection name', inLibraries: [] },
        ],
      }));
      shell.handle('cancel_import', () => null);
    });
    await page.getByRole('button', { name: 'Import…' }).click();
    await page.locator('.qx-import-row').first().waitFor();
    await look('import');
    await page.keyboard.press('Escape');
    await page.locator('[role=dialog]').waitFor({ state: 'detached' });
    await page.locator('.qx-grid > .qx-card').nth(3).click({ button: 'right' });
    await page.getByRole('menuitem', { name: 'Delete' }).click();
    await page.locator('[role=dialog]').waitFor();
    await look('delete');
    await page.keyboard.press('Escape');

    expect(views).toEqual(views.map(([name]) => [name, []]));
    expect(errors).toEqual([]);
    expect(outside).toEqual([]);
    await context.close();
  });

  // Plays a sort change and a removal with time held still, and tells what moved.
  async function playMoves(page) {
    await page.clock.install();
    await page.clock.pauseAt(Date.now() + 60_000);
    const moving = () =>
      page.evaluate(() =>
        [...document.querySelectorAll('.qx-grid > .qx-card')]
          .filter((el) => el.getAnimations().some((a) => a.effect?.getKeyframes().some((k) => String(k.transform).startsWith('translate'))))
          .map((el) => el.dataset.key),
      );
    await page.locator('.qx-sort select').selectOption('title');
    await page.clock.runFor(20);
    const glided = await moving();
    // The group headings that left go first.
    await page.clock.runFor(500);
    await page.evaluate(() => {
      const world = globalThis.__WORLD__;
      world.guides = world.guides.filter((_, i) => i !== 1);
    });
    await emit(page, 'library://changed');
    await page.clock.runFor(20);
    const ghostsAtFirst = await page.locator('.qx-ghosts > .qx-card').count();
    await page.clock.runFor(140);
    const ghostsAt160 = await page.locator('.qx-ghosts > .qx-card').count();
    return { glided, ghostsAtFirst, ghostsAt160 };
  }

  it('glides moved cards and lets a removed one go as a ghost within 160 ms', async () => {
    const { context, page, errors } = await openLibrary({ width: 960, height: 640, motion: 'no-preference' });
    const { glided, ghostsAtFirst, ghostsAt160 } = await playMoves(page);
    expect(glided.length).toBeGreaterThan(0);
    expect(ghostsAtFirst).toBe(1);
    expect(ghostsAt160).toBe(0);
    expect(errors).toEqual([]);
    await context.close();
  });

  it('moves nothing with reduced motion', async () => {
    const { context, page } = await openLibrary({ width: 960, height: 640, motion: 'reduce' });
    const { glided, ghostsAtFirst } = await playMoves(page);
    expect(glided).toEqual([]);
    expect(ghostsAtFirst).toBe(0);
    await context.close();
  });

  it('opens a menu above near the bottom and its submenu to the left near the right edge', async () => {
    const { context, page } = await openLibrary({ width: 640, height: 420 });
    // A card of the right column, scrolled to the bottom of the scrolling body.
    const key = await page.evaluate(() => {
      const world = globalThis.__WORLD__;
      const card = document.querySelector(`.qx-grid > [data-key="local:${world.guides[1].id}"]`);
      card.scrollIntoView({ block: 'end' });
      return card.dataset.key;
    });
    await settled(page);
    const body = await page.locator('.qx-body').boundingBox();
    const card = await page.locator(`.qx-grid > [data-key="${key}"]`).boundingBox();
    expect(card.x + card.width).toBeGreaterThan(body.x + body.width / 2);
    const x = card.x + card.width - 40;
    const y = card.y + card.height - 30;
    await page.mouse.click(x, y, { button: 'right' });
    const menu = page.locator('.qx-menu-layer:not(.qx-closing) > .qx-menu');
    await menu.waitFor();
    await settled(page);
    const box = await menu.boundingBox();
    expect(box.y + box.height).toBeLessThanOrEqual(y + 0.5);
    expect(box.x + box.width).toBeLessThanOrEqual(body.x + body.width + 0.5);
    await page.getByRole('menuitem', { name: 'Move to collection' }).hover();
    const sub = page.locator('.qx-submenu');
    await sub.waitFor();
    await settled(page);
    const subBox = await sub.boundingBox();
    expect(subBox.x + subBox.width).toBeLessThanOrEqual(box.x + 0.5);
    await page.screenshot({ path: picture('library-menu-near-the-edge') });
    await context.close();
  });

  it('keeps the wide export sheet in a small window: the body scrolls, the actions stay in view; the real maker makes the PDF', async () => {
    const { context, page, errors } = await openLibrary({ width: 640, height: 420 });
    await page.evaluate((archive) => {
      const shell = globalThis.__TRAVOLINE_SHELL_MOCK__;
      const bytes = Uint8Array.from(atob(archive), (c) => c.charCodeAt(0));
      shell.handle('export_source', () => bytes);
      shell.handle('choose_export', () => 'Small guide.pdf');
      shell.handle('write_export', (body) => {
        globalThis.__WRITTEN__ = Array.from(body.slice(0, 5));
        return { name: 'Small guide.pdf', bytes: body.length };
      });
      shell.handle('cancel_export', () => null);
    }, Buffer.from(fixtureBytes('small')).toString('base64'));
    await page.locator('.qx-grid > .qx-card').first().click({ button: 'right' });
    await page.getByRole('menuitem', { name: 'Export…' }).click();
    const exportButton = page.locator('.qx-sheet-actions .qx-btn-primary');
    await page.waitForFunction(() => !document.querySelector('.qx-sheet-actions .qx-btn-primary')?.disabled);
    await settled(page);
    const fit = await page.evaluate(() => {
      const body = document.querySelector('.qx-sheet-body');
      const actions = document.querySelector('.qx-sheet-actions').getBoundingClientRect();
      return { scrolls: body.scrollHeight > body.clientHeight + 1, bottom: actions.bottom, right: actions.right, width: innerWidth, height: innerHeight };
    });
    expect(fit.scrolls).toBe(true);
    expect(fit.bottom).toBeLessThanOrEqual(fit.height);
    expect(fit.right).toBeLessThanOrEqual(fit.width);
    expect(await overflowing(page, { bounded: [['.qx-sheet-body', '*']] })).toEqual([]);
    await page.screenshot({ path: picture('library-export-640x420') });
    // Every format's options fit too.
    const formats = {};
    for (const format of ['word', 'powerPoint', 'markdown', 'webPage', 'gif', 'video', 'pqz', 'pdf']) {
      await page.locator(`[data-format=${format}] input`).check();
      await page.waitForFunction(() => [...document.images].every((i) => i.complete));
      await settled(page);
      formats[format] = await overflowing(page, { bounded: [['.qx-sheet-body', '*']] });
      if (format === 'powerPoint' || format === 'gif') await page.screenshot({ path: picture(`library-export-${format}-640x420`) });
    }
    expect(formats).toEqual(Object.fromEntries(Object.keys(formats).map((f) => [f, []])));

    await exportButton.click();
    await page.locator('.qx-sheet-title-text').filter({ hasText: 'Exported' }).waitFor({ timeout: 60_000 });
    const line = await page.locator('.qx-sheet-line').textContent();
    expect(line).toMatch(/^Small guide\.pdf, \d+ pages, \d+ KB$/);
    expect(String.fromCharCode(...(await page.evaluate(() => globalThis.__WRITTEN__)))).toBe('%PDF-');
    await page.screenshot({ path: picture('library-export-done-640x420') });
    expect(errors).toEqual([]);
    await context.close();
  });
});
