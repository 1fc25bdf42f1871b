// The Settings frame and its sections on the shell mock: taking a section, the sidebar's keys,
// Escape, the footer and the sub-pages.
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { render as preactRender } from 'preact';
import { act, fireEvent, render } from '@testing-library/preact';
import { installShellMock } from '@travoline/recorder-ui/shell-mock';
import { WordsContext } from '@travoline/recorder-ui/words-context';
import { wordsIn } from '../shared/words.js';
import { Frame, entriesIn } from './frame.jsx';
import { APP_SECTIONS, ENTRIES, SHARED_SECTIONS } from './sections.js';
import { answerEverything, resetPageState } from './testing.js';

const words = wordsIn('en');
const settle = () => act(() => new Promise((resolve) => setTimeout(resolve, 0)));

let shell;
const shown = [];
async function showFrame(props = {}) {
  const result = render(
    <WordsContext.Provider value={words}>
      <Frame entries={entriesIn(APP_SECTIONS, ENTRIES)} appName="Travoline Orlumo" appVersion="1.5.1" {...props} />
    </WordsContext.Provider>,
  );
  shown.push(result.container);
  await settle();
  return result;
}
const visible = (c) => [...c.querySelectorAll('.settings-pane')].filter((p) => !p.hidden).map((p) => p.id);
const nav = (c, name) => [...c.querySelectorAll('.settings-nav')].find((b) => b.textContent.endsWith(name));

beforeEach(() => {
  shell = installShellMock();
  resetPageState();
  answerEverything(shell);
});
afterEach(async () => {
  for (const c of shown.splice(0)) await act(() => preactRender(null, c));
});

describe('the Settings frame', () => {
  it('lists the application table in order, every shared section among them', async () => {
    const { container } = await showFrame();
    expect([...container.querySelectorAll('.settings-nav')].map((b) => b.textContent.slice(1))).toEqual([
      'General',
      'Recording',
      'Auto-redaction',
      'Library',
      'AI',
      'Permissions',
      'Help',
    ]);
    for (const name of SHARED_SECTIONS) expect(APP_SECTIONS).toContain(name);
    expect(container.querySelectorAll('.settings-apart')).toHaveLength(1);
    expect(nav(container, 'Permissions').previousElementSibling.className).toBe('settings-apart');
    expect(visible(container)).toEqual(['general']);
    expect(container.querySelectorAll('.settings-pane')).toHaveLength(7); // every body stays rendered
  });

  it('takes a section on start and on the event, focusing its pane', async () => {
    let waiting = 'library';
    shell.handle('take_settings_section', () => {
      const s = waiting;
      waiting = null;
      return s;
    });
    const { container } = await showFrame();
    expect(visible(container)).toEqual(['library']);
    await settle();
    expect(document.activeElement?.id).toBe('library');
    for (const [asked, shows] of [
      ['help', 'help'],
      ['library-server', 'help'], // not a section: nothing changes
      [null, 'help'],
    ]) {
      waiting = asked;
      await act(() => shell.emit('settings://section', null));
      await settle();
      expect(visible(container), String(asked)).toEqual([shows]);
    }
  });

  it('opens a section asked for while a sub-page is open, closing it', async () => {
    let waiting = null;
    shell.handle('take_settings_section', () => waiting);
    const { container, getByRole } = await showFrame();
    fireEvent.click(nav(container, 'Recording'));
    fireEvent.click(getByRole('button', { name: 'Manage Never record' }));
    expect(container.querySelector('.settings-page.open')).not.toBeNull();
    waiting = 'redaction';
    await act(() => shell.emit('settings://section', null));
    await settle();
    expect(container.querySelector('.settings-page.open')).toBeNull();
    expect(visible(container)).toEqual(['redaction']);
    expect(document.activeElement?.id).toBe('redaction');
  });

  it('moves along the sidebar with the arrow keys, stopping at the ends', async () => {
    const { container } = await showFrame();
    const buttons = [...container.querySelectorAll('.settings-nav')];
    buttons[0].focus();
    fireEvent.keyDown(buttons[0], { key: 'ArrowUp' });
    expect(visible(container)).toEqual(['general']);
    fireEvent.keyDown(buttons[0], { key: 'ArrowDown' });
    expect(visible(container)).toEqual(['recording']);
    expect(document.activeElement).toBe(buttons[1]);
    const last = buttons.at(-1);
    fireEvent.click(last);
    fireEvent.keyDown(last, { key: 'ArrowDown' });
    expect(visible(container)).toEqual(['help']);
  });

  it('shows the footer under every section but Help', async () => {
    const { container } = await showFrame();
    for (const button of container.querySelectorAll('.settings-nav')) {
      fireEvent.click(button);
      const footer = container.querySelector('.settings-footer');
      const name = visible(container)[0];
      expect(footer?.textContent ?? null, name).toBe(name === 'help' ? null : 'Travoline Orlumo 1.5.1');
    }
  });

  it('closes a sub-page with Back or Escape, and Escape alone does nothing', async () => {
    const { container, getByRole } = await showFrame();
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(visible(container)).toEqual(['general']);
    fireEvent.click(nav(container, 'Auto-redaction'));
    for (const close of [
      () => fireEvent.click(getByRole('button', { name: 'Back' })),
      () => fireEvent.keyDown(window, { key: 'Escape' }),
    ]) {
      fireEvent.click(getByRole('button', { name: 'Manage Redaction options' }));
      expect(container.querySelector('.settings-page.open h2').textContent).toBe('Auto-redaction in recordings');
      close();
      expect(container.querySelector('.settings-page.open')).toBeNull();
      expect(visible(container)).toEqual(['redaction']);
    }
  });
});
