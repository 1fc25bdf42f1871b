import { render } from 'preact';
import { WordsContext } from '@travoline/recorder-ui/words-context';
import { words } from './words.js';

// Every page renders its root component into the one root element, with the page's words.
export function mount(Root) {
  render(
    <WordsContext.Provider value={words}>
      <Root />
    </WordsContext.Provider>,
    document.getElementById('root'),
  );
}
