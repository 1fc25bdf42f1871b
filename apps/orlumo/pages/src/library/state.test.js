import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createShellMock } from '@travoline/recorder-ui/shell-mock';
import { wordsIn } from '../shared/words.js';
import { AWAY_POLL_MS, SEARCH_WAIT_MS, createLibrary } from './state.js';
import { ALL, cardKey, collectionPlace, libraryPlace } from './model.js';
import { card, libraryView, unreadable } from './fixtures.js';

const en = wordsIn('en');
const flush = async () => {
  for (let i = 0; i < 6; i++) await Promise.resolve();
};

let shell;
let page;
let win;
let doc;
let world;

// A native side whose answers the test changes through `world`; `held[name]` keeps a
// command's answers waiting until the test releases them.
function nativeSide() {
  shell = createShellMock();
  world = { guides: [], libraries: [libraryView('local')], server: null, held: {}, opened: null };
  const answer = (name, fn) =>
    shell.handle(name, (args) => {
      if (!world.held[name]) return fn(args);
      return new Promise((resolve) => world.held[name].push(() => resolve(fn(args))));
    });
  answer('library_guides', () => world.guides);
  answer('libraries_view', () => world.libraries);
  answer('library_server', () => world.server);
  answer('sync_library', () => null);
  answer('opened_import', () => world.opened);
  answer('search_library', ({ query }) => world.guides.filter((c) => c.title.includes(query)).map((c) => ({ library: c.library, id: c.id, step: null })));
}
const hold = (name) => (world.held[name] = []);
const release = (name, which = 0) => world.held[name].splice(which, 1)[0]();

async function open() {
  win = new EventTarget();
  doc = Object.assign(new EventTarget(), { visibilityState: 'visible' });
  page = createLibrary({ shell: { invoke: (name, args) => shell.transport.invoke(name, args ?? {}), listen: listenOf(shell) }, words: en, win, doc, system: 'linux' });
  await flush();
  return page;
}
// The page's listen over the mock's transport, as the shell module gives it.
const listenOf = (mock) => (event, handler) => {
  let stop = null;
  mock.transport.listen(event, (m) => handler(m.payload)).then((u) => (stop = u));
  return () => stop?.();
};

const sent = (name) => shell.calls.filter((c) => c.name === name).map((c) => c.body);
const names = () => shell.calls.map((c) => c.name);
const titles = () => (page.get().guides ?? []).map((c) => c.title);

beforeEach(() => {
  vi.useFakeTimers();
  nativeSide();
});
afterEach(() => {
  page?.stop();
  vi.useRealTimers();
});

describe('loading', () => {
  it('starts with guides and libraries, the server view, a sync, and a file opened with the app', async () => {
    world.guides = [card({ title: 'Pay' })];
    world.server = { reach: 'inStep', waiting: [], keptHere: [] };
    await open();
    expect(names().slice(0, 5)).toEqual(['library_guides', 'libraries_view', 'library_server', 'sync_library', 'opened_import']);
    expect(titles()).toEqual(['Pay']);
    expect(page.get().librariesLoaded).toBe(true);
    expect(page.get().server).toEqual(world.server);
  });

  it.each([
    ['library://changed', ['library_guides', 'libraries_view']],
    ['library://server', ['library_server']],
    ['library://import', ['opened_import']],
  ])('hears %s', async (event, asked) => {
    await open();
    shell.calls.length = 0;
    shell.emit(event, null);
    await flush();
    expect(names()).toEqual(asked);
  });

  it.each([
    ['the window gaining focus', () => win.dispatchEvent(new Event('focus'))],
    ['the document becoming visible', () => doc.dispatchEvent(new Event('visibilitychange'))],
  ])('reloads and asks for a sync on %s', async (_meaning, happen) => {
    await open();
    shell.calls.length = 0;
    happen();
    await flush();
    expect(names()).toEqual(['library_guides', 'libraries_view', 'sync_library']);
  });

  it('keeps the list when a reload fails, and starts empty when the first one does', async () => {
    shell.handle('library_guides', () => shell.refuse('broken'));
    shell.handle('libraries_view', () => shell.refuse('broken'));
    await open();
    expect(page.get().guides).toEqual([]);
    expect(page.get().librariesLoaded).toBe(false);
    nativeSide();
    world.guides = [card({ title: 'A' })];
    page.stop();
    await open();
    shell.handle('library_guides', () => shell.refuse('broken'));
    await page.load();
    expect(titles()).toEqual(['A']);
  });

  it('drops a reload that answers after a newer one: a deleted guide does not come back', async () => {
    const gone = card({ title: 'Gone' });
    const kept = card({ title: 'Kept' });
    world.guides = [gone, kept];
    await open();
    hold('library_guides');
    const before = page.load();
    world.guides = [kept];
    const after = page.load();
    release('library_guides', 1);
    await after;
    expect(titles()).toEqual(['Kept']);
    world.guides = [gone, kept];
    release('library_guides', 0);
    await before;
    expect(titles()).toEqual(['Kept']);
  });

  it('reloads every 2 s while a library on show is away, until it is back', async () => {
    world.libraries = [libraryView('local'), libraryView('folder', { away: true })];
    await open();
    page.chooseLibrary('folder');
    const reloads = () => sent('library_guides').length;
    const first = reloads();
    await vi.advanceTimersByTimeAsync(AWAY_POLL_MS * 2);
    expect(reloads()).toBe(first + 2);
    expect(page.get().place).toEqual(libraryPlace('folder'));
    world.libraries = [libraryView('local'), libraryView('folder')];
    await vi.advanceTimersByTimeAsync(AWAY_POLL_MS);
    const back = reloads();
    await vi.advanceTimersByTimeAsync(AWAY_POLL_MS * 3);
    expect(reloads()).toBe(back);
  });

  it.each([
    ['a collection deleted elsewhere gives its library', collectionPlace('local', 'Team'), () => (world.guides = [card()]), libraryPlace('local')],
    ['a library switched off gives All guides', libraryPlace('folder'), () => (world.libraries = [libraryView('local'), libraryView('folder', { on: false })]), ALL],
  ])('corrects the place after a load: %s', async (_meaning, place, change, want) => {
    world.libraries = [libraryView('local'), libraryView('folder')];
    world.guides = [card({ collection: 'Team' })];
    await open();
    page.choose(place);
    change();
    shell.emit('library://changed', null);
    await flush();
    expect(page.get().place).toEqual(want);
  });

  it('ignores every answer once stopped', async () => {
    await open();
    hold('library_guides');
    const reload = page.load();
    page.stop();
    world.guides = [card()];
    release('library_guides');
    await reload;
    expect(page.get().guides).toEqual([]);
  });
});

describe('search', () => {
  const invoice = () => [card({ title: 'Pay the invoice' }), card({ title: 'Send an invoice' }), card({ title: 'Other' })];

  it('asks once, 150 ms after the last change, with the trimmed query', async () => {
    world.guides = invoice();
    await open();
    page.setQuery('in');
    await vi.advanceTimersByTimeAsync(100);
    page.setQuery('  invoice ');
    await vi.advanceTimersByTimeAsync(SEARCH_WAIT_MS - 1);
    expect(sent('search_library')).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(sent('search_library')).toEqual([{ query: 'invoice' }]);
    expect(Object.keys(page.get().hits).length).toBe(2);
    expect(page.get().hitsQuery).toBe('invoice');
  });

  it('drops an older answer, and counts a failure as no hits', async () => {
    world.guides = invoice();
    await open();
    hold('search_library');
    page.setQuery('Pay');
    await vi.advanceTimersByTimeAsync(SEARCH_WAIT_MS);
    page.setQuery('Send');
    await vi.advanceTimersByTimeAsync(SEARCH_WAIT_MS);
    release('search_library', 1);
    await flush();
    release('search_library', 0);
    await flush();
    expect(Object.values(page.get().hits).map((h) => h.id)).toEqual([world.guides[1].id]);
    world.held = {};
    shell.handle('search_library', () => shell.refuse('broken'));
    page.setQuery('Other');
    await vi.advanceTimersByTimeAsync(SEARCH_WAIT_MS);
    expect(page.get().hits).toEqual({});
  });

  it('clears the hits at once for an empty query, and the selection on every change', async () => {
    world.guides = invoice();
    await open();
    page.click(cardKey(world.guides[0]));
    page.setQuery('invoice');
    expect(page.get().selection.selected).toEqual([]);
    await vi.advanceTimersByTimeAsync(SEARCH_WAIT_MS);
    page.click(cardKey(world.guides[0]));
    page.setQuery('invoice ');
    expect(page.get().selection.selected).toEqual([cardKey(world.guides[0])]);
    page.setQuery('');
    expect(page.get().hits).toBe(null);
    expect(page.get().selection.selected).toEqual([]);
    await vi.advanceTimersByTimeAsync(SEARCH_WAIT_MS * 2);
    expect(sent('search_library')).toEqual([{ query: 'invoice' }]);
  });

  it('searches again 150 ms after the guides change', async () => {
    world.guides = invoice();
    await open();
    page.setQuery('invoice');
    await vi.advanceTimersByTimeAsync(SEARCH_WAIT_MS);
    shell.emit('library://changed', null);
    await flush();
    await vi.advanceTimersByTimeAsync(SEARCH_WAIT_MS);
    expect(sent('search_library')).toEqual([{ query: 'invoice' }, { query: 'invoice' }]);
  });
});

describe('menus and keys', () => {
  beforeEach(() => {
    world.guides = [card({ title: 'A' }), card({ title: 'B' }), card({ title: 'C' })];
  });
  const key = (i) => cardKey(world.guides[i]);

  it('opens the menu of several for a selected card of several, else the card\u2019s own alone', async () => {
    await open();
    page.click(key(0));
    page.click(key(1), { ctrlKey: true });
    page.openMenu(key(1));
    expect(page.get().menu.several).toEqual([key(0), key(1)]);
    page.closeMenu();
    page.openMenu(key(2));
    expect(page.get().menu).toMatchObject({ key: key(2), several: null });
    expect(page.get().selection.selected).toEqual([key(2)]);
    page.openMenu(key(2), { button: true });
    expect(page.get().menu).toBe(null);
  });

  it('acts on the cards of several that are still selected, in the grid\u2019s order', async () => {
    await open();
    page.selectAll();
    page.openMenu(key(2));
    page.click(key(1));
    page.choice('export');
    await flush();
    // Newest first: C, then A.
    expect(sent('export_guides')).toEqual([{ guides: [2, 0].map((i) => ({ library: 'local', id: world.guides[i].id })) }]);
  });

  it.each([
    ['a menu closes first', (p) => p.openMenu(key(0)), { menu: null }, []],
    ['the import dialog is cancelled', (p) => p.importFile(), { dialog: null }, ['cancel_import']],
    ['another dialog closes', (p) => (p.selectAll(), p.openMenu(key(0)), p.choice('delete')), { dialog: null }, []],
    ['selecting ends', (p) => p.selectAll(), { selection: { selected: [], anchor: null, mode: false } }, []],
  ])('Escape: %s', async (_meaning, before, want, commands) => {
    shell.handle('read_import', () => ({ guides: [] }));
    shell.handle('cancel_import', () => null);
    await open();
    before(page);
    await flush();
    shell.calls.length = 0;
    expect(page.key({ key: 'Escape' })).toBe(true);
    await flush();
    expect(page.get()).toMatchObject(want);
    expect(names()).toEqual(commands);
  });

  it('keeps a busy dialog and the selection under a translate or export dialog', async () => {
    await open();
    page.selectAll();
    page.openMenu(key(0));
    page.choice('delete');
    page.setBusy(true);
    expect(page.key({ key: 'Escape' })).toBe(true);
    expect(page.get().dialog.kind).toBe('deleteSeveral');
    page.setBusy(false);
    page.closeDialog();
    page.openMenu(key(0));
    page.choice('translate');
    const heard = [];
    const unset = page.setEscape(() => heard.push('escape') > 0);
    expect(page.key({ key: 'Escape' })).toBe(true);
    expect(heard).toEqual(['escape']);
    unset();
    expect(page.key({ key: 'Escape' })).toBe(true);
    expect(heard).toEqual(['escape']);
    expect(page.get().selection.selected.length).toBe(3);
  });

  it.each([
    ['selects every shown card', {}, () => {}, true],
    ['not with Alt', { altKey: true }, () => {}, false],
    ['not with Shift', { shiftKey: true }, () => {}, false],
    ['not with the other modifier', { ctrlKey: false, metaKey: true }, () => {}, false],
    ['not in a text field', { inField: true }, () => {}, false],
    ['not with a menu open', {}, () => page.openMenu(key(0)), false],
    ['not with a dialog open', {}, () => (page.openMenu(key(0)), page.choice('delete')), false],
    ['not with the export dialog open', {}, () => (page.openMenu(key(0)), page.choice('export')), false],
    ['not while renaming', {}, () => (page.openMenu(key(0)), page.choice('rename')), false],
    ['not with no library on show', {}, () => page.load(), false, () => (world.libraries = [])],
    ['not with the chosen library away', {}, () => page.chooseLibrary('folder'), false, () => (world.libraries = [libraryView('local'), libraryView('folder', { away: true })])],
  ])('Ctrl+A %s', async (_meaning, event, before, selects, setUp = () => {}) => {
    setUp();
    await open();
    await before();
    const { inField, ...keys } = event;
    const used = page.key({ key: 'a', ctrlKey: true, ...keys }, { inField: !!inField });
    expect(used).toBe(selects);
    expect(page.get().selection.selected.length).toBe(selects ? 3 : page.get().selection.selected.length);
    if (selects) expect(page.get().selection.anchor).toBe(page.order()[0]);
  });
});

describe('actions', () => {
  it('duplicates three one at a time, one refused: one banner, selection mode left', async () => {
    world.guides = [card({ title: 'A' }), card({ title: 'B' }), card({ title: 'C' })];
    let n = 0;
    shell.handle('duplicate_guide', ({ id }) => (id === world.guides[1].id ? shell.refuse('notCopied') : `copy${++n}`));
    await open();
    page.toggleMode();
    for (const c of world.guides) page.click(cardKey(c));
    page.openMenu(cardKey(world.guides[0]));
    page.choice('duplicate');
    expect(page.get().running).toBe(true);
    // A second operation meanwhile is ignored.
    page.openMenu(cardKey(world.guides[0]));
    page.choice('duplicate');
    await flush();
    await flush();
    expect(sent('duplicate_guide').length).toBe(3);
    expect(page.get().running).toBe(false);
    expect(page.get().selection).toEqual({ selected: [], anchor: null, mode: false });
    expect(page.get().problem.text).toBe('1 guide could not be duplicated: "B". Try again.');
  });

  it('moves two of which one is already there with one request', async () => {
    world.guides = [card({ title: 'A', collection: 'Team' }), card({ title: 'B' })];
    shell.handle('set_guide_collection', () => null);
    await open();
    page.selectAll();
    page.openMenu(cardKey(world.guides[0]));
    page.choice('move', 'Team');
    await flush();
    expect(sent('set_guide_collection')).toEqual([{ library: 'local', id: world.guides[1].id, collection: 'Team' }]);
    expect(page.get().problem).toBe(null);
  });

  it.each([
    ['its own title with extra spaces sends nothing', '  Pay   the bill ', []],
    ['a cleared field sends an empty title', '', ['']],
    ['a new title is sent as typed', ' Pay  now', [' Pay  now']],
  ])('rename: %s', async (_meaning, typed, titlesSent) => {
    world.guides = [card({ title: 'Pay the bill' })];
    shell.handle('rename_guide', () => null);
    await open();
    page.openMenu(cardKey(world.guides[0]));
    page.choice('rename');
    expect(page.get().renaming).toBe(cardKey(world.guides[0]));
    await page.commitRename(typed);
    await page.commitRename('commits once');
    expect(sent('rename_guide').map((a) => a.title)).toEqual(titlesSent);
    expect(page.get().renaming).toBe(null);
  });

  it.each([
    ['rename', 'rename_guide', (p) => p.commitRename('New'), 'That guide could not be renamed. Try again.'],
    ['duplicate', 'duplicate_guide', (p) => p.choice('duplicate'), 'That guide could not be duplicated. Try again.'],
    ['move', 'set_guide_collection', (p) => p.choice('move', 'Team'), 'That guide could not be moved. Try again.'],
  ])('a refused %s shows its banner', async (_meaning, command, act, text) => {
    world.guides = [card()];
    shell.handle(command, () => shell.refuse('noSuchGuide'));
    await open();
    page.openMenu(cardKey(world.guides[0]));
    if (command === 'rename_guide') page.choice('rename');
    await act(page);
    await flush();
    expect(page.get().problem.text).toBe(text);
  });

  it('selects a new copy alone before it arrives', async () => {
    world.guides = [card({ library: 'folder' }), card()];
    world.libraries = [libraryView('local'), libraryView('folder')];
    shell.handle('duplicate_guide', () => 'feed');
    await open();
    page.openMenu(cardKey(world.guides[0]));
    page.choice('duplicate');
    await flush();
    expect(page.get().selection.selected).toEqual(['folder:feed']);
  });

  it('holds the changes-on-hand banner until the window gains focus; a newer banner drops it', async () => {
    world.guides = [card()];
    shell.handle('open_guide', () => shell.refuse('changesOnHand'));
    shell.handle('run_guide', () => 'running');
    await open();
    const edit = async () => {
      page.openMenu(cardKey(world.guides[0]));
      page.choice('edit');
      await flush();
    };
    await edit();
    expect(page.get().problem).toBe(null);
    win.dispatchEvent(new Event('focus'));
    expect(page.get().problem).toMatchObject({ text: 'Save or discard your changes in Review first.', review: true });
    page.clearProblem();
    await edit();
    page.openMenu(cardKey(world.guides[0]));
    page.choice('run');
    await flush();
    win.dispatchEvent(new Event('focus'));
    expect(page.get().problem.text).toBe('A guide is already running.');
  });

  it('runs a guide without Accessibility: the words with "Run" and the permissions step of setup', async () => {
    world.guides = [card()];
    shell.handle('run_guide', () => 'accessibility');
    await open();
    page.openMenu(cardKey(world.guides[0]));
    page.choice('run');
    await flush();
    expect(page.get().problem).toMatchObject({ text: 'Allow Accessibility, then choose "Run" again.', label: true });
    expect(sent('open_setup')).toEqual([{ section: 'permissions' }]);
  });

  it('exports several: a saved file leaves selection mode and opens the result; a refusal names the guide', async () => {
    world.guides = [card({ title: 'A', savedAt: 3 }), card({ title: 'B', savedAt: 2 }), card({ title: 'C', savedAt: 1 })];
    let answer = { name: 'Guides.pqz', bytes: 2048 };
    shell.handle('export_guides', () => answer);
    await open();
    const exportAll = async () => {
      page.selectAll();
      page.openMenu(page.order()[0]);
      page.choice('export');
      await flush();
    };
    await exportAll();
    expect(page.get().dialog).toEqual({ kind: 'exported', count: 3, file: { name: 'Guides.pqz', bytes: 2048 } });
    expect(page.get().selection.selected).toEqual([]);
    page.closeDialog();
    answer = shell.refuse({ why: 'notRedacted', guide: 1 });
    await exportAll();
    expect(page.get().problem.text).toBe('"B" has a screenshot that was not redacted, so nothing was exported.');
    expect(page.get().selection.selected.length).toBe(3);
    page.clearProblem();
    answer = null;
    await exportAll();
    expect(page.get().dialog).toBe(null);
    expect(page.get().problem).toBe(null);
  });

  it.each([
    ['a view opens the import dialog', () => ({ guides: [{ title: 'X' }] }), { dialog: { kind: 'import', view: { guides: [{ title: 'X' }] } }, problem: null }],
    ['a cancelled panel does nothing', () => null, { dialog: null, problem: null }],
    ['a refusal shows its words', () => shell.refuse('newer'), { dialog: null, problem: { text: 'That file was created by a newer version. Update Travoline Orlumo to open it.' } }],
  ])('Import\u2026: %s', async (_meaning, answer, want) => {
    shell.handle('read_import', answer);
    await open();
    await page.importFile();
    expect(page.get()).toMatchObject(want);
  });

  it.each([
    ['read', { kind: 'read', view: { guides: [] } }, { dialog: { kind: 'import', view: { guides: [] } }, problem: null, menu: null }],
    ['refused', { kind: 'refused', why: 'notAGuideFile' }, { dialog: null, problem: { text: 'That file is not a guide file, or it is damaged.' }, menu: null }],
  ])('a file opened with the app (%s) closes an open menu', async (_meaning, opened, want) => {
    world.guides = [card()];
    await open();
    page.openMenu(cardKey(world.guides[0]));
    world.opened = opened;
    shell.emit('library://import', null);
    await flush();
    expect(page.get()).toMatchObject(want);
  });

  it('counts a failed or empty opened_import as nothing opened', async () => {
    world.guides = [card()];
    await open();
    page.openMenu(cardKey(world.guides[0]));
    shell.emit('library://import', null);
    shell.handle('opened_import', () => shell.refuse('Command opened_import not found'));
    shell.emit('library://import', null);
    await flush();
    expect(page.get().menu).not.toBe(null);
    expect(page.get().problem).toBe(null);
  });
});

describe('the sidebar', () => {
  it('adds a collection into the first library not away and chooses it after the reload', async () => {
    world.libraries = [libraryView('folder', { away: true }), libraryView('server')];
    shell.handle('add_collection', ({ library, name }) => {
      world.libraries = [world.libraries[0], libraryView(library, { made: [name] })];
      return name;
    });
    await open();
    page.newCollection();
    expect(page.get().field).toEqual({ kind: 'new', library: 'server' });
    await page.commitField('  Invoices   2025 ');
    expect(sent('add_collection')).toEqual([{ library: 'server', name: 'Invoices 2025' }]);
    expect(page.get().place).toEqual(collectionPlace('server', 'Invoices 2025'));
  });

  it('renames the chosen collection and follows it', async () => {
    world.guides = [card({ collection: 'Team' })];
    shell.handle('rename_collection', ({ to }) => {
      world.guides = [{ ...world.guides[0], collection: to }];
      return null;
    });
    await open();
    page.chooseCollection('local', 'Team');
    page.renameCollection('local', 'Team');
    await page.commitField('Crew');
    expect(page.get().place).toEqual(collectionPlace('local', 'Crew'));
  });

  it.each([
    ['an empty name cancels', 'new', '   ', null],
    ['an unchanged rename sends nothing', 'rename', ' Team ', null],
    ['a refused new collection', 'new', 'X', 'That collection could not be made. Try again.'],
    ['a refused rename', 'rename', 'Y', 'That collection could not be renamed. Try again.'],
  ])('%s', async (_meaning, kind, typed, problem) => {
    world.guides = [card({ collection: 'Team' })];
    shell.handle('add_collection', () => shell.refuse('notSaved'));
    shell.handle('rename_collection', () => shell.refuse('notSaved'));
    await open();
    if (kind === 'new') page.newCollection();
    else page.renameCollection('local', 'Team');
    await page.commitField(typed);
    expect(page.get().problem?.text ?? null).toBe(problem);
    if (!problem) expect(names().filter((n) => n.endsWith('_collection'))).toEqual([]);
  });

  it('hides and shows a chosen library\u2019s collections by choosing it again, and leaves selecting on another place', async () => {
    world.guides = [card(), card()];
    await open();
    page.selectAll();
    page.chooseLibrary('local');
    expect(page.get().selection.selected).toEqual([]);
    page.chooseLibrary('local');
    expect(page.get().hidden.local).toBe(true);
    page.chooseLibrary('local');
    expect(page.get().hidden.local).toBe(false);
  });
});

describe('unreadable guides', () => {
  it('offers only Delete and names them in refusals', async () => {
    world.guides = [unreadable(), card({ title: 'B' })];
    shell.handle('delete_guide', () => shell.refuse('notDeleted'));
    await open();
    page.selectAll();
    await page.deleteSeveral(page.menuCards({ key: cardKey(world.guides[0]), several: page.get().selection.selected }));
    expect(page.get().problem.text).toBe('2 guides could not be deleted: "B" and a guide that could not be read. Try again.');
  });
});
