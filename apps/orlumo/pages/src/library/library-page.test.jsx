import { afterEach, describe, expect, it } from 'vitest';
import { act, cleanup, fireEvent, render } from '@testing-library/preact';
import { installShellMock } from '@travoline/recorder-ui/shell-mock';
import { WordsContext } from '@travoline/recorder-ui/words-context';
import { wordsIn } from '../shared/words.js';
import { LibraryPage } from './LibraryPage.jsx';
import { cardKey } from './model.js';
import { card, libraryView } from './fixtures.js';

const settle = async () => {
  for (let i = 0; i < 4; i++) await act(() => new Promise((r) => setTimeout(r, 0)));
};
const MARKUP = '<img src=x onerror=alert(1)>';

let shell;

async function open({ guides = [], libraries = [libraryView('local')], server = null, over = {} } = {}) {
  shell = installShellMock();
  const answers = {
    library_guides: () => guides,
    libraries_view: () => libraries,
    library_server: () => server,
    sync_library: () => null,
    ...over,
  };
  for (const [name, fn] of Object.entries(answers)) shell.handle(name, fn);
  const view = render(
    <WordsContext.Provider value={wordsIn('en')}>
      <LibraryPage />
    </WordsContext.Provider>,
  );
  await settle();
  return view;
}

const sent = (name) => shell.calls.filter((c) => c.name === name).map((c) => c.body);
const $ = (view, css) => view.container.querySelector(css);
const $$ = (view, css) => [...view.container.querySelectorAll(css)];
const text = (view, css) => $$(view, css).map((el) => el.textContent);
const cardOf = (view, c) => $(view, `[data-key="${cardKey(c)}"]`);
const press = async (node, how = {}) => {
  fireEvent.click(node, how);
  await settle();
};

afterEach(cleanup);

describe('the library page', () => {
  it('lists the libraries with their counts and titles the window', async () => {
    const libraries = [libraryView('local', { made: ['Drafts'] }), libraryView('folder', { name: 'Team share', away: true })];
    const view = await open({ guides: [card({ collection: 'Invoices' }), card()], libraries });
    expect(document.title).toBe('Library');
    expect(text(view, '.qx-side-row')).toEqual(['All guides2', 'On this Mac2', 'Drafts', 'Invoices', 'Team share0']);
    expect($(view, '.qx-side-row .qx-dot-warning').getAttribute('aria-label')).toBe('Not connected');
  });

  it('sets outside text as text: titles, collections, markers and library names', async () => {
    const guides = [card({ title: MARKUP, collection: MARKUP, translation: { language: MARKUP, from: MARKUP } })];
    const libraries = [libraryView('local'), libraryView('folder', { name: MARKUP })];
    const view = await open({ guides, libraries });
    expect($(view, 'img[src="x"]')).toBe(null);
    expect($(view, '.qx-card-title').textContent).toBe(MARKUP);
    expect($(view, '.qx-group-name').textContent).toBe(MARKUP);
    expect($(view, '.qx-badge').textContent).toBe(MARKUP);
    expect($(view, '.qx-badge').title).toBe(`${MARKUP}, translated from "${MARKUP}"`);
    expect(text(view, '.qx-side-name')).toContain(MARKUP);
    fireEvent.contextMenu(cardOf(view, guides[0]));
    await settle();
    expect($(view, '[role="menu"] img')).toBe(null);
  });

  it('shows the run words by the label rule, and a refused title as text', async () => {
    const guides = [card({ title: `"${MARKUP}"` })];
    const view = await open({ guides, over: { run_guide: () => 'accessibility', open_setup: () => null } });
    fireEvent.contextMenu(cardOf(view, guides[0]));
    await settle();
    await press($$(view, '[role="menuitem"]').find((b) => b.textContent === 'Run'));
    expect($(view, '.qx-banner-text').innerHTML).toBe('Allow Accessibility, then choose "<strong>Run</strong>" again.');
    expect(sent('open_setup')).toEqual([{ section: 'permissions' }]);
  });

  it('selects two cards with Ctrl-click and tells the footer', async () => {
    const guides = [card({ steps: 2 }), card({ steps: 3 }), card()];
    const view = await open({ guides });
    await press(cardOf(view, guides[0]));
    await press(cardOf(view, guides[1]), { ctrlKey: true });
    expect(text(view, '.qx-card[aria-selected="true"] .qx-card-title').sort()).toEqual([guides[0].title, guides[1].title].sort());
    expect($(view, '.qx-footer').textContent).toBe('2 guides selected5 steps');
    expect($(view, '.qx-bar .qx-button').textContent).toBe('Done');
    fireEvent.keyDown(document, { key: 'Escape' });
    await settle();
    expect($$(view, '.qx-card[aria-selected="true"]')).toEqual([]);
  });

  it('opens a card\u2019s menu on a right click, its submenu on the pointer, and moves the guide', async () => {
    const guides = [card({ collection: 'Team' }), card()];
    const view = await open({ guides, libraries: [libraryView('local', { made: ['Invoices'] })], over: { set_guide_collection: () => null } });
    fireEvent.contextMenu(cardOf(view, guides[1]));
    await settle();
    const move = $$(view, '[role="menuitem"]').find((b) => b.textContent === 'Move to collection');
    fireEvent.pointerEnter(move);
    await settle();
    const rows = $$(view, '.qx-submenu [role="menuitemradio"]');
    expect(rows.map((r) => [r.textContent, r.getAttribute('aria-checked')])).toEqual([
      ['Invoices', 'false'],
      ['Team', 'false'],
      ['No collection', 'true'],
    ]);
    expect($(view, '.qx-submenu .qx-menu-heading').textContent).toBe('Collections in On this Mac');
    await press(rows[1]);
    expect(sent('set_guide_collection')).toEqual([{ library: 'local', id: guides[1].id, collection: 'Team' }]);
  });

  it('closes a menu by a click beside it, and the "\u2026" button toggles it', async () => {
    const guides = [card()];
    const view = await open({ guides });
    const more = $(view, '.qx-more');
    expect(more.getAttribute('aria-label')).toBe(`Actions for ${guides[0].title}`);
    await press(more);
    expect($(view, '.qx-menu-layer:not(.qx-closing)')).not.toBe(null);
    await press($(view, '.qx-click-away'));
    expect($(view, '.qx-menu-layer:not(.qx-closing)')).toBe(null);
    await press(more);
    await press(more);
    expect($(view, '.qx-menu-layer:not(.qx-closing)')).toBe(null);
  });

  it('renames in place: composition keys are ignored, Enter commits once', async () => {
    const guides = [card({ title: 'Pay' })];
    const view = await open({ guides, over: { rename_guide: () => null } });
    fireEvent.contextMenu(cardOf(view, guides[0]));
    await settle();
    await press($$(view, '[role="menuitem"]').find((b) => b.textContent === 'Rename'));
    const field = $(view, '.qx-rename');
    expect(field.getAttribute('aria-label')).toBe('Guide title');
    expect(document.activeElement).toBe(field);
    expect($(view, '.qx-more')).toBe(null);
    field.value = 'Pay now';
    fireEvent.keyDown(field, { key: 'Enter', isComposing: true });
    await settle();
    expect(sent('rename_guide')).toEqual([]);
    fireEvent.keyDown(field, { key: 'Enter' });
    await settle();
    expect(sent('rename_guide')).toEqual([{ library: 'local', id: guides[0].id, title: 'Pay now' }]);
    expect($(view, '.qx-rename')).toBe(null);
  });

  it('clears the search with Escape in its field, and shows the count line while searching', async () => {
    const guides = [card({ title: 'Pay the invoice' }), card({ title: 'Send an invoice' }), card({ title: 'Other' })];
    const view = await open({
      guides,
      over: { search_library: ({ query }) => guides.filter((c) => c.title.includes(query)).map((c) => ({ library: 'local', id: c.id, step: c === guides[0] ? { number: 3, title: 'Click Save' } : null })) },
    });
    const field = $(view, '.qx-search-field');
    fireEvent.input(field, { target: { value: 'invoice' } });
    await act(() => new Promise((r) => setTimeout(r, 200)));
    await settle();
    expect($(view, '.qx-count').textContent).toBe('2 guides match "invoice"');
    expect($$(view, '.qx-grid > .qx-card').length).toBe(2);
    expect($(view, `[data-key="${cardKey(guides[0])}"] .qx-meta`).textContent).toBe('Step 3 \u00b7 Click Save');
    fireEvent.keyDown(field, { key: 'Escape' });
    await settle();
    expect(field.value).toBe('');
    expect($(view, '.qx-count')).toBe(null);
    expect($$(view, '.qx-grid > .qx-card').length).toBe(3);
  });

  it.each([
    ['only the own library and no guides', { guides: [] }, 'No guides yet.', { search: true, select: true, import: false }],
    ['every library off', { libraries: [libraryView('local', { on: false })] }, 'No libraries are turned on.', { search: true, select: true, import: true }],
  ])('with %s', async (_meaning, world, title, disabled) => {
    const view = await open(world);
    expect($(view, '.qx-empty-title').textContent).toBe(title);
    const [select, importButton] = $$(view, '.qx-bar .qx-button');
    expect({ search: $(view, '.qx-search-field').disabled, select: select.disabled, import: importButton.disabled }).toEqual(disabled);
    expect($(view, '.qx-sort')).toBe(null);
    if (title === 'No libraries are turned on.') {
      await press($(view, '.qx-empty .qx-button'));
      expect(sent('open_settings')).toEqual([{ section: 'library' }]);
    }
  });

  it('offers Open Review on the banner of a recording on hand', async () => {
    const guides = [card()];
    const view = await open({ guides, over: { open_guide: () => shell.refuse('recordingOnHand'), open_review: () => null } });
    fireEvent.contextMenu(cardOf(view, guides[0]));
    await settle();
    await press($$(view, '[role="menuitem"]').find((b) => b.textContent === 'Edit'));
    expect($(view, '.qx-banner-text').textContent).toBe('Save or discard the recording in Review first.');
    await press($$(view, '.qx-banner .qx-button').find((b) => b.textContent === 'Open Review'));
    expect(sent('open_review')).toEqual([{ index: null }]);
    expect($(view, '.qx-banner')).toBe(null);
  });

  it('shows a server card\u2019s standing and the reach line of the server library', async () => {
    const guides = [card({ library: 'server' }), card({ library: 'server' })];
    const server = { reach: 'unreachable', waiting: [guides[0].id], keptHere: [guides[1].id] };
    const view = await open({ guides, libraries: [libraryView('local'), libraryView('server', { name: 'Office' })], server });
    expect(text(view, '.qx-card .qx-standing')).toEqual(['Only on this Mac', 'Waiting to publish']);
    expect($(view, '.qx-heading .qx-reach').textContent).toBe('Can\u2019t connect');
    expect($(view, '.qx-heading .qx-reach').getAttribute('role')).toBe('status');
  });
});
