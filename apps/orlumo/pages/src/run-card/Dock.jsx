// The dock with the run's controls, and what it says about the step.
import { nextKey } from './content.js';
import { progressOf } from './Card.jsx';
import { Glyph, InfoButton, Mark, Progress } from './parts.jsx';

// The two status lines; the compact form carries the step when the card cannot show.
export function statusOf(view, compact, t) {
  if (view.phase === 'loading') return [t('panels.loading'), null];
  if (view.step == null) return [null, null];
  if (compact) {
    const step = t('panels.compactStep', { step: view.step, title: view.title ?? '' });
    return view.paused ? [t('panels.paused'), step] : [step, null];
  }
  return [view.paused ? t('panels.paused') : null, null];
}

export function Dock({ view, compact, minimized, t, tip, onPress, onShowStep }) {
  const hasStep = view.step != null;
  const [first, second] = statusOf(view, compact, t);
  const paused = Boolean(view.paused);
  return (
    <>
      <Mark />
      <span class="dock-mode">{t('panels.guidance')}</span>
      <span class="dock-status">
        {first && <span class="dock-line">{first}</span>}
        {second && <span class="dock-line">{second}</span>}
      </span>
      {hasStep && !compact && (
        <span class="dock-count" role="img" aria-label={t('panels.stepOf', { step: view.step, steps: view.steps })}>
          <span aria-hidden="true">{`${view.step} / ${view.steps}`}</span>
        </span>
      )}
      {minimized && (
        <button type="button" class="dock-button dock-show" onClick={onShowStep}>
          <Glyph name="show" />
          {t('panels.showStep')}
        </button>
      )}
      <button type="button" class="dock-button dock-back" title={t('panels.previousStep')} disabled={!view.back}
        onClick={() => onPress('back')}>
        <Glyph name="back" />
        {t('common.back')}
      </button>
      <button type="button" class="dock-button dock-next" title={t('panels.nextStep')} disabled={!hasStep}
        onClick={() => onPress('next')}>
        {t(nextKey(view))}
        <Glyph name="next" />
      </button>
      <button type="button" class="dock-button dock-pause" title={t('panels.pauseTitle')} disabled={!hasStep}
        onClick={() => onPress(paused ? 'resume' : 'pause')}>
        <Glyph name={paused ? 'resume' : 'pause'} />
        {t(paused ? 'panels.resume' : 'panels.pause')}
      </button>
      <button type="button" class="dock-button dock-stop" title={t('panels.endTitle')} aria-label={t('panels.stop')}
        onClick={() => onPress('stop')}>
        <Glyph name="stop" />
      </button>
      <InfoButton class="dock-info" label={t('panels.keyboardShortcuts')} tip={tip}
        content={
          <>
            <kbd class="key">Esc</kbd>
            {t('panels.pauseHint')}
          </>
        } />
      {compact && hasStep && <Progress class="dock-progress" value={progressOf(view)} />}
    </>
  );
}
