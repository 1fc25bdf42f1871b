import { render } from 'preact';
import { WordsContext } from '@travoline/recorder-ui/words-context';
import * as realShell from '@travoline/recorder-ui/shell';
import { words as pageWords } from '../shared/words.js';
import styles from './run-card.css?inline';
import marks from './marks.css?inline';
import { adoptSheets, hoverTwin } from './sheets.js';
import { HOVER_MARK, RunCardPage } from './RunCardPage.jsx';

// The page in one open shadow root on `host`, the page's only element.
export function mountRunCard({ host = document.getElementById('root'), shell = realShell, win = window, words = pageWords } = {}) {
  const shadow = host.shadowRoot ?? host.attachShadow({ mode: 'open' });
  render(
    <WordsContext.Provider value={words}>
      <RunCardPage shell={shell} win={win} />
    </WordsContext.Provider>,
    shadow,
  );
  adoptSheets(shadow, [styles, hoverTwin(styles, HOVER_MARK), marks]);
  return shadow;
}
