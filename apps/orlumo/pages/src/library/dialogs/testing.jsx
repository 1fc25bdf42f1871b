// Test-only: the page's dialogs drawn over a real page store and the mock shell, and the ways
// the dialog tests look at them and press their buttons.
import { expect } from 'vitest';
import { act, fireEvent, render } from '@testing-library/preact';
import { installShellMock } from '@travoline/recorder-ui/shell-mock';
import * as realShell from '@travoline/recorder-ui/shell';
import { WordsContext } from '@travoline/recorder-ui/words-context';
import { wordsIn } from '../../shared/words.js';
import { useStore } from '../../shared/use-store.js';
import { createLibrary } from '../state.js';
import { libraryView } from '../fixtures.js';
import { Dialogs } from './Dialogs.jsx';

export const words = wordsIn('en');

export const settle = async () => {
  for (let i = 0; i < 6; i++) await act(() => new Promise((r) => setTimeout(r, 0)));
};

function Harness({ library }) {
  const s = useStore(library);
  return <Dialogs library={library} s={s} />;
}

let mounted = null;

// The guides and libraries answered, every other command as `answers` says; { shell, library }.
export async function mountLibrary({ guides, libraries = [libraryView('local')], answers = {} }) {
  const shell = installShellMock();
  const all = {
    library_guides: () => guides,
    libraries_view: () => libraries,
    library_server: () => null,
    sync_library: () => null,
    opened_import: () => null,
    ...answers,
  };
  for (const [name, fn] of Object.entries(all)) shell.handle(name, fn);
  const library = createLibrary({ shell: realShell, words });
  const view = render(
    <WordsContext.Provider value={words}>
      <Harness library={library} />
    </WordsContext.Provider>,
  );
  mounted = { shell, library, view };
  await settle();
  return { shell, library };
}

export const sent = (name) => mounted.shell.calls.filter((c) => c.name === name).map((c) => c.body);
export const $ = (css) => mounted.view.container.querySelector(css);
export const $$ = (css) => [...mounted.view.container.querySelectorAll(css)];
export const button = (label) => $$('button').find((b) => b.textContent === label);
export async function press(label) {
  const b = button(label);
  expect(b, `a button ${label}`).toBeTruthy();
  fireEvent.click(b);
  await settle();
}
export const sheet = () => $('[role=dialog]');
export const title = () => $('.qx-sheet-title-text')?.textContent;
export const line = () => $('.qx-sheet-line')?.textContent;
export const escape = () => act(() => mounted.library.key({ key: 'Escape' }));

// Opens the card's own menu, or that of the selected cards, and picks an entry.
export async function menu(key, id) {
  act(() => mounted.library.openMenu(key));
  act(() => mounted.library.choice(id));
  await settle();
}
