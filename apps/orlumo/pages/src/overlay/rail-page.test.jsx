import { afterEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render } from '@testing-library/preact';
import { installShellMock } from '@travoline/recorder-ui/shell-mock';
import { WordsContext } from '@travoline/recorder-ui/words-context';
import { wordsIn } from '../shared/words.js';
import { snapshot } from '../review/fixtures.js';
import { RailPage } from './RailPage.jsx';
import { secondsLeft, status, tallied } from './model.js';

const settle = () => act(() => new Promise((r) => setTimeout(r, 0)));
const en = wordsIn('en');

function recording(stepCount, over = {}) {
  const s = snapshot('recording', stepCount, over);
  s.state = { phase: 'recording', startedAt: 1, stepCount, paused: over.paused ?? false };
  return s;
}

let shell;

async function open({ state = recording(0), answers = {} } = {}) {
  shell = installShellMock();
  shell.handle('session_state', () => state);
  shell.handle('steps_open', () => false);
  for (const [name, fn] of Object.entries(answers)) shell.handle(name, fn);
  const view = render(
    <WordsContext.Provider value={en}>
      <RailPage />
    </WordsContext.Provider>,
  );
  await settle();
  await settle();
  return view;
}

const button = (view, name) => view.container.querySelector(`[data-button="${name}"]`);
const sent = (name) => shell.calls.filter((c) => c.name === name);
const shownCount = (view) => view.container.querySelector('.rail-count')?.textContent;

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe('the step tally', () => {
  it('never steps back while recording', async () => {
    const view = await open({ state: recording(4, { removedWhileRecording: 1 }) });
    expect(shownCount(view)).toBe('4');
    act(() => shell.emit('session://state', recording(3, { removedWhileRecording: 1 })));
    expect(shownCount(view)).toBe('4');
    act(() => shell.emit('session://step', { step: { seq: 6 } }));
    expect(shownCount(view)).toBe('6');
    // Outside the recording the snapshot says it as it is.
    act(() => shell.emit('session://state', snapshot('stopped', 3, { removedWhileRecording: 1 })));
    expect(shownCount(view)).toBe('3');
  });

  it('counts taken less gone', () => {
    expect(tallied({ taken: 4, gone: 1 }, recording(3, { removedWhileRecording: 1 }))).toEqual({ taken: 4, gone: 1 });
    expect(status(en, { snapshot: recording(3), tally: { taken: 4, gone: 1 } }).count).toBe(3);
    expect(tallied({ taken: 9, gone: 2 }, snapshot('idle', 0))).toEqual({ taken: 0, gone: 0 });
  });

  it.each([
    ['live', recording(2), '2 steps'],
    ['none yet', recording(0), 'No steps yet'],
    ['paused', recording(1, { paused: true }), 'Paused, 1 step'],
    ['paused, none', recording(0, { paused: true }), 'Paused, no steps yet'],
    ['waiting', recording(0, { waitingForMacos: true }), 'Waiting for macOS to allow screen capture, no steps yet'],
    ['an attempt', { ...recording(2), adding: true, place: { number: 3, total: 4 } }, 'Step 3'],
  ])('labels the status %s', async (_why, state, label) => {
    const view = await open({ state });
    expect(view.container.querySelector('.rail-state').getAttribute('aria-label')).toBe(label);
  });
});

describe('the count-in', () => {
  it('shows the seconds left, rounded up, with every button disabled', async () => {
    const view = await open();
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval', 'Date'] });
    act(() => shell.emit('session://countdown', { ms: 3000 }));
    const digits = () => view.container.querySelector('.rail-digits');
    expect(digits().textContent).toBe('3');
    for (const name of ['finish', 'pause', 'steps', 'discard']) expect(button(view, name).disabled, name).toBe(true);
    await act(() => vi.advanceTimersByTimeAsync(1100));
    expect(digits().textContent).toBe('2');
    expect(digits().getAttribute('aria-label')).toBe('Recording starts in 2');
    await act(() => vi.advanceTimersByTimeAsync(1900));
    expect(digits()).toBe(null);
    expect(button(view, 'finish').disabled).toBe(false);
  });

  it.each([
    [3000, 0, 3],
    [3000, 1, 3],
    [3000, 2001, 1],
    [3000, 2999, 1],
    [3000, 3000, 0],
    [3000, 4000, 0],
  ])('of %i ms, %i ms in, shows %i', (ms, passed, want) => {
    expect(secondsLeft(ms, passed)).toBe(want);
  });
});

describe('the buttons', () => {
  it.each([
    [200, 'ignored, the arming stays', false, true],
    [400, 'discards', true, false],
    [3100, 'only arms again', false, true],
  ])('a second Discard %i ms after the first is %s', async (after, _what, discards, armedAfter) => {
    const view = await open({ answers: { discard_session: () => ({ session: snapshot('idle', 0), problem: null }) } });
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'Date'] });
    fireEvent.click(button(view, 'discard'));
    expect(button(view, 'discard').getAttribute('aria-label')).toBe('Press again to discard');
    await act(() => vi.advanceTimersByTimeAsync(after));
    fireEvent.click(button(view, 'discard'));
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(sent('discard_session').length).toBe(discards ? 1 : 0);
    expect(button(view, 'discard').getAttribute('aria-label')).toBe(armedAfter ? 'Press again to discard' : 'Discard recording');
  });

  it('runs one call at a time and frees the guard when it fails', async () => {
    let finish;
    const view = await open({
      answers: {
        stop_session: () => new Promise((_, reject) => (finish = reject)),
        pause_session: () => recording(0, { paused: true }),
      },
    });
    fireEvent.click(button(view, 'finish'));
    fireEvent.click(button(view, 'pause'));
    fireEvent.click(button(view, 'discard'));
    expect(sent('stop_session').length).toBe(1);
    expect(sent('pause_session').length).toBe(0);
    expect(button(view, 'discard').getAttribute('aria-label')).toBe('Discard recording');
    finish('failed');
    await settle();
    fireEvent.click(button(view, 'pause'));
    await settle();
    expect(sent('pause_session').length).toBe(1);
    expect(button(view, 'resume').getAttribute('aria-label')).toBe('Resume recording');
  });

  it('opens the steps with the opposite of their state and follows the answer', async () => {
    const view = await open({ answers: { set_steps_open: ({ open }) => open } });
    fireEvent.click(button(view, 'steps'));
    await settle();
    expect(sent('set_steps_open').map((c) => c.body)).toEqual([{ open: true }]);
    expect(button(view, 'steps').getAttribute('aria-pressed')).toBe('true');
    expect(button(view, 'steps').getAttribute('aria-label')).toBe('Hide steps');
    act(() => shell.emit('panel://steps', { open: false }));
    expect(button(view, 'steps').getAttribute('aria-label')).toBe('Show steps');
  });

  it('keeps pause and steps away from an attempt, and discard from a count-in', async () => {
    const view = await open({ state: { ...recording(1), recapturing: 3 } });
    expect([button(view, 'pause').disabled, button(view, 'steps').disabled, button(view, 'discard').disabled]).toEqual([
      true,
      true,
      true,
    ]);
    expect(button(view, 'finish').disabled).toBe(false);
  });
});
