import './ai.css';
import { useEffect } from 'preact/hooks';
import { useWords } from '@travoline/recorder-ui/words-context';
import { displayName } from '../../shared/ai.js';
import { modelsOf } from './state.js';
import { Mark, Status } from './Status.jsx';
import { aiSection, useAiState } from './section.js';

// The summary row in the section list; it checks again when the window gains focus.
export function AiRow({ section = aiSection(), onOpen }) {
  const { t } = useWords();
  const state = useAiState(section);
  useEffect(() => {
    const focused = () => section.onFocus();
    window.addEventListener('focus', focused);
    return () => window.removeEventListener('focus', focused);
  }, [section]);
  const provider = state?.view.provider ?? null;
  return (
    <button type="button" class="ai-row" disabled={!state} onClick={onOpen}>
      <Mark provider={provider} />
      <span class="ai-row-text">
        <span class="ai-row-name">{provider ? displayName(provider, t) : t('orlumoSettings.ai')}</span>
        {state && modelsOf(state.connection) && <span class="ai-row-model">{state.view.model}</span>}
      </span>
      {state && <Status connection={state.connection} />}
    </button>
  );
}
