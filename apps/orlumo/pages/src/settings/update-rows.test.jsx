// Settings' update rows on the shell mock: the automatic-updates switch, the status line and
// the "Check for updates" button.
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { render as preactRender } from 'preact';
import { act, fireEvent, render } from '@testing-library/preact';
import { installShellMock } from '@travoline/recorder-ui/shell-mock';
import { WordsContext } from '@travoline/recorder-ui/words-context';
import { wordsIn } from '../shared/words.js';
import { UpdateRows } from './general.jsx';
import { UPDATE_IDLE, answerEverything, resetPageState } from './testing.js';

const words = wordsIn('en');
const settle = () => act(() => new Promise((resolve) => setTimeout(resolve, 0)));

let shell;
let current;
const shown = [];
async function show() {
  const result = render(
    <WordsContext.Provider value={words}>
      <UpdateRows />
    </WordsContext.Provider>,
  );
  shown.push(result.container);
  await settle();
  return result;
}
const status = (r) => r.getByText('Software update').closest('.settings-row').querySelector('.settings-row-hint')?.textContent;
const button = (r) => r.getByRole('button', { name: /Check for updates/ });

beforeEach(() => {
  shell = installShellMock();
  resetPageState();
  answerEverything(shell);
  current = { ...UPDATE_IDLE };
  shell.handle('update_state', () => current);
});
afterEach(async () => {
  for (const c of shown.splice(0)) await act(() => preactRender(null, c));
});

describe('the update rows', () => {
  it('read and write automatic updates like every switch row', async () => {
    shell.handle('automatic_updates', () => false);
    let asked = null;
    shell.handle('set_automatic_updates', ({ on }) => {
      asked = on;
      return null;
    });
    const r = await show();
    const sw = r.getByRole('switch', { name: 'Check for updates automatically' });
    expect(sw.checked).toBe(false);
    expect(r.getByText('When this is on, Travoline Orlumo periodically checks for updates every 6 hours or when launched.')).toBeTruthy();
    fireEvent.click(sw);
    await settle();
    expect(asked).toBe(true);
    expect(sw.checked).toBe(true);
    shell.handle('set_automatic_updates', () => shell.refuse('notWritten'));
    fireEvent.click(sw);
    await settle();
    expect(r.getByText('That did not change. Try again.')).toBeTruthy();
  });

  it('keeps the button off until a state is known', async () => {
    let answer;
    shell.handle('update_state', () => new Promise((resolve) => (answer = resolve)));
    const r = await show();
    expect(button(r).disabled).toBe(true);
    expect(status(r)).toBe(undefined);
    await act(() => answer(current));
    await settle();
    expect(button(r).disabled).toBe(false);
    expect(status(r)).toBe('Travoline Orlumo 1.5.1');
  });

  it('says a build without an updater does not update itself, its button off', async () => {
    current = { ...UPDATE_IDLE, updater: false };
    const r = await show();
    expect(status(r)).toBe('This build does not update itself.');
    expect(button(r).disabled).toBe(true);
  });

  it('checks, then spins and stays off while the state is checking', async () => {
    shell.handle('check_for_updates', () => {
      current = { ...UPDATE_IDLE, phase: 'checking' };
      setTimeout(() => shell.emit('update://state', null), 0);
      return null;
    });
    const r = await show();
    expect(r.container.querySelector('.spinner')).toBe(null);
    fireEvent.click(button(r));
    await settle();
    await settle();
    expect(button(r).disabled).toBe(true);
    expect(r.container.querySelector('.spinner')).not.toBe(null);
    expect(status(r)).toBe('Checking for updates…');
    current = { ...UPDATE_IDLE, phase: 'available', version: '2.0.0' };
    await act(() => shell.emit('update://state', null));
    await settle();
    expect(button(r).disabled).toBe(false);
    expect(r.container.querySelector('.spinner')).toBe(null);
    expect(status(r)).toBe('Travoline Orlumo 2.0.0 is available.');
    current = { ...UPDATE_IDLE, phase: 'downloading', version: '2.0.0' };
    await act(() => window.dispatchEvent(new Event('focus')));
    await settle();
    expect(button(r).disabled, 'busy while downloading').toBe(true);
  });
});
