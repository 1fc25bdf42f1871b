import './review.css';
import { useEffect, useMemo, useRef, useState } from 'preact/hooks';
import { useWords } from '@travoline/recorder-ui/words-context';
import { Label } from '@travoline/recorder-ui/label';
import * as realShell from '@travoline/recorder-ui/shell';
import { createStore } from './store.js';
import { useStore } from '../shared/use-store.js';
import { follow } from './follower.js';
import { editChannel } from './edits.js';
import { clampIndex, findTextStep, nameOf, notices, stepNumber, storageLine, windowTitle } from './model.js';
import { insertion } from './detail.js';
import { Rail } from './Rail.jsx';
import { StepDetail, TextStepView } from './Detail.jsx';
import { Sheet } from './Sheet.jsx';
import { Discard } from './Discard.jsx';

function Notices({ list, onClose }) {
  const { t } = useWords();
  if (list.length === 0) return null;
  return (
    <div class="review-notices">
      {list.map((n) => (
        <p key={n.id} class={`review-notice review-notice-${n.id}`} role={n.id === 'problem' ? 'alert' : 'status'}>
          <span>{n.text}</span>
          {n.closable && (
            <button type="button" class="review-icon" aria-label={t('common.close')} title={t('common.close')} onClick={onClose}>
              ×
            </button>
          )}
        </p>
      ))}
    </div>
  );
}

function Storage({ about, count, onReveal }) {
  const words = useWords();
  if (!about.folder) return null;
  const line = storageLine(words, about, count);
  const open = words.t('review.openIn');
  return (
    <button type="button" class="review-storage" aria-label={`${line}, ${open}`} title={open} onClick={onReveal}>
      {line}
    </button>
  );
}

function Empty({ title, line, item }) {
  const { t } = useWords();
  return (
    <div class="review-empty-screen">
      {title && <h1>{title}</h1>}
      <p>{line}</p>
      <p class="review-hint">
        <Label text={t('review.chooseFromTray', { item: t(item) })} />
      </p>
    </div>
  );
}

// The sheet's words for what it asks.
function confirmation(t, confirm, steps) {
  if (confirm.kind === 'merge')
    return { title: t('review.mergeAsk'), body: t('review.mergeBody'), action: t('review.merge'), danger: false };
  if (confirm.kind === 'removeText')
    return { title: t('review.deleteAsk', { name: confirm.title ?? '' }), body: t('review.deleteTextBody'), action: t('review.delete'), danger: true };
  const step = steps[confirm.index];
  return {
    title: t('review.deleteAsk', { name: step ? nameOf(step).text : '' }),
    body: t('review.deleteBody'),
    action: t('review.delete'),
    danger: true,
  };
}

// The review page: follows the session and shows the empty screen, the saved card or the
// review of the recording.
export function ReviewPage({ shell = realShell, clock, slots = {} }) {
  const words = useWords();
  const { t } = words;
  const store = useMemo(() => createStore(), []);
  const [wiring, setWiring] = useState(null);
  useEffect(() => {
    const follower = follow(store, shell, { cancelPolish: slots.cancelPolish });
    const channel = editChannel(store, shell, {
      alive: follower.alive,
      jobs: slots.jobs,
      saved: slots.saved,
      cancelPolish: slots.cancelPolish,
    });
    setWiring({ follower, channel });
    return () => follower.stop();
  }, [store]);
  const s = useStore(store);
  const act = wiring?.channel;

  useEffect(() => {
    document.title = windowTitle(words, s.about);
  }, [s.about.editing]);
  const cardShows = s.phase === 'idle' && s.savedCard !== null;
  // Sent when the card starts or stops showing; the window opens at its review size.
  const cardShowed = useRef(false);
  useEffect(() => {
    if (cardShowed.current === cardShows) return;
    cardShowed.current = cardShows;
    shell.invoke('fit_review', { sent: cardShows }).catch(() => {});
  }, [cardShows]);

  const editable = s.phase === 'stopped' && !slots.saving;
  const chosen = clampIndex(s.chosen, s.steps.length);

  const actions = useMemo(
    () => ({
      choose: (index) => store.set({ chosen: index, chosenText: null, confirm: null }),
      chooseText: (index, seq) => store.set({ chosen: index, chosenText: seq, confirm: null }),
      ask: (confirm) => store.set({ confirm }),
      move: (from, to) => act?.move(from, to) ?? Promise.resolve(false),
      addText: (index, at) => {
        const { text } = insertion({ index, k: at === 0 ? null : at - 1 });
        act?.edit('add_text_step', text, (steps) => {
          const made = steps[index]?.after?.[at];
          if (made) store.set({ chosen: index, chosenText: made.seq });
        });
      },
      recordHere: (after, at) => act?.record('record_step_here', { after, at }),
    }),
    [act],
  );

  if (cardShows) return slots.savedCard ? slots.savedCard(s.savedCard) : null;
  if (s.phase === 'idle') {
    return (
      <main class="review-page review-idle">
        <Notices list={notices(words, { ...s, steps: [] }).filter((n) => n.id === 'problem')} onClose={() => store.set({ problem: null })} />
        <Empty title={t('review.titleReview')} line={t('review.noRecording')} item="recording.start" />
      </main>
    );
  }

  const found = findTextStep(s.steps, s.chosenText);
  const sheet = s.confirm && act ? confirmation(t, s.confirm, s.steps) : null;
  const confirm = () => {
    const c = s.confirm;
    store.set({ confirm: null });
    if (c.kind === 'merge') act.merge(c.index);
    else if (c.kind === 'removeText') act.removeText(c.seq);
    else act.remove(c.index);
  };
  let main;
  if (found) {
    main = <TextStepView found={found} editable={editable} act={act} ask={actions.ask} />;
  } else if (s.steps.length > 0) {
    main = (
      <StepDetail
        steps={s.steps}
        index={chosen}
        number={stepNumber(s.steps, chosen)}
        editable={editable}
        about={s.about}
        act={act}
        ask={actions.ask}
        dropSuggestion={slots.dropSuggestion}
      />
    );
  } else if (s.about.damaged) {
    main = (
      <div class="review-empty-screen">
        <h1>{t('review.notOpened')}</h1>
        <p>{t(s.about.damaged === 'newer' ? 'review.damagedNewer' : 'review.damagedFile')}</p>
        <Storage about={s.about} count={0} onReveal={() => act?.reveal()} />
      </div>
    );
  } else {
    main = <Empty line={t('review.nothingCaptured')} item="review.recordAgain" />;
  }

  const foot =
    s.phase === 'stopped' ? (
      <>
        {slots.savePanel ?? null}
        <Discard editing={s.about.editing} disabled={s.busy} clock={clock} onDiscard={() => act?.discard()} />
      </>
    ) : null;

  return (
    <main class="review-page" aria-busy={s.busy}>
      <Rail
        steps={s.steps}
        chosen={chosen}
        chosenText={found ? s.chosenText : null}
        editable={editable}
        suggested={slots.suggested}
        actions={actions}
        foot={foot}
      />
      <div class="review-main">
        <header class="review-toolbar">
          <Storage about={s.about} count={s.steps.length} onReveal={() => act?.reveal()} />
        </header>
        <Notices
          list={notices(words, { problem: s.problem, about: s.about, steps: s.steps, polishFoundNothing: s.polishFoundNothing })}
          onClose={() => store.set({ problem: null })}
        />
        {main}
      </div>
      {sheet && <Sheet {...sheet} onConfirm={confirm} onCancel={() => store.set({ confirm: null })} />}
    </main>
  );
}
