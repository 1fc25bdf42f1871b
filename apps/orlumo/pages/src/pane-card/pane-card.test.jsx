import { afterEach, describe, expect, it } from 'vitest';
import { act, cleanup, fireEvent, render } from '@testing-library/preact';
import { installShellMock } from '@travoline/recorder-ui/shell-mock';
import { WordsContext } from '@travoline/recorder-ui/words-context';
import { wordsIn } from '../shared/words.js';
import { PaneCard } from './PaneCard.jsx';

let shell;

function open(language = 'en') {
  shell = installShellMock();
  shell.handle('return_from_pane', () => null);
  return render(
    <WordsContext.Provider value={wordsIn(language)}>
      <PaneCard />
    </WordsContext.Provider>,
  );
}

const line = (view) => view.container.querySelector('.card-line');
const bold = (view) => [...line(view).querySelectorAll('strong')].map((b) => b.textContent);

afterEach(cleanup);

describe('the pane card', () => {
  it('says nothing before a payload', () => {
    const view = open();
    expect(line(view).textContent).toBe('');
  });

  it.each([
    ['switch', 'Turn on "Travoline Orlumo".', ['Travoline Orlumo']],
    ['asking', 'Choose "Open System Settings".', ['Open System Settings']],
    ['quitAndReopen', 'Choose "Quit & Reopen".', ['Quit & Reopen']],
    ['stuck', 'Choose "Back", then "Reset and try again".', ['Back', 'Reset and try again']],
  ])('tells the moment %s', (moment, text, parts) => {
    const view = open();
    act(() => shell.emit('panel://pane-card', { name: 'Travoline Orlumo', moment }));
    expect(line(view).textContent).toBe(text);
    expect(bold(view)).toEqual(parts);
  });

  it('speaks the language in use', () => {
    const view = open('de');
    act(() => shell.emit('panel://pane-card', { name: 'Travoline', moment: 'stuck' }));
    expect(line(view).textContent).toBe('Wähle „Zurück“, dann „Zurücksetzen und erneut versuchen“.');
    expect(bold(view)).toEqual(['Zurück', 'Zurücksetzen und erneut versuchen']);
  });

  it('keeps a name holding markup as text', () => {
    const view = open();
    act(() => shell.emit('panel://pane-card', { name: '<img src=x onerror=alert(1)>', moment: 'switch' }));
    expect(bold(view)).toEqual(['<img src=x onerror=alert(1)>']);
    expect(line(view).querySelector('img')).toBe(null);
  });

  it('goes back through "return_from_pane"', () => {
    const view = open();
    fireEvent.click(view.getByText('Back'));
    expect(shell.calls.map((c) => c.name)).toEqual(['return_from_pane']);
  });
});
