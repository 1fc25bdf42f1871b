import { useWords } from '@travoline/recorder-ui/words-context';
import { markOf } from '../../shared/ai.js';

const STATUS = {
  none: ['orlumoSettings.notSetUp', 'idle'],
  waiting: ['orlumoSettings.notConnected', 'warn'],
  checking: ['orlumoSettings.checking', 'busy'],
  connected: ['orlumoSettings.connected', 'ok'],
  refused: ['orlumoSettings.notConnected', 'warn'],
};

// A dot and the word; on the card a pill of the same tone.
export function Status({ connection, pill = false }) {
  const { t } = useWords();
  const [key, tone] = STATUS[connection.kind];
  return (
    <span class={`ai-status ai-tone-${tone}${pill ? ' ai-pill' : ''}`} data-tone={tone}>
      <span class="ai-dot" aria-hidden="true" />
      {t(key)}
    </span>
  );
}

export function Mark({ provider, large = false }) {
  const { t } = useWords();
  const letter = markOf(provider, t);
  return (
    <span class={`ai-mark${large ? ' ai-mark-large' : ''}`} aria-hidden="true">
      {letter ?? <svg viewBox="0 0 16 16" width="12" height="12"><path d="M8 1l1.8 5.2L15 8l-5.2 1.8L8 15l-1.8-5.2L1 8l5.2-1.8z" fill="currentColor" /></svg>}
    </span>
  );
}
