// The two shortcut rows of the Recording section over the shell mock: reading, recording a new
// chord from the keyboard, and the words of each refusal.
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { act, cleanup, fireEvent, render } from '@testing-library/preact';
import { installShellMock } from '@travoline/recorder-ui/shell-mock';
import { WordsContext } from '@travoline/recorder-ui/words-context';
import { wordsIn } from '../shared/words.js';
import { FrameContext } from './frame.jsx';
import { ShortcutRows } from './recording.jsx';

const BOTH = {
  record: { keys: 'Ctrl+Alt+Cmd+R', registered: true },
  pause: { keys: 'Ctrl+Alt+Cmd+P', registered: false },
};

let shell;
let answer;
beforeEach(() => {
  shell = installShellMock();
  answer = BOTH;
  shell.handle('shortcuts', () => answer);
  shell.handle('capturing_shortcut', () => null);
});
afterEach(cleanup);

const flush = () => act(() => new Promise((r) => setTimeout(r, 0)));
function rows(current = 'recording') {
  const frame = { openPage: () => {}, closePage: () => {}, current, page: null, taken: {} };
  const tree = (c) => (
    <WordsContext.Provider value={wordsIn('en')}>
      <FrameContext.Provider value={{ ...frame, current: c }}>
        <ShortcutRows />
      </FrameContext.Provider>
    </WordsContext.Provider>
  );
  const view = render(tree(current));
  view.showSection = (c) => view.rerender(tree(c));
  return view;
}
const row = (view, which) => view.container.querySelector(`[data-shortcut="${which}"]`);
const box = (view, which) => row(view, which).querySelector('.qx-setting__keys');
const caps = (view, which) => [...box(view, which).querySelectorAll('kbd')].map((k) => k.textContent);
const line = (view, which) => row(view, which).querySelector('.settings-row-text > span:nth-child(2)')?.textContent ?? null;
const change = (view, which) => row(view, which).querySelector('button');
const capturingSent = () => shell.calls.filter((c) => c.name === 'capturing_shortcut').map((c) => c.body.on);
const key = (type, code, held = {}, name = 'x') =>
  act(() => window.dispatchEvent(new KeyboardEvent(type, { code, key: name, cancelable: true, ...held })));

describe('the shortcut rows', () => {
  it('show no keys and no button until the native side answered, then its keys', async () => {
    let answered;
    shell.handle('shortcuts', () => new Promise((r) => (answered = r)));
    const view = rows();
    expect(caps(view, 'record')).toEqual([]);
    expect(change(view, 'record').disabled).toBe(true);
    answered(BOTH);
    await flush();
    expect(caps(view, 'record')).toEqual(['⌃', '⌥', '⌘', 'R']);
    expect(line(view, 'record')).toBe(null);
    expect(line(view, 'pause')).toBe('In use by another app');
    expect(change(view, 'record').disabled).toBe(false);
    expect(change(view, 'record').getAttribute('aria-label')).toBe('Change Start or finish recording');
  });

  it('records a chord: held caps, the modifier words for bare keys, then the change sent', async () => {
    const view = rows();
    await flush();
    let sent;
    shell.handle('set_shortcut', (args) => new Promise((r) => (sent = { args, r })));
    fireEvent.click(change(view, 'record'));
    await flush();
    expect(capturingSent()).toEqual([true]);
    expect(box(view, 'record').textContent).toBe('Press keys');
    expect(box(view, 'record').classList.contains('qx-setting__keys--waiting')).toBe(true);
    expect(change(view, 'record').textContent).toBe('Cancel');
    expect(change(view, 'record').getAttribute('aria-label')).toBe('Cancel Start or finish recording');

    key('keydown', 'ControlLeft', { ctrlKey: true }, 'Control');
    expect(caps(view, 'record')).toEqual(['⌃']);
    key('keyup', 'ControlLeft', {}, 'Control');
    expect(box(view, 'record').textContent).toBe('Press keys');
    key('keydown', 'KeyK', { shiftKey: true }, 'K');
    expect(line(view, 'record')).toBe('Use ⌘, ⌃ or ⌥ with a key.');
    expect(change(view, 'record').textContent).toBe('Cancel'); // still capturing
    key('keydown', 'Enter', { ctrlKey: true }, 'Enter');
    expect(line(view, 'record')).toBe('Use ⌘, ⌃ or ⌥ with a key.');

    key('keydown', 'KeyK', { ctrlKey: true, altKey: true }, 'k');
    await flush();
    expect(sent.args).toEqual({ which: 'record', keys: 'Ctrl+Alt+K' });
    expect(caps(view, 'record')).toEqual(['⌃', '⌥', 'K']); // pending while it is sent
    expect(change(view, 'record').disabled).toBe(true);
    expect(capturingSent()).toEqual([true, false]);
    sent.r({ record: { keys: 'Ctrl+Alt+K', registered: true }, pause: { keys: 'Ctrl+Alt+Cmd+P', registered: true } });
    await flush();
    expect(caps(view, 'record')).toEqual(['⌃', '⌥', 'K']);
    expect(line(view, 'pause')).toBe(null); // both rows take the answer
    expect(box(view, 'record').classList.contains('qx-setting__keys--waiting')).toBe(false);
  });

  it.each([
    ['taken', 'Those keys are in use by another app.'],
    ['theOtherOne', 'Those keys are the other shortcut.'],
    ['notAShortcut', 'Those keys cannot be a shortcut.'],
    ['needsAModifier', 'Use ⌘, ⌃ or ⌥ with a key.'],
    ['Command set_shortcut not found', 'Those keys cannot be a shortcut.'],
  ])('words the refusal %s', async (refusal, words) => {
    const view = rows();
    await flush();
    shell.handle('set_shortcut', () => shell.refuse(refusal));
    fireEvent.click(change(view, 'pause'));
    key('keydown', 'KeyP', { metaKey: true }, 'p');
    await flush();
    expect(line(view, 'pause')).toBe(words);
    expect(caps(view, 'pause')).toEqual(['⌃', '⌥', '⌘', 'P']); // the keys it had
    fireEvent.click(change(view, 'pause'));
    expect(line(view, 'pause')).toBe('In use by another app'); // a new press clears the problem
    await flush();
    fireEvent.click(change(view, 'pause'));
    await flush();
  });

  it.each([
    ['Escape', () => key('keydown', 'Escape', {}, 'Escape')],
    ['Cancel', (view) => fireEvent.click(change(view, 'record'))],
    ['another window taking the focus', () => act(() => window.dispatchEvent(new Event('blur')))],
    ['the section hidden', (view) => view.showSection('general')],
  ])('stop capturing without a change on %s', async (_meaning, stop) => {
    const view = rows();
    await flush();
    fireEvent.click(change(view, 'record'));
    await flush();
    key('keydown', 'AltLeft', { altKey: true }, 'Alt');
    stop(view);
    await flush();
    expect(capturingSent()).toEqual([true, false]);
    expect(caps(view, 'record')).toEqual(['⌃', '⌥', '⌘', 'R']);
    expect(shell.calls.some((c) => c.name === 'set_shortcut')).toBe(false);
    key('keydown', 'KeyK', { ctrlKey: true }, 'k');
    await flush();
    expect(shell.calls.some((c) => c.name === 'set_shortcut')).toBe(false); // no longer listening
  });

  it('reads again when the window gains focus; a failed read leaves the rows', async () => {
    const view = rows();
    await flush();
    answer = { record: { keys: 'Ctrl+Shift+F5', registered: true }, pause: BOTH.pause };
    act(() => window.dispatchEvent(new Event('focus')));
    await flush();
    expect(caps(view, 'record')).toEqual(['⌃', '⇧', 'F5']);
    shell.handle('shortcuts', () => shell.refuse('failed'));
    act(() => window.dispatchEvent(new Event('focus')));
    await flush();
    expect(caps(view, 'record')).toEqual(['⌃', '⇧', 'F5']);
  });
});
