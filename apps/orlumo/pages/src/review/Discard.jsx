import { useEffect, useMemo, useRef, useState } from 'preact/hooks';
import { useWords } from '@travoline/recorder-ui/words-context';
import { twoPress } from '@travoline/recorder-ui/arming';

// The discard button: a first press arms it, a second one between 350 ms and 3 s discards.
export function Discard({ editing, disabled, onDiscard, clock }) {
  const { t } = useWords();
  const [armed, setArmed] = useState(false);
  const box = useRef(null);
  const rule = useMemo(
    () => twoPress({ ...(clock ?? {}), within: { contains: (n) => box.current?.contains(n) }, onChange: setArmed }),
    [],
  );
  useEffect(() => () => rule.disarm(), []);
  const press = () => {
    if (rule.press() === 'go') onDiscard();
  };
  return (
    <div ref={box} class="review-discard-box">
      <button type="button" class={`review-discard ${armed ? 'review-armed' : ''}`} disabled={disabled} onClick={press}>
        {armed ? t('review.pressAgain') : t(editing ? 'review.discardChanges' : 'review.discardRecording')}
      </button>
    </div>
  );
}
