import { render } from 'preact';
import { WordsContext } from '@travoline/recorder-ui/words-context';
import { followTheme } from '@travoline/recorder-ui/theme';
import { words } from './words.js';

// Every page follows the theme rule (the steps flyout and the overlay are always dark) and
// renders its root component into the one root element, with the page's words.
export function mount(Root, { alwaysDark = false } = {}) {
  followTheme({ always: alwaysDark ? 'dark' : undefined });
  render(
    <WordsContext.Provider value={words}>
      <Root />
    </WordsContext.Provider>,
    document.getElementById('root'),
  );
}
