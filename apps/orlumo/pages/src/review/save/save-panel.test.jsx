import { afterEach, describe, expect, it } from 'vitest';
import { act, cleanup, fireEvent, render } from '@testing-library/preact';
import { installShellMock } from '@travoline/recorder-ui/shell-mock';
import { WordsContext } from '@travoline/recorder-ui/words-context';
import { wordsIn } from '../../shared/words.js';
import { ReviewPage } from '../ReviewPage.jsx';
import { snapshot, step } from '../fixtures.js';
import { keptPlace } from '../../shared/place-picker.jsx';

const settle = () => act(() => new Promise((r) => setTimeout(r, 0)));
const settled = async (n = 4) => {
  for (let i = 0; i < n; i++) await settle();
};

const LOCAL = { library: 'local', on: true, away: false, name: null, collections: ['Billing', 'Invoices'] };
const FOLDER = { library: 'folder', on: true, away: false, name: 'Team share', collections: ['Onboarding'] };

let shell;

// A native side for the save panel: a stopped recording of three steps and the save state.
async function open({ views = [LOCAL], saveState = {}, handlers = {}, list = [step(0), step(1), step(2)], now = Date.now(), clock = { now } } = {}) {
  shell = installShellMock();
  let state = snapshot('stopped', list.length, { editing: saveState.editing === true });
  let steps = list;
  const saving = { title: 'Recording on 5 March', zoomEnabled: true, steps: list.length, editing: false, ...saveState };
  shell.handle('session_state', () => state);
  shell.handle('session_steps', () => steps);
  shell.handle('fit_review', () => null);
  shell.handle('save_state', () => saving);
  shell.handle('libraries_view', () => views);
  shell.handle('name_guide', ({ title }) => ({ ...saving, title }));
  shell.handle('set_guide_zoom', ({ enabled }) => ({ ...saving, zoomEnabled: enabled }));
  shell.handle('close_review', () => null);
  shell.handle('save_to_library', () => {
    state = snapshot('idle', 0);
    shell.emit('session://state', state);
    return { library: 'local', id: 'a'.repeat(32), title: saving.title, steps: 3, edited: false };
  });
  for (const [name, fn] of Object.entries(handlers)) shell.handle(name, fn);
  const view = render(
    <WordsContext.Provider value={wordsIn('en')}>
      <ReviewPage clock={{ now: () => clock.now, setTimer: () => 1, clearTimer: () => {} }} />
    </WordsContext.Provider>,
  );
  await settled();
  return view;
}

const sent = (name) => shell.calls.filter((c) => c.name === name).map((c) => c.body);
const button = (view, name) => view.getByRole('button', { name });
const selects = (view) => [...view.container.querySelectorAll('.qx-place-picker select')];
// Chooses the option that reads `label`.
const pick = (select, label) => {
  const option = [...select.options].find((o) => o.textContent === label);
  expect(option, label).toBeTruthy();
  fireEvent.change(select, { target: { value: option.value } });
};

afterEach(cleanup);

describe('the place a recording is saved to', () => {
  const cases = [
    { meaning: 'kept while its library is offered', place: { library: 'folder', collection: 'X' }, offered: [LOCAL, FOLDER], want: { library: 'folder', collection: 'X' } },
    { meaning: 'the first library when its own went away', place: { library: 'server', collection: 'X' }, offered: [LOCAL, FOLDER], want: { library: 'local', collection: null } },
    { meaning: 'none without a library', place: { library: 'local', collection: null }, offered: [], want: null },
  ];
  it.each(cases)('is $meaning', ({ place, offered, want }) => expect(keptPlace(place, offered)).toEqual(want));

  it('offers no Library choice with one library, and a Collection choice still', async () => {
    const view = await open({ views: [LOCAL, { ...FOLDER, away: true }, { library: 'server', on: false }] });
    const [collection, ...rest] = selects(view);
    expect(rest).toEqual([]);
    expect([...collection.options].map((o) => o.textContent)).toEqual(['No collection', 'Billing', 'Invoices', 'New collection…']);
  });

  it('names the libraries, and choosing one clears the collection', async () => {
    const view = await open({ views: [LOCAL, FOLDER] });
    const [library, collection] = selects(view);
    expect([...library.options].map((o) => o.textContent)).toEqual(['On this Mac', 'Team share']);
    pick(collection, 'Invoices');
    await settle();
    expect(selects(view)[1].selectedOptions[0].textContent).toBe('Invoices');
    pick(selects(view)[0], 'Team share');
    await settle();
    expect(selects(view)[1].selectedOptions[0].textContent).toBe('No collection');
    fireEvent.click(button(view, 'Save to library'));
    await settled();
    expect(sent('save_to_library')).toEqual([{ library: 'folder', collection: null }]);
  });

  it.each([
    ['left empty', '   ', 'Billing'],
    ['typed', '  Year   end ', 'Year end'],
  ])('keeps the previous collection when a new one is %s', async (_, typed, want) => {
    const view = await open();
    pick(selects(view)[0], 'Billing');
    await settle();
    pick(selects(view)[0], 'New collection…');
    await settle();
    const field = view.getByRole('textbox', { name: 'Collection name' });
    expect(field.getAttribute('maxlength')).toBe('64');
    field.value = typed;
    fireEvent.keyDown(field, { key: 'Enter' });
    await settle();
    expect(selects(view)[0].selectedOptions[0].textContent).toBe(want);
    fireEvent.click(button(view, 'Save to library'));
    await settled();
    expect(sent('save_to_library')).toEqual([{ library: 'local', collection: want }]);
  });
});

describe('saving', () => {
  it('waits for a "name_guide" in flight', async () => {
    let named;
    const view = await open({ handlers: { name_guide: ({ title }) => new Promise((r) => (named = () => r({ title, zoomEnabled: true, steps: 3, editing: false }))) } });
    const title = view.getByRole('textbox', { name: 'Guide title' });
    title.value = 'Send  an order';
    fireEvent.focusOut(title);
    fireEvent.click(button(view, 'Save to library'));
    await settled();
    expect(sent('name_guide')).toEqual([{ title: 'Send an order' }]);
    expect(sent('save_to_library')).toEqual([]);
    expect(view.container.querySelector('.save-button').textContent).toBe('Saving…');
    named();
    await settled();
    expect(sent('save_to_library')).toHaveLength(1);
  });

  it('waits for the picture-job queue, its button saying "Redacting…" while a covering is pending', async () => {
    let covered;
    const view = await open({ handlers: { cover_step: () => new Promise((r) => (covered = r)) } });
    fireEvent.click(button(view, 'Redact'));
    const frame = view.container.querySelector('.picture-frame');
    frame.getBoundingClientRect = () => ({ left: 0, top: 0, width: 800, height: 500, right: 800, bottom: 500 });
    fireEvent.pointerDown(frame, { button: 0, clientX: 100, clientY: 100 });
    fireEvent.pointerMove(document, { clientX: 200, clientY: 180 });
    fireEvent.pointerUp(document, { clientX: 200, clientY: 180 });
    await settled();
    expect(sent('cover_step')).toEqual([{ url: step(0).frame.url, area: { x: 12.5, y: 20, width: 12.5, height: 16 } }]);
    const save = view.container.querySelector('.save-button');
    expect(save.textContent).toBe('Redacting…');
    expect(save.disabled).toBe(true);
    expect(button(view, 'Add to a guide').disabled).toBe(true);
    covered([step(0, { frame: { ...step(0).frame, url: 'qxframe://localhost/new', boxes: [{ x: 12.5, y: 20, width: 12.5, height: 16 }] } }), step(1), step(2)]);
    await settled();
    expect(save.textContent).toBe('Save to library');
    // The box just drawn is selected once the frame shows it.
    expect(view.getByRole('button', { name: 'Covered area 1' }).classList.contains('picture-selected')).toBe(true);
  });

  it('shows the saved card, and its buttons leave the review', async () => {
    const view = await open();
    fireEvent.click(button(view, 'Save to library'));
    await settled();
    expect(view.container.querySelector('.saved-card').textContent).toBe('Saved to your libraryRecording on 5 March3 stepsOpen LibraryDone');
    expect(sent('fit_review')).toEqual([{ sent: true }]);
    fireEvent.click(button(view, 'Done'));
    await settled();
    expect(sent('close_review')).toHaveLength(1);
    fireEvent.click(button(view, 'Open Library'));
    await settled();
    // "open_library" is not there yet; the review is left all the same.
    expect(sent('open_library')).toEqual([{}]);
    expect(sent('close_review')).toHaveLength(2);
  });

  it.each([
    ['answered', () => null],
    ['not found', undefined],
  ])('leaves a guide saved back for the library, with no card, "open_library" %s', async (_, openLibrary) => {
    const handlers = { save_to_library: () => ({ library: 'folder', id: 'b'.repeat(32), title: 'Guide', steps: 3, edited: true }) };
    if (openLibrary) handlers.open_library = openLibrary;
    const view = await open({ saveState: { editing: true }, handlers });
    expect(selects(view)).toEqual([]);
    fireEvent.click(button(view, 'Save changes'));
    await settled();
    expect(shell.calls.map((c) => c.name).filter((n) => ['save_to_library', 'open_library', 'close_review'].includes(n))).toEqual([
      'save_to_library',
      'open_library',
      'close_review',
    ]);
    expect(view.container.querySelector('.saved-card')).toBe(null);
    expect(view.container.querySelector('.save-button').textContent).toBe('Saving…');
    shell.emit('session://state', snapshot('stopped', 3));
    await settled();
    expect(view.container.querySelector('.save-button').textContent).toBe('Save changes');
  });

  const refusals = [
    ['nothingToSave', 'There is no finished recording to save.'],
    ['recordingOnHand', 'There is no finished recording to save.'],
    ['changesOnHand', 'There is no finished recording to save.'],
    ['noSuchGuide', 'That guide is no longer in your library.'],
    ['libraryAway', 'Your library is in a folder that is not connected. Connect it, then save again.'],
    ['notSaved', 'This guide could not be saved. Try again.'],
    ['Command save_to_library not found', 'This guide could not be saved. Try again.'],
  ];
  it.each(refusals)('words the refusal %s and reads the steps and the save state again', async (code, words) => {
    const view = await open({ handlers: { save_to_library: () => shell.refuse(code) } });
    const before = { steps: sent('session_steps').length, state: sent('save_state').length };
    fireEvent.click(button(view, 'Save to library'));
    await settled();
    expect(view.container.querySelector('.save-failure').textContent).toBe(words);
    expect(sent('session_steps').length).toBe(before.steps + 1);
    expect(sent('save_state').length).toBe(before.state + 1);
    expect(button(view, 'Save to library').disabled).toBe(false);
  });

  it('clears the save state after a discard, and sends a discarded library guide back to the library', async () => {
    const clock = { now: 0 };
    const view = await open({
      saveState: { editing: true },
      clock,
      handlers: { discard_session: () => ({ session: snapshot('idle', 0), problem: null }) },
    });
    const discard = view.container.querySelector('.review-discard');
    fireEvent.click(discard);
    clock.now += 1000;
    fireEvent.click(discard);
    await settled();
    expect(shell.calls.map((c) => c.name).filter((n) => ['open_library', 'close_review'].includes(n))).toEqual(['open_library', 'close_review']);
  });
});

describe('the add dialog', () => {
  const day = 24 * 3600 * 1000;
  const now = new Date(2026, 2, 20, 15, 0).getTime();
  const rows = [
    { library: 'local', id: '1', title: 'Pay an invoice', steps: 1, savedAt: new Date(2026, 2, 5, 9).getTime(), cover: null, unreadable: false },
    { library: 'folder', id: '2', title: 'Send the <b>order</b>', steps: 4, savedAt: now - 2 * 3600 * 1000, cover: 'qxlib://localhost/c', unreadable: false },
    { library: 'local', id: '3', title: 'Broken', steps: 0, savedAt: now, unreadable: true },
    { library: 'local', id: '4', title: 'Invoice archive', steps: 0, savedAt: new Date(2026, 2, 19, 23, 59).getTime(), unreadable: false },
    { library: 'local', id: '5', title: 'Old invoice', steps: 2, savedAt: new Date(2025, 2, 5).getTime(), unreadable: false },
  ];

  async function dialog(answer = () => rows) {
    const view = await open({ views: [LOCAL, FOLDER], now, handlers: { library_guides: answer } });
    fireEvent.click(button(view, 'Add to a guide'));
    await settled();
    return view;
  }
  const lines = (view) => [...view.container.querySelectorAll('.add-row')].map((r) => `${r.querySelector('.add-title').textContent} | ${r.querySelector('.add-line').textContent}`);

  it('lists readable guides newest first with their steps, day and library', async () => {
    const view = await dialog();
    expect(view.getByRole('dialog').textContent).toContain('The 3 steps are appended to the selected guide. Title and Zoom effect are preserved.');
    expect(lines(view)).toEqual([
      'Send the <b>order</b> | 4 steps · Today · Team share',
      'Invoice archive | No steps yet · Yesterday · On this Mac',
      'Pay an invoice | 1 step · 5 Mar · On this Mac',
      'Old invoice | 2 steps · 5 Mar 2025 · On this Mac',
    ]);
    expect(view.container.querySelector('.add-row b')).toBe(null);
    expect(day).toBeGreaterThan(0);
  });

  it('searches titles, and says when nothing matches', async () => {
    const view = await dialog();
    const search = view.getByRole('searchbox', { name: 'Search guides' });
    fireEvent.input(search, { target: { value: '  INVOICE ' } });
    await settle();
    expect(lines(view).map((l) => l.split(' | ')[0])).toEqual(['Invoice archive', 'Pay an invoice', 'Old invoice']);
    fireEvent.input(search, { target: { value: 'zebra' } });
    await settle();
    expect(view.getByRole('dialog').textContent).toContain('No guide has that name.');
  });

  it.each([
    ['"Add"', async (view, row) => {
      fireEvent.click(row);
      await settle();
      fireEvent.click(button(view, 'Add'));
    }],
    ['a double click', async (view, row) => fireEvent.dblClick(row)],
  ])('adds to the chosen guide with %s and shows its card', async (_, choose) => {
    const view = await dialog();
    shell.handle('add_to_library_guide', () => {
      shell.emit('session://state', snapshot('idle', 0));
      return { library: 'local', id: '4', title: 'Invoice archive', steps: 3, edited: false };
    });
    expect(button(view, 'Add').disabled).toBe(true);
    await choose(view, view.container.querySelectorAll('.add-row')[1]);
    await settled();
    expect(sent('add_to_library_guide')).toEqual([{ library: 'local', id: '4' }]);
    expect(view.container.querySelector('.saved-card h1').textContent).toBe('Added to a guide');
  });

  it.each([
    ['no guides', () => [], 'Your library has no guides yet.'],
    ['one step', () => [], 'The step is appended to the selected guide.'],
  ])('says so with %s', async (meaning, answer, words) => {
    const view =
      meaning === 'one step'
        ? await open({ list: [step(0)], handlers: { library_guides: answer } })
        : await open({ handlers: { library_guides: answer } });
    fireEvent.click(button(view, 'Add to a guide'));
    await settled();
    expect(view.getByRole('dialog').textContent).toContain(words);
  });

  it('closes on a failure, and with Escape', async () => {
    const view = await dialog(() => shell.refuse('notSaved'));
    expect(view.queryByRole('dialog')).toBe(null);
    shell.handle('library_guides', () => rows);
    fireEvent.click(button(view, 'Add to a guide'));
    await settled();
    fireEvent.keyDown(view.getByRole('dialog'), { key: 'Escape' });
    await settle();
    expect(view.queryByRole('dialog')).toBe(null);
  });
});
