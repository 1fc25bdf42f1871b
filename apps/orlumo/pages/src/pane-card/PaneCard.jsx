import './pane-card.css';
import { useEffect, useState } from 'preact/hooks';
import { useWords } from '@travoline/recorder-ui/words-context';
import { Label } from '@travoline/recorder-ui/label';
import * as realShell from '@travoline/recorder-ui/shell';
import { lineOf } from './model.js';
import { AppIcon } from '../shared/app-icon.jsx';

// The card over System Settings: what to do there now, and the way back.
export function PaneCard({ shell = realShell }) {
  const words = useWords();
  const [said, setSaid] = useState(null);
  useEffect(() => shell.listen('panel://pane-card', (payload) => setSaid(payload ?? null)), [shell]);
  const back = () => shell.invoke('return_from_pane').catch(() => {});
  return (
    <div class="card">
      <AppIcon class="card-icon" id="card-icon-fill" />
      <p class="card-line" data-moment={said?.moment ?? ''}>
        <Label text={lineOf(words, said)} />
      </p>
      <button type="button" class="card-back" onClick={back}>
        {words.t('common.back')}
      </button>
    </div>
  );
}
