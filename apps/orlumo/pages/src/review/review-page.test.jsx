import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { options } from 'preact';
import { act, cleanup, fireEvent, render } from '@testing-library/preact';
import { installShellMock } from '@travoline/recorder-ui/shell-mock';
import { WordsContext } from '@travoline/recorder-ui/words-context';
import { wordsIn } from '../shared/words.js';
import { ReviewPage } from './ReviewPage.jsx';
import { snapshot, step, textStep } from './fixtures.js';

const settle = () => act(() => new Promise((r) => setTimeout(r, 0)));

let shell;
let steps;
let state;

// A native side that keeps the step list and answers the edits the page sends.
function native() {
  shell = installShellMock();
  shell.handle('session_state', () => state);
  shell.handle('session_steps', () => steps);
  shell.handle('fit_review', () => null);
  shell.handle('move_step', ({ from, to }) => {
    const [moved] = steps.splice(from, 1);
    steps.splice(to, 0, moved);
    return steps;
  });
  shell.handle('remove_step', ({ index }) => (steps = steps.filter((_, i) => i !== index)));
  shell.handle('rename_step', ({ index, name }) => (steps = steps.map((s, i) => (i === index ? { ...s, nameOverride: name || null } : s))));
  shell.handle('add_text_step', ({ index, at, step: made }) => {
    steps = steps.map((s, i) => {
      if (i !== index) return s;
      const after = s.after.slice();
      after.splice(at, 0, { seq: 99, ...made });
      return { ...s, after };
    });
    return steps;
  });
}

async function open({ phase = 'stopped', list = [step(0), step(1), step(2)], over = {}, clock } = {}) {
  steps = list;
  state = snapshot(phase, list.length, over);
  native();
  const view = render(
    <WordsContext.Provider value={wordsIn('en')}>
      <ReviewPage clock={clock} />
    </WordsContext.Provider>,
  );
  await settle();
  await settle();
  return view;
}

const row = (view, index) => view.container.querySelector(`[data-row="step-${index}"]`);
const sent = (name) => shell.calls.filter((c) => c.name === name).map((c) => c.body);

beforeEach(() => {
  document.title = '';
});
afterEach(cleanup);

describe('the review page', () => {
  it('shows the empty screen when nothing is recorded', async () => {
    const view = await open({ phase: 'idle', list: [] });
    expect(view.container.textContent).toContain('No recording yet.');
    expect(view.container.textContent).toContain('Choose "Start recording" from the Travoline icon in the menu bar.');
    // The card never showed: the window keeps its size.
    expect(sent('fit_review')).toEqual([]);
  });

  it.each([
    [false, 'Review recording'],
    [true, 'Edit guide'],
  ])('titles the window for editing %s', async (editing, want) => {
    await open({ over: { editing } });
    expect(document.title).toBe(want);
  });

  it('moves a row with Alt+ArrowUp and keeps the focus on it', async () => {
    const view = await open();
    fireEvent.click(row(view, 1));
    await settle();
    row(view, 1).focus();
    fireEvent.keyDown(row(view, 1), { key: 'ArrowUp', altKey: true });
    await settle();
    await settle();
    expect(sent('move_step')).toEqual([{ from: 1, to: 0 }]);
    expect(document.activeElement).toBe(row(view, 0));
    expect(row(view, 0).textContent).toContain('Click Button 1');
    expect(row(view, 0).getAttribute('tabindex')).toBe('0');
    expect(row(view, 1).getAttribute('tabindex')).toBe('-1');
    expect(row(view, 0).getAttribute('aria-keyshortcuts')).toBe('Alt+ArrowUp Alt+ArrowDown');
  });

  it('asks before a delete, and Escape closes the sheet', async () => {
    const view = await open();
    fireEvent.keyDown(row(view, 2), { key: 'Delete' });
    await settle();
    const sheet = () => view.container.querySelector('[role=alertdialog]');
    expect(sheet().textContent).toContain('Delete "Click Button 2"?');
    fireEvent.keyDown(sheet(), { key: 'Escape' });
    await settle();
    expect(sheet()).toBe(null);
    fireEvent.keyDown(row(view, 2), { key: 'Backspace' });
    await settle();
    fireEvent.click(view.getByText('Delete', { selector: '.review-danger' }));
    await settle();
    await settle();
    expect(sent('remove_step')).toEqual([{ index: 2 }]);
    expect(row(view, 1).getAttribute('aria-current')).toBe('step');
  });

  it('lets no key edit a recording under way', async () => {
    const view = await open({ phase: 'recording' });
    fireEvent.keyDown(row(view, 1), { key: 'Delete' });
    fireEvent.keyDown(row(view, 1), { key: 'ArrowUp', altKey: true });
    await settle();
    expect(view.container.querySelector('[role=alertdialog]')).toBe(null);
    expect(sent('move_step')).toEqual([]);
    expect(view.container.querySelector('.review-insert')).toBe(null);
    expect(view.container.querySelector('.review-discard')).toBe(null);
  });

  it('discards on a second press only between 350 ms and 3 s', async () => {
    let now = 0;
    const clock = { now: () => now, setTimer: () => 1, clearTimer: () => {} };
    for (const [gap, discards] of [
      [200, false],
      [1000, true],
      [3500, false],
    ]) {
      now = 0;
      const view = await open({ clock });
      shell.handle('discard_session', () => ({ session: snapshot('idle', 0), problem: null }));
      const button = view.container.querySelector('.review-discard');
      fireEvent.click(button);
      await settle();
      expect(button.textContent).toBe('Press again to discard');
      now = gap;
      fireEvent.click(button);
      await settle();
      expect(sent('discard_session').length, `${gap} ms`).toBe(discards ? 1 : 0);
      if (gap === 3500) expect(button.textContent).toBe('Press again to discard');
      cleanup();
    }
  });

  it.each([
    [{ session: snapshot('idle', 0), problem: 'busy' }, 'The screenshots could not be deleted. They are still on this Mac.'],
    [null, 'That recording could not be discarded. Try again.'],
  ])('words a discard that leaves something behind: %j', async (answer, want) => {
    let now = 0;
    const clock = { now: () => now, setTimer: () => 1, clearTimer: () => {} };
    const view = await open({ clock });
    if (answer) shell.handle('discard_session', () => answer);
    const button = view.container.querySelector('.review-discard');
    fireEvent.click(button);
    now = 1000;
    fireEvent.click(button);
    await settle();
    await settle();
    expect(view.container.querySelector('[role=alert] span').textContent).toBe(want);
  });

  it('sets outside text as text', async () => {
    const hostile = '<img src=x onerror="globalThis.hit=1">{name}';
    const view = await open({ list: [step(0, { title: hostile, element: { name: hostile, role: 'AXButton' } }), step(1)] });
    expect(view.container.querySelector('img[src=x]')).toBe(null);
    expect(row(view, 0).querySelector('.review-row-name').textContent).toBe(hostile);
    fireEvent.keyDown(row(view, 0), { key: 'Delete' });
    await settle();
    expect(view.container.querySelector('[role=alertdialog] h2').textContent).toBe(`Delete "${hostile}"?`);
  });

  it('shows a refused recording in the core\u2019s own words', async () => {
    const view = await open();
    shell.handle('recapture_step', () => ({ outcome: 'refused', message: 'Stop the <b>other</b> recording first.' }));
    fireEvent.click(view.getByRole('button', { name: 'Recapture' }));
    await settle();
    expect(view.container.querySelector('[role=alert] span').textContent).toBe('Stop the <b>other</b> recording first.');
    expect(view.container.querySelector('[role=alert] b')).toBe(null);
  });

  it('adds a text step after the second text step of step 0 and chooses it', async () => {
    const view = await open({ list: [step(0, { after: [textStep(10, 'A'), textStep(11, 'B')] }), step(1)] });
    const menus = view.container.querySelectorAll('.review-insert-button');
    // Before the first step, after step 0, after text step A, after text step B.
    fireEvent.click(menus[3]);
    await settle();
    fireEvent.click(view.getByRole('menuitem', { name: 'Text step' }));
    await settle();
    await settle();
    expect(sent('add_text_step')).toEqual([{ index: 0, at: 2, step: { title: 'New step', description: null, link: null, notes: [] } }]);
    expect(view.container.textContent).toContain('Step 4, no screenshot');
    expect(view.container.querySelector('[data-row="text-99"]').getAttribute('aria-current')).toBe('step');
  });

  it('renames a step from its heading with Enter', async () => {
    const view = await open();
    fireEvent.click(view.getByRole('button', { name: 'Step name' }));
    await settle();
    const field = view.container.querySelector('input.review-field');
    expect(document.activeElement).toBe(field);
    field.value = '  Save   the order ';
    fireEvent.keyDown(field, { key: 'Enter' });
    await settle();
    await settle();
    expect(sent('rename_step')).toEqual([{ index: 0, name: 'Save the order' }]);
    expect(row(view, 0).textContent).toContain('Save the order');
  });

  it('sends nothing for a rename cancelled with Escape', async () => {
    const view = await open();
    fireEvent.click(view.getByRole('button', { name: 'Step name' }));
    await settle();
    const field = view.container.querySelector('input.review-field');
    field.value = 'Other';
    fireEvent.keyDown(field, { key: 'Escape' });
    await settle();
    expect(sent('rename_step')).toEqual([]);
  });

  it.each([
    ['a stopped recording with no steps', { phase: 'stopped', list: [] }, ['Nothing was captured.', 'Choose "Record again" from the Travoline icon in the menu bar.', 'No steps']],
    ['a damaged one', { phase: 'stopped', list: [], over: { damaged: 'damaged', bytes: 3_420_000 } }, ['This recording could not be opened.', 'Its file is damaged.', '3.4 MB']],
    ['one a newer version made', { phase: 'stopped', list: [], over: { damaged: 'newer' } }, ['A newer version of Travoline made it.']],
    ['a recording under way', { phase: 'recording', list: [step(0)] }, ['1 step', '1 screenshot, 0.0 MB']],
  ])('shows %s', async (_, how, texts) => {
    const view = await open(how);
    for (const text of texts) expect(view.container.textContent).toContain(text);
  });

  it('draws only the two rows a choice changes', async () => {
    const view = await open({ list: Array.from({ length: 200 }, (_, i) => step(i)) });
    let drawn = 0;
    const before = options.diffed;
    options.diffed = (vnode) => {
      if (vnode.type?.name === 'StepGroup') drawn += 1;
      before?.(vnode);
    };
    try {
      fireEvent.keyDown(row(view, 0), { key: 'ArrowDown' });
      await settle();
    } finally {
      options.diffed = before;
    }
    expect(row(view, 1).getAttribute('aria-current')).toBe('step');
    expect(drawn).toBe(2);
  });
});
