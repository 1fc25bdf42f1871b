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
import { isCovering, pictureJobs } from './picture/jobs.js';
import { Picture } from './picture/Picture.jsx';
import { PictureTools, toolStatus } from './picture/Toolbar.jsx';
import { saveController } from './save/saving.js';
import { polisher, shownSuggestions } from './save/polish.js';
import { AddDialog, SavedCard, SavePanel } from './save/SavePanel.jsx';
import { SuggestedPanel, SuggestionsBar, SuggestionsReview } from './save/Suggestions.jsx';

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

// Everything that changes the page: the session's follower, the edit channel, the picture-job
// queue, the save panel and the polish, wired to one another.
function wire(store, shell) {
  let channel = null;
  let polish = null;
  const cancelPolish = () => polish?.cancel();
  const follower = follow(store, shell, { cancelPolish });
  const alive = follower.alive;
  const jobs = pictureJobs(store, shell, { alive, editRunning: () => channel?.running() ?? false });
  const saver = saveController(store, shell, { alive, jobs });
  channel = editChannel(store, shell, { alive, jobs, saved: saver, cancelPolish });
  polish = polisher(store, shell, { alive, jobs, requests: saver.requests, channel: () => channel });
  return {
    follower,
    channel,
    jobs,
    saver,
    polish,
    stop() {
      follower.stop();
      saver.stop();
    },
  };
}

// The review page: follows the session and shows the empty screen, the saved card or the
// review of the recording.
export function ReviewPage({ shell = realShell, clock }) {
  const words = useWords();
  const { t } = words;
  const store = useMemo(() => createStore(), []);
  const [wiring, setWiring] = useState(null);
  useEffect(() => {
    const made = wire(store, shell);
    setWiring(made);
    return () => made.stop();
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

  const editable = s.phase === 'stopped' && !s.saving;
  const chosen = clampIndex(s.chosen, s.steps.length);
  const zoomEnabled = s.saveState?.zoomEnabled !== false;
  // A tool is let go when the recording stops being editable, the zoom tool when the zoom
  // effect goes off.
  useEffect(() => {
    if (s.tool && (!editable || (s.tool === 'zoom' && !zoomEnabled))) store.set({ tool: null });
  }, [editable, zoomEnabled, s.tool]);

  const actions = useMemo(
    () => ({
      choose: (index) => {
        store.set({ chosen: index, chosenText: null, confirm: null });
        wiring?.polish.closeReview();
      },
      chooseText: (index, seq) => {
        store.set({ chosen: index, chosenText: seq, confirm: null });
        wiring?.polish.closeReview();
      },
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
      setTool: (tool) => store.set({ tool }),
      // The new list shows at once and goes whole; a list that did not go through is taken back.
      annotate: (index, list) => {
        const step = store.get().steps[index];
        if (!step || !act) return;
        store.set((x) => ({ steps: x.steps.map((st, i) => (i === index ? { ...st, annotations: list } : st)) }));
        act.edit('set_step_annotations', { index, annotations: list }).then((ok) => {
          if (!ok && store.get().steps[index]?.annotations === list)
            store.set((x) => ({ steps: x.steps.map((st, i) => (i === index ? step : st)) }));
        });
      },
    }),
    [act],
  );

  if (cardShows) return wiring ? <SavedCard card={s.savedCard} saver={wiring.saver} /> : null;
  if (s.phase === 'idle') {
    return (
      <main class="review-page review-idle">
        <Notices list={notices(words, { ...s, steps: [] }).filter((n) => n.id === 'problem')} onClose={() => store.set({ problem: null })} />
        <Empty title={t('review.titleReview')} line={t('review.noRecording')} item="recording.start" />
      </main>
    );
  }

  const covering = isCovering(s);
  const suggestions = editable && wiring ? shownSuggestions(s.polish, s.steps) : [];
  const suggestionOf = (step) => suggestions.find((x) => x.step === step)?.suggestion ?? null;
  const found = findTextStep(s.steps, s.chosenText);
  const sheet = s.confirm && act ? confirmation(t, s.confirm, s.steps) : null;
  const confirm = () => {
    const c = s.confirm;
    store.set({ confirm: null });
    if (c.kind === 'merge') {
      wiring.polish.touched([s.steps[c.index]?.seq, s.steps[c.index + 1]?.seq].filter((q) => q !== undefined));
      act.merge(c.index);
    } else if (c.kind === 'removeText') act.removeText(c.seq);
    else act.remove(c.index);
  };
  let main;
  const showsStep = !found && s.steps.length > 0 && !(s.polish.reviewing && suggestions.length > 0);
  if (s.polish.reviewing && suggestions.length > 0) {
    main = <SuggestionsReview items={suggestions} polish={wiring.polish} />;
  } else if (found) {
    main = <TextStepView found={found} editable={editable} act={act} ask={actions.ask} />;
  } else if (s.steps.length > 0) {
    const step = s.steps[chosen];
    const number = stepNumber(s.steps, chosen);
    const suggestion = suggestionOf(step);
    main = (
      <StepDetail
        steps={s.steps}
        index={chosen}
        number={number}
        editable={editable}
        about={s.about}
        act={act}
        ask={actions.ask}
        picture={
          wiring && (
            <Picture
              step={step}
              number={number}
              single={s.steps.length === 1}
              editable={editable}
              tool={s.tool}
              setTool={actions.setTool}
              pending={s.pending}
              searching={s.searching}
              jobs={wiring.jobs}
              annotate={(list) => actions.annotate(chosen, list)}
            />
          )
        }
        suggested={suggestion && <SuggestedPanel step={step} suggestion={suggestion} polish={wiring.polish} />}
        dropSuggestion={(st) => wiring?.polish.touched([st.seq])}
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
        {wiring && <SavePanel state={s} saver={wiring.saver} polish={wiring.polish} covering={covering} />}
        <Discard editing={s.about.editing} disabled={s.busy || s.saving} clock={clock} onDiscard={() => act?.discard()} />
      </>
    ) : null;

  return (
    <main class="review-page" aria-busy={s.busy}>
      <Rail
        steps={s.steps}
        chosen={chosen}
        chosenText={found ? s.chosenText : null}
        editable={editable}
        suggested={(step) => suggestionOf(step) !== null}
        actions={actions}
        foot={foot}
      />
      <div class="review-main">
        <header class="review-toolbar">
          {editable && showsStep && (
            <PictureTools tool={s.tool} setTool={actions.setTool} zoomEnabled={zoomEnabled} status={toolStatus(t, s)} />
          )}
          <Storage about={s.about} count={s.steps.length} onReveal={() => act?.reveal()} />
        </header>
        <Notices
          list={notices(words, { problem: s.problem, about: s.about, steps: s.steps, polishFoundNothing: s.polishFoundNothing })}
          onClose={() => store.set({ problem: null })}
        />
        {!s.polish.reviewing && suggestions.length > 0 && <SuggestionsBar count={suggestions.length} onOpen={wiring.polish.openReview} />}
        {main}
      </div>
      {sheet && <Sheet {...sheet} onConfirm={confirm} onCancel={() => store.set({ confirm: null })} />}
      {s.adding && wiring && <AddDialog state={s} saver={wiring.saver} covering={covering} clock={clock ?? Date} />}
    </main>
  );
}
