import './flyout.css';
import { useEffect, useMemo } from 'preact/hooks';
import { useWords } from '@travoline/recorder-ui/words-context';
import { StepPicture } from '@travoline/recorder-ui/step-picture';
import { useStore } from '../shared/use-store.js';
import { createFlyoutStore } from './store.js';
import { depthBox, frontSize, isRecording, numberOf, pileHeight, pileOf, titleOf } from './model.js';

function Crosshair() {
  return (
    <svg class="flyout-crosshair" viewBox="0 0 24 24" width="28" height="28" aria-hidden="true">
      <circle cx="12" cy="12" r="7" fill="none" stroke="currentColor" stroke-width="1.5" />
      <path d="M12 2v5M12 17v5M2 12h5M17 12h5" stroke="currentColor" stroke-width="1.5" stroke-linecap="round" />
    </svg>
  );
}

function Trash() {
  return (
    <svg viewBox="0 0 24 24" width="16" height="16" aria-hidden="true">
      <path
        d="M4 7h16M9 7V4h6v3M6 7l1 13h10l1-13M10 11v6M14 11v6"
        fill="none"
        stroke="currentColor"
        stroke-width="1.6"
        stroke-linecap="round"
        stroke-linejoin="round"
      />
    </svg>
  );
}

function Empty({ title, hint }) {
  return (
    <div class="flyout-empty">
      <Crosshair />
      <p class="flyout-empty-title">{title}</p>
      <p class="flyout-empty-hint">{hint}</p>
    </div>
  );
}

function Dot() {
  return <span class="flyout-dot" aria-hidden="true" />;
}

// The last three steps, newest in front; a new step waits on top, unseen, until its picture is
// ready.
function Pile({ steps, ready, onReady, onOpen }) {
  const { t } = useWords();
  const { shown, pending } = pileOf(steps, ready);
  const newest = shown.at(-1) ?? pending.at(-1);
  const front = frontSize(newest);
  const review = t('review.review');
  const cards = [];
  shown.forEach((step, i) => {
    const depth = shown.length - 1 - i;
    const box = depthBox(depth, front);
    const number = numberOf(step, steps.indexOf(step));
    const style = {
      left: `${box.left}px`,
      top: `${box.top}px`,
      width: `${box.width}px`,
      height: `${box.height}px`,
      filter: depth === 0 ? 'none' : `brightness(${box.brightness})`,
      zIndex: 10 - depth,
    };
    const picture = (
      <StepPicture
        step={step}
        alt={t('panels.capturedAlt', { number })}
        bare={depth !== 0}
        onLoad={() => onReady(step.seq)}
        onError={() => onReady(step.seq)}
      />
    );
    cards.push(
      depth === 0 ? (
        <button
          key={step.seq}
          type="button"
          class="flyout-card flyout-front"
          data-depth="0"
          style={style}
          aria-label={t('review.openStep', { number, review })}
          onClick={() => onOpen(step.index)}
        >
          {picture}
        </button>
      ) : (
        <div key={step.seq} class="flyout-card" data-depth={depth} style={style} aria-hidden="true">
          {picture}
        </div>
      ),
    );
  });
  const top = depthBox(0, front);
  for (const step of pending)
    cards.push(
      <div
        key={step.seq}
        class="flyout-card flyout-pending"
        data-pending="true"
        style={{ left: `${top.left}px`, top: `${top.top}px`, width: `${top.width}px`, height: `${top.height}px`, zIndex: 20 }}
        aria-hidden="true"
      >
        <StepPicture step={step} onLoad={() => onReady(step.seq)} onError={() => onReady(step.seq)} />
      </div>,
    );
  return (
    <div class="flyout-pile-area">
      <div class="flyout-pile" style={{ width: `${front.width}px`, height: `${pileHeight(front)}px` }}>
        {cards}
      </div>
    </div>
  );
}

function StepsView({ state, store }) {
  const { t, tn } = useWords();
  const { steps, snapshot, asked, busy } = state;
  const recording = isRecording(snapshot);
  const paused = snapshot?.state?.paused === true;
  const newest = steps.at(-1);
  const number = newest ? numberOf(newest, steps.length - 1) : 0;
  const review = t('review.review');
  const askedStep = asked == null ? null : steps.find((s) => s.seq === asked);
  useEffect(() => {
    if (askedStep == null) return undefined;
    const onKey = (e) => {
      if (e.key === 'Escape') store.cancel();
    };
    document.addEventListener('keydown', onKey);
    return () => document.removeEventListener('keydown', onKey);
  }, [askedStep != null]);

  let title = '';
  let place = '';
  if (askedStep) {
    title = t('panels.deleteAsk');
    place = t('panels.askedStep', { number: numberOf(askedStep, steps.indexOf(askedStep)), title: titleOf(askedStep) });
  } else if (newest) {
    title = titleOf(newest);
    place = newest.app ? t('panels.stepPlaceIn', { number, app: newest.app }) : t('panels.stepPlace', { number });
  }
  return (
    <div class="flyout">
      <header class="flyout-head">{steps.length === 0 ? t('recording.noStepsYet') : tn('common.steps', steps.length)}</header>
      {steps.length === 0 ? (
        <Empty title={t('panels.noStepsTitle')} hint={paused ? t('panels.noStepsPaused') : t('panels.noStepsHint')} />
      ) : (
        <Pile steps={steps} ready={state.ready} onReady={store.markReady} onOpen={store.openReview} />
      )}
      <div class="flyout-lines" role={askedStep ? 'alertdialog' : undefined}>
        <p class="flyout-title">{title}</p>
        <p class="flyout-place">{place}</p>
      </div>
      <div class="flyout-actions">
        {askedStep ? (
          <>
            <button type="button" class="flyout-button" onClick={store.cancel}>
              {t('common.cancel')}
            </button>
            <button type="button" class="flyout-button flyout-danger" disabled={busy} onClick={store.confirm}>
              {t('common.delete')}
            </button>
          </>
        ) : (
          <>
            <button
              type="button"
              class="flyout-button flyout-open"
              disabled={!newest}
              onClick={() => newest && store.openReview(newest.index)}
            >
              {t('panels.openIn', { review })}
            </button>
            <button
              type="button"
              class="flyout-button flyout-trash"
              disabled={!newest || !recording}
              aria-label={newest ? t('panels.deleteStep', { number }) : t('panels.deleteStepPlain')}
              title={newest ? t('panels.deleteStep', { number }) : t('panels.deleteStepPlain')}
              onClick={store.ask}
            >
              <Trash />
            </button>
          </>
        )}
      </div>
    </div>
  );
}

// An attempt's one way out: stopping it.
function CancelAttempt({ store }) {
  const { t } = useWords();
  return (
    <div class="flyout-actions flyout-actions-end">
      <button type="button" class="flyout-button" onClick={store.stopAttempt}>
        {t('common.cancel')}
      </button>
    </div>
  );
}

function AttemptHead({ text }) {
  return (
    <header class="flyout-head flyout-attempt">
      <Dot />
      {text}
    </header>
  );
}

function AddingView({ state, store }) {
  const { t } = useWords();
  const place = state.place;
  return (
    <div class="flyout">
      <AttemptHead text={place ? t('panels.recordingStep', { number: place.number, total: place.total }) : ''} />
      <Empty title={t('panels.addTitle')} hint={t('panels.addHint')} />
      <CancelAttempt store={store} />
    </div>
  );
}

function RecaptureView({ state, store }) {
  const { t } = useWords();
  const { step, count } = state.recapture;
  const number = state.place?.number ?? numberOf(step);
  const total = state.place?.total ?? count;
  const description = step.descriptionOverride || step.description || '';
  const hint = t('panels.recaptureHint');
  const size = frontSize(step);
  return (
    <div class="flyout">
      <AttemptHead text={t('panels.recapturing', { number, total })} />
      <div class="flyout-pile-area">
        <div class="flyout-recapture-picture" style={{ width: `${size.width}px`, height: `${size.height}px` }}>
          <StepPicture step={step} alt={t('review.screenAlt', { number })} />
        </div>
      </div>
      <div class="flyout-lines">
        <p class="flyout-title">{titleOf(step)}</p>
        <p class="flyout-place flyout-hint">{description ? `${description} ${hint}` : hint}</p>
      </div>
      <CancelAttempt store={store} />
    </div>
  );
}

export function FlyoutPage({ shell }) {
  const store = useMemo(() => createFlyoutStore(shell ? { shell } : {}), [shell]);
  const state = useStore(store);
  useEffect(() => {
    let stop = null;
    let gone = false;
    store.start().then((s) => {
      stop = s;
      if (gone) s();
    });
    return () => {
      gone = true;
      stop?.();
    };
  }, [store]);
  if (state.adding) return <AddingView state={state} store={store} />;
  if (state.recapture) return <RecaptureView state={state} store={store} />;
  return <StepsView state={state} store={store} />;
}

