import './pane-card.css';
import { useEffect, useState } from 'preact/hooks';
import { useWords } from '@travoline/recorder-ui/words-context';
import { Label } from '@travoline/recorder-ui/label';
import * as realShell from '@travoline/recorder-ui/shell';
import { lineOf } from './model.js';

function AppIcon() {
  return (
    <svg class="card-icon" viewBox="0 0 55 55" width="55" height="55" aria-hidden="true">
      <defs>
        <linearGradient id="card-icon-fill" x1="0" y1="0" x2="0" y2="1">
          <stop offset="0" stop-color="#36c9b4" />
          <stop offset="1" stop-color="#1f8e7e" />
        </linearGradient>
      </defs>
      <rect x="2" y="2" width="51" height="51" rx="12" fill="url(#card-icon-fill)" />
      <rect x="13" y="15" width="29" height="21" rx="3" fill="none" stroke="#fff" stroke-width="3" />
      <path d="M20 42h15" stroke="#fff" stroke-width="3" stroke-linecap="round" />
      <circle cx="27.5" cy="25.5" r="3.5" fill="#fff" />
    </svg>
  );
}

// The card over System Settings: what to do there now, and the way back.
export function PaneCard({ shell = realShell }) {
  const words = useWords();
  const [said, setSaid] = useState(null);
  useEffect(() => shell.listen('panel://pane-card', (payload) => setSaid(payload ?? null)), [shell]);
  const back = () => shell.invoke('return_from_pane').catch(() => {});
  return (
    <div class="card">
      <AppIcon />
      <p class="card-line" data-moment={said?.moment ?? ''}>
        <Label text={lineOf(words, said)} />
      </p>
      <button type="button" class="card-back" onClick={back}>
        {words.t('common.back')}
      </button>
    </div>
  );
}
