// The rows and sections of Settings on the shell mock: the shared row rules, each row's
// fallback, and the sections' own edge cases.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { render as preactRender } from 'preact';
import { act, fireEvent, render } from '@testing-library/preact';
import { installShellMock } from '@travoline/recorder-ui/shell-mock';
import { WordsContext } from '@travoline/recorder-ui/words-context';
import { wordsIn } from '../shared/words.js';
import { Frame, entriesIn } from './frame.jsx';
import { APP_SECTIONS, ENTRIES } from './sections.js';
import { ResetPermissions } from './help.jsx';
import { answerEverything, later, resetPageState } from './testing.js';

const words = wordsIn('en');
const settle = () => act(() => new Promise((resolve) => setTimeout(resolve, 0)));

let shell;
const shown = [];
async function show(ui = <Frame entries={entriesIn(APP_SECTIONS, ENTRIES)} appName="Travoline Orlumo" />) {
  const result = render(<WordsContext.Provider value={words}>{ui}</WordsContext.Provider>);
  shown.push(result.container);
  await settle();
  await settle();
  return result;
}
const open = async (r, title) => {
  fireEvent.click([...r.container.querySelectorAll('.settings-nav')].find((b) => b.textContent.endsWith(title)));
  await settle();
};
const count = (name) => shell.calls.filter((c) => c.name === name).length;
const focusWindow = () => act(() => window.dispatchEvent(new Event('focus')));
const rowOf = (r, label) => r.getByRole('switch', { name: label }).closest('.settings-row');


beforeEach(() => {
  shell = installShellMock();
  resetPageState();
  answerEverything(shell);
});
afterEach(async () => {
  for (const c of shown.splice(0)) await act(() => preactRender(null, c));
  vi.useRealTimers();
});

describe('a setting row', () => {
  it('reads on start and on focus, never while its change is under way, one change at a time', async () => {
    let rail = true;
    const change = later();
    shell.handle('rail_shown', () => rail);
    shell.handle('set_rail_shown', ({ shown: s }) => change.promise.then(() => (rail = s)));
    const r = await show();
    await open(r, 'Recording');
    const toggle = r.getByRole('switch', { name: 'Show the recording bar' });
    expect(toggle.checked).toBe(true);
    expect(count('rail_shown')).toBe(1);
    await focusWindow();
    expect(count('rail_shown')).toBe(2);

    fireEvent.click(toggle);
    fireEvent.click(toggle);
    expect(count('set_rail_shown')).toBe(1);
    await focusWindow();
    expect(count('rail_shown')).toBe(2);
    await act(async () => change.resolve());
    await settle();
    expect(toggle.checked).toBe(false);
  });

  it('shows the read warning and the change warning, each keeping the value', async () => {
    let reads = 0;
    shell.handle('crash_reports', () => (++reads === 2 ? shell.refuse('failed') : false));
    shell.handle('set_crash_reports', () => shell.refuse('notWritten'));
    const r = await show();
    const row = rowOf(r, 'Send crash reports');
    const toggle = r.getByRole('switch', { name: 'Send crash reports' });
    expect(toggle.checked).toBe(false);
    await focusWindow();
    await settle();
    expect(row.querySelector('.settings-warning').textContent).toBe('Could not check this setting.');
    expect(toggle.checked).toBe(false);
    fireEvent.click(toggle);
    await settle();
    expect(row.querySelector('.settings-warning').textContent).toBe('That did not change. Try again.');
    expect(toggle.checked).toBe(false);
  });

  it('falls back to each row’s value when the first read fails', async () => {
    const rows = [
      ['outline_shown', 'General', 'Outline what is recorded', true],
      ['crash_reports', 'General', 'Send crash reports', true],
      ['open_at_login_state', 'General', 'Open at login', false],
      ['rail_shown', 'Recording', 'Show the recording bar', true],
      ['data_masking', 'Auto-redaction', 'Data masking', false],
    ];
    for (const [command] of rows) shell.handle(command, () => shell.refuse('failed'));
    shell.handle('full_resolution', () => shell.refuse('failed'));
    shell.handle('unblurred_kinds', () => shell.refuse('failed'));
    const r = await show();
    for (const [command, section, label, on] of rows) {
      await open(r, section);
      const toggle = r.getByRole('switch', { name: label });
      expect(toggle.checked, command).toBe(on);
      expect(toggle.disabled, command).toBe(false);
      expect(rowOf(r, label).querySelector('.settings-warning')?.textContent, command).toBe(
        'Could not check this setting.',
      );
    }
    await open(r, 'Recording');
    expect(r.getByRole('combobox', { name: 'Screenshot quality' }).value).toBe('standard');
    await open(r, 'Auto-redaction');
    fireEvent.click(r.getByRole('button', { name: 'Manage Redaction options' }));
    await settle();
    expect(r.getByRole('switch', { name: 'Email addresses' }).checked).toBe(true);
  });
});

describe('the sections', () => {
  it('keeps the open-at-login switch off when the item then needs approval, and says why', async () => {
    let state = 'off';
    shell.handle('open_at_login_state', () => state);
    shell.handle('plugin:autostart|enable', () => {
      state = 'needsApproval';
      return null;
    });
    const r = await show();
    const toggle = r.getByRole('switch', { name: 'Open at login' });
    fireEvent.click(toggle);
    await settle();
    expect(count('plugin:autostart|enable')).toBe(1);
    expect(toggle.checked).toBe(false);
    fireEvent.click(rowOf(r, 'Open at login').querySelector('.info-button'));
    expect(r.getByRole('tooltip').textContent).toBe(
      'Turned off in System Settings. Turn on "Travoline Orlumo" in General > Login Items.',
    );
  });

  it('shows the language restart block only while the next language is not the one in use', async () => {
    for (const [view, block] of [
      [{ chosen: 'de', system: 'en', next: 'de', inUse: 'en' }, true],
      [{ chosen: 'en', system: 'en', next: 'en', inUse: 'en' }, false],
    ]) {
      resetPageState();
      shell.handle('app_language', () => view);
      shell.handle('restart_app', () => shell.refuse('recordingUnderWay'));
      const r = await show();
      const restart = r.queryByRole('button', { name: 'Restart' });
      expect(Boolean(restart), view.chosen).toBe(block);
      if (restart) {
        expect(r.getByText('Choose "Restart" to see the new language.')).toBeTruthy();
        fireEvent.click(restart);
        await settle();
        expect(r.getByText('Stop the recording first.')).toBeTruthy();
      }
      await act(() => preactRender(null, shown.pop()));
    }
  });

  it('shows nothing for a backup that was not saved, and each refusal in words', async () => {
    for (const [answer, line] of [
      [true, 'The backup was saved.'],
      [false, null],
      [shell.refuse('noSuchGuide'), 'There are no guides to back up.'],
      [shell.refuse('notRedacted'), 'A guide has a screenshot that was not redacted, so nothing was backed up.'],
      [shell.refuse('notAllowed'), 'The backup could not be saved. Try again.'],
    ]) {
      shell.handle('back_up_library', () => answer);
      const r = await show(<Frame entries={entriesIn(['library'], ENTRIES)} />);
      fireEvent.click(r.getByRole('button', { name: 'Back up…' }));
      await settle();
      const row = r.getByRole('button', { name: 'Back up…' }).closest('.settings-row');
      expect(row.querySelector('.settings-done, .settings-warning')?.textContent ?? null, String(line)).toBe(line);
      await act(() => preactRender(null, shown.pop()));
      resetPageState();
    }
  });

  it('reads an away folder every 2 s until it is back', async () => {
    vi.useFakeTimers();
    let away = true;
    shell.handle('libraries_view', () => [
      { library: 'local', on: true, guides: 1 },
      { library: 'folder', on: true, guides: 0, folder: '/mnt/share', away },
    ]);
    const r = render(
      <WordsContext.Provider value={words}>
        <Frame entries={entriesIn(APP_SECTIONS, ENTRIES)} />
      </WordsContext.Provider>,
    );
    shown.push(r.container);
    await act(() => vi.advanceTimersByTimeAsync(0));
    const reads = count('libraries_view');
    expect(r.getByText('This folder is not connected.')).toBeTruthy();
    await act(() => vi.advanceTimersByTimeAsync(1999));
    expect(count('libraries_view')).toBe(reads);
    await act(() => vi.advanceTimersByTimeAsync(1));
    expect(count('libraries_view')).toBe(reads + 1);
    away = false;
    await act(() => vi.advanceTimersByTimeAsync(2000));
    expect(count('libraries_view')).toBe(reads + 2);
    expect(r.container.querySelector('.settings-path').textContent).toBe('/mnt/share');
    await act(() => vi.advanceTimersByTimeAsync(10000));
    expect(count('libraries_view')).toBe(reads + 2);
  });

  it('counts a kind switch whose answer still lists the kind as not changed', async () => {
    let unblurred = ['email'];
    shell.handle('unblurred_kinds', () => unblurred);
    shell.handle('set_kind_blurred', ({ kind, blurred }) =>
      kind === 'email' ? unblurred : (unblurred = blurred ? unblurred : [...unblurred, kind]),
    );
    const r = await show();
    await open(r, 'Auto-redaction');
    expect(r.getByText('4 of 5')).toBeTruthy();
    fireEvent.click(r.getByRole('button', { name: 'Manage Redaction options' }));
    const email = r.getByRole('switch', { name: 'Email addresses' });
    expect(email.checked).toBe(false);
    fireEvent.click(email);
    await settle();
    expect(email.checked).toBe(false);
    expect(email.closest('.settings-row').querySelector('.settings-warning').textContent).toBe(
      'That did not change. Try again.',
    );
    const phone = r.getByRole('switch', { name: 'Phone numbers' });
    fireEvent.click(phone);
    await settle();
    expect(phone.checked).toBe(false);
    expect(shell.calls.filter((c) => c.name === 'set_kind_blurred').map((c) => c.body)).toEqual([
      { kind: 'email', blurred: true },
      { kind: 'phone', blurred: false },
    ]);
    expect(r.container.querySelector('#redaction .settings-value').textContent).toBe('3 of 5');
  });

  it('resets permissions only on a second press after 350 ms and within 3 s', async () => {
    vi.useFakeTimers();
    shell.handle('reset_permissions', () => null);
    shell.handle('open_privacy_pane', () => null);
    const r = render(
      <WordsContext.Provider value={words}>
        <ResetPermissions />
      </WordsContext.Provider>,
    );
    shown.push(r.container);
    const button = () => r.container.querySelector('button');
    let now = 0;
    for (const [at, text, resets] of [
      [0, 'Reset both?', 0],
      [200, 'Reset both?', 0], // too soon: still only armed
      [400, 'Reset', 1],
    ]) {
      await act(() => vi.advanceTimersByTimeAsync(at - now));
      now = at;
      fireEvent.click(button());
      await act(() => vi.advanceTimersByTimeAsync(0));
      expect(button().textContent, `${at} ms`).toBe(text);
      expect(count('reset_permissions'), `${at} ms`).toBe(resets);
    }
    expect(r.getByText('Reset. Allow both again, then restart Travoline.')).toBeTruthy();
    expect(shell.calls.find((c) => c.name === 'open_privacy_pane').body.grant).toBe('accessibility');

    fireEvent.click(button());
    await act(() => vi.advanceTimersByTimeAsync(3000));
    expect(button().textContent, 'the time ran out').toBe('Reset');
  });
});
