// The update page on the shell mock: the state kept from "update_state", its events and
// focus; buttons, Escape and the primary button's focus.
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { render as preactRender } from 'preact';
import { act, fireEvent, render } from '@testing-library/preact';
import { installShellMock } from '@travoline/recorder-ui/shell-mock';
import { WordsContext } from '@travoline/recorder-ui/words-context';
import { wordsIn } from '../shared/words.js';
import { UpdatePage } from './UpdatePage.jsx';
import { UPDATE_IDLE } from '../settings/testing.js';

const words = wordsIn('en');
const settle = () => act(() => new Promise((resolve) => setTimeout(resolve, 0)));
const count = (name) => shell.calls.filter((c) => c.name === name).length;

let shell;
let current;
const shown = [];
const state = (over) => ({ ...UPDATE_IDLE, phase: 'available', version: '2.0.0', ...over });

async function show() {
  const result = render(
    <WordsContext.Provider value={words}>
      <UpdatePage />
    </WordsContext.Provider>,
  );
  shown.push(result.container);
  await settle();
  return result;
}
async function change(over) {
  current = state(over);
  await act(() => shell.emit('update://state', null));
  await settle();
}

beforeEach(() => {
  shell = installShellMock();
  current = state({});
  shell.handle('update_state', () => current);
  shell.handle('install_update', () => null);
  shell.handle('dismiss_update', () => null);
});
afterEach(async () => {
  for (const c of shown.splice(0)) await act(() => preactRender(null, c));
});

describe('the update page', () => {
  it('shows only its frame until the first state', async () => {
    let answer;
    shell.handle('update_state', () => new Promise((resolve) => (answer = resolve)));
    const { container } = await show();
    expect(container.querySelector('.update').children).toHaveLength(0);
    await act(() => answer(current));
    await settle();
    expect(container.querySelector('.update-heading').textContent).toBe('A new version of Travoline Orlumo is available');
    expect(container.querySelector('.update-line').textContent).toBe('Travoline Orlumo 2.0.0 is available. You have 1.5.1.');
    expect(container.querySelector('.update-icon')).not.toBe(null);
  });

  it('asks again on each event and on focus, keeps the last state on a failure', async () => {
    const { container } = await show();
    expect(count('update_state')).toBe(1);
    await change({ phase: 'downloading', downloaded: 30, total: 120 });
    const bar = container.querySelector('progress');
    expect(bar.getAttribute('value')).toBe('25');
    expect(bar.getAttribute('max')).toBe('100');
    expect(bar.getAttribute('aria-label')).toBe('Downloading Travoline Orlumo 2.0.0…');
    shell.handle('update_state', () => Promise.reject('failed'));
    await act(() => window.dispatchEvent(new Event('focus')));
    await settle();
    expect(count('update_state')).toBe(3);
    expect(container.querySelector('progress').getAttribute('value')).toBe('25');
  });

  it('shows a moving bar without a total and while installing', async () => {
    const { container } = await show();
    for (const over of [{ phase: 'downloading', total: null }, { phase: 'downloading', total: 0 }, { phase: 'installing' }]) {
      await change(over);
      expect(container.querySelector('progress').hasAttribute('value'), JSON.stringify(over)).toBe(false);
    }
    await change({ phase: 'downloading', downloaded: 500, total: 100 });
    expect(container.querySelector('progress').getAttribute('value')).toBe('100');
  });

  it('shows notes as text in their block, none for blanks', async () => {
    current = state({ notes: '<b>Faster</b> steps' });
    const { container } = await show();
    expect(container.querySelector('.update-notes').textContent).toBe('<b>Faster</b> steps');
    expect(container.querySelector('.update-notes b')).toBe(null);
    await change({ notes: '  \n ' });
    expect(container.querySelector('.update-notes')).toBe(null);
  });

  it('sends its buttons and focuses the primary one whenever the phase changes', async () => {
    const r = await show();
    expect(document.activeElement.textContent).toBe('Install and restart');
    fireEvent.click(r.getByRole('button', { name: 'Install and restart' }));
    fireEvent.click(r.getByRole('button', { name: 'Later' }));
    await settle();
    expect(count('install_update')).toBe(1);
    expect(count('dismiss_update')).toBe(1);
    await change({ phase: 'failed', reason: 'unverified' });
    expect(r.container.querySelector('.update-line').textContent).toBe('The download could not be verified.');
    expect(document.activeElement.textContent).toBe('Try again');
    r.getByRole('button', { name: 'Later' }).focus();
    await change({ phase: 'failed', reason: 'network' });
    expect(document.activeElement.textContent, 'the same phase keeps the focus').toBe('Later');
    await change({ phase: 'upToDate' });
    expect(document.activeElement.textContent).toBe('OK');
  });

  it('dismisses on Escape only while a dismiss button shows', async () => {
    await show();
    for (const [over, dismisses] of [
      [{ phase: 'downloading' }, false],
      [{ phase: 'installing' }, false],
      [{ phase: 'checking' }, false],
      [{ phase: 'upToDate' }, true],
      [{ phase: 'available' }, true],
    ]) {
      await change(over);
      const before = count('dismiss_update');
      fireEvent.keyDown(window, { key: 'Escape' });
      await settle();
      expect(count('dismiss_update') - before, JSON.stringify(over)).toBe(dismisses ? 1 : 0);
    }
  });

  it('ignores failed commands and answers after it has gone', async () => {
    shell.handle('install_update', () => Promise.reject('failed'));
    let late;
    const r = await show();
    fireEvent.click(r.getByRole('button', { name: 'Install and restart' }));
    await settle();
    shell.handle('update_state', () => new Promise((resolve) => (late = resolve)));
    await act(() => shell.emit('update://state', null));
    await act(() => preactRender(null, r.container));
    shown.splice(0);
    expect(shell.listenerCount('update://state')).toBe(0);
    await act(() => late(state({ phase: 'upToDate' })));
    await settle();
    expect(r.container.textContent).toBe('');
  });
});
