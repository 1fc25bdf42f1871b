import { afterEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render } from '@testing-library/preact';
import { installShellMock } from '@travoline/recorder-ui/shell-mock';
import { WordsContext } from '@travoline/recorder-ui/words-context';
import { wordsIn } from '../shared/words.js';
import { snapshot, step } from '../review/fixtures.js';
import { FlyoutPage } from './FlyoutPage.jsx';
import { afterDeletion, depthBox, frontSize, pileOf } from './model.js';

const settle = () => act(() => new Promise((r) => setTimeout(r, 0)));

let shell;

async function open({ list = [], over = {}, phase = 'recording', answers = {} } = {}) {
  shell = installShellMock();
  const state = snapshot(phase, list.length, over);
  if (phase === 'recording') state.state = { phase, stepCount: list.length, paused: over.paused ?? false, startedAt: 1 };
  shell.handle('session_state', () => state);
  shell.handle('session_steps', () => list);
  shell.handle('open_review', () => null);
  shell.handle('stop_session', () => state);
  for (const [name, fn] of Object.entries(answers)) shell.handle(name, fn);
  const view = render(
    <WordsContext.Provider value={wordsIn('en')}>
      <FlyoutPage />
    </WordsContext.Provider>,
  );
  await settle();
  await settle();
  return view;
}

const cards = (view) => [...view.container.querySelectorAll('.flyout-card:not(.flyout-pending)')];
const front = (view) => view.container.querySelector('.flyout-front');
const sent = (name) => shell.calls.filter((c) => c.name === name).map((c) => c.body);
const text = (view, selector) => view.container.querySelector(selector)?.textContent;

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe('the pile', () => {
  it.each([
    [1, 1],
    [2, 2],
    [3, 3],
    [5, 3],
  ])('with %i steps shows %i cards, the newest in front', async (count, shown) => {
    const list = Array.from({ length: count }, (_, i) => step(i));
    const view = await open({ list });
    expect(cards(view)).toHaveLength(shown);
    expect(front(view).getAttribute('aria-label')).toBe(`Open step ${count} in Review`);
    expect(text(view, '.flyout-head')).toBe(count === 1 ? '1 step' : `${count} steps`);
    expect(text(view, '.flyout-title')).toBe(`Click Button ${count - 1}`);
    fireEvent.click(front(view));
    expect(sent('open_review')).toEqual([{ index: count - 1 }]);
  });

  it('keeps a new step unseen on top until its picture loads, or 1,500 ms', async () => {
    const view = await open({ list: [step(0)] });
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    for (const seq of [1, 2]) act(() => shell.emit('session://step', { step: step(seq) }));
    expect(cards(view)).toHaveLength(1);
    expect(view.container.querySelectorAll('.flyout-pending')).toHaveLength(2);
    // The first arrival loads: the pile shows up to it; the second still waits.
    fireEvent.load(view.container.querySelector('.flyout-pending img'));
    expect(cards(view)).toHaveLength(2);
    expect(front(view).getAttribute('aria-label')).toBe('Open step 2 in Review');
    await act(() => vi.advanceTimersByTimeAsync(1499));
    expect(view.container.querySelectorAll('.flyout-pending')).toHaveLength(1);
    await act(() => vi.advanceTimersByTimeAsync(1));
    expect(view.container.querySelectorAll('.flyout-pending')).toHaveLength(0);
    expect(front(view).getAttribute('aria-label')).toBe('Open step 3 in Review');
  });

  it('sizes the cards behind smaller, higher and darker', () => {
    const wide = frontSize(step(0));
    expect(wide).toEqual({ width: 208, height: 130 });
    expect(frontSize(step(0, { frame: { url: 'x', pixelWidth: 1024, pixelHeight: 768 } }))).toEqual({
      width: 140 * (1024 / 768),
      height: 140,
    });
    const box = (d) => depthBox(d, wide);
    expect(box(0)).toMatchObject({ left: 0, width: 208, height: 130 });
    expect(box(1).width).toBeCloseTo(196, 0);
    expect(box(0).top - box(1).top).toBeCloseTo(11, 0);
    expect(box(2).left).toBeCloseTo(13, 0);
    expect([box(1).brightness, box(2).brightness]).toEqual([0.7, 0.5]);
    expect(pileOf([step(0), step(1)], new Set([0])).pending.map((s) => s.seq)).toEqual([1]);
  });
});

describe('deleting', () => {
  it('asks first, deletes once while a deletion runs, and renumbers around a newer step', async () => {
    let answer;
    const list = [step(0), step(1), step(2)];
    const view = await open({
      list,
      answers: { remove_step_while_recording: () => new Promise((r) => (answer = r)) },
    });
    fireEvent.click(view.getByLabelText('Delete step 3'));
    expect(text(view, '.flyout-title')).toBe('Delete this step?');
    expect(text(view, '.flyout-place')).toBe('Step 3: Click Button 2');
    const remove = view.getByText('Delete');
    fireEvent.click(remove);
    fireEvent.click(remove);
    expect(sent('remove_step_while_recording')).toEqual([{ seq: 2 }]);
    // A step arrives while the deletion is in flight, and an event of the deleted one.
    act(() => shell.emit('session://step', { step: step(5, { index: 3 }) }));
    act(() => shell.emit('session://step', { step: step(2) }));
    answer([step(0), step(1)]);
    await settle();
    await settle();
    expect(cards(view).length + view.container.querySelectorAll('.flyout-pending').length).toBe(3);
    expect(afterDeletion([step(0), step(1), step(2), step(5, { index: 3 })], [step(0), step(1)], 2).map((s) => [s.seq, s.index])).toEqual([
      [0, 0],
      [1, 1],
      [5, 2],
    ]);
    expect(text(view, '.flyout-head')).toBe('3 steps');
    expect([text(view, '.flyout-title'), text(view, '.flyout-place')]).toEqual(['Click Button 5', 'Step 3']);
  });

  it('unmarks a step whose deletion failed', async () => {
    const list = [step(0)];
    const view = await open({ list, answers: { remove_step_while_recording: () => shell.refuse('noSuchStep') } });
    fireEvent.click(view.getByLabelText('Delete step 1'));
    fireEvent.click(view.getByText('Delete'));
    await settle();
    expect(cards(view)).toHaveLength(1);
    // Its events count again.
    act(() => shell.emit('session://step', { step: step(0, { title: 'Click again' }) }));
    expect(text(view, '.flyout-place')).toBe('Step 1: Click again');
  });

  it.each([
    ['closing the flyout', () => shell.emit('panel://steps', { open: false })],
    ['Escape', () => fireEvent.keyDown(document, { key: 'Escape' })],
    ['the recording stopping', () => shell.emit('session://state', snapshot('stopped', 2))],
  ])('drops the question on %s', async (_why, drop) => {
    const view = await open({ list: [step(0), step(1)] });
    fireEvent.click(view.getByLabelText('Delete step 2'));
    expect(text(view, '.flyout-title')).toBe('Delete this step?');
    act(drop);
    expect(text(view, '.flyout-title')).toBe('Click Button 1');
  });

  it('offers no deletion when paused without steps', async () => {
    const view = await open({ list: [], over: { paused: true } });
    expect(view.getByLabelText('Delete step').disabled).toBe(true);
    expect(view.getByText('Open in Review').disabled).toBe(true);
    expect(view.container.textContent).toContain('No recorded steps yet');
    expect(view.container.textContent).toContain('Resume recording to take steps.');
    expect(text(view, '.flyout-head')).toBe('No steps yet');
  });
});

describe('attempts', () => {
  it('empties the list while an attempt runs and ignores its steps', async () => {
    const view = await open({ list: [step(0), step(1)] });
    expect(cards(view)).toHaveLength(2);
    act(() =>
      shell.emit('session://state', { ...snapshot('recording', 2), adding: true, place: { number: 3, total: 4 } }),
    );
    expect(cards(view)).toHaveLength(0);
    expect(text(view, '.flyout-head')).toBe('Recording step 3 of 4');
    expect(view.container.textContent).toContain('No screenshot yet');
    act(() => shell.emit('session://step', { step: step(7) }));
    fireEvent.click(view.getByText('Cancel'));
    expect(sent('stop_session')).toEqual([{}]);
  });

  it('shows the step being recaptured, found by its seq', async () => {
    const list = [step(0), step(4, { index: 1, description: 'Then save.', title: '<b>Save</b>' })];
    const view = await open({ list, phase: 'stopped', over: { recapturing: 4 } });
    expect(text(view, '.flyout-head')).toBe('Recapturing step 2 of 2');
    expect(view.getByAltText('The screen when step 2 was captured')).toBeTruthy();
    expect(text(view, '.flyout-title')).toBe('<b>Save</b>');
    expect(view.container.querySelector('b')).toBe(null);
    expect(text(view, '.flyout-hint')).toBe('Then save. Do this step again to replace its screenshot.');
  });

  it('shows no recapture view for a seq no step has', async () => {
    const view = await open({ list: [step(0)], phase: 'stopped', over: { recapturing: 9 } });
    expect(view.container.textContent).not.toContain('Recapturing');
  });
});

it('sets a title holding markup as text', async () => {
  const view = await open({ list: [step(0, { nameOverride: '<img src=x onerror=alert(1)>', app: '<i>Mail</i>' })] });
  expect(text(view, '.flyout-title')).toBe('<img src=x onerror=alert(1)>');
  expect(text(view, '.flyout-place')).toBe('Step 1 in <i>Mail</i>');
  expect(view.container.querySelector('i')).toBe(null);
});
