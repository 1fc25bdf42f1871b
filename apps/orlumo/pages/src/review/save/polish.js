// The AI polish of a stopped recording: one request per generation (a newer one voids an older
// answer), suggestions dropped for steps edited meanwhile, and the suggestions accepted as one
// edit or kept out one by one.
import { nameOf, shownDescription } from '../model.js';
import { refusalKey } from '../../shared/ai.js';

export const noPolish = () => ({ running: false, suggestions: [], reviewing: false });

// The problem a refusal shows; whether Settings opens at "ai" for it.
export function polishProblem(refusal) {
  if (refusal === 'notSetUp') return { problem: { key: 'review.polishNotSetUp' }, settings: true };
  if (refusal === 'keyMissing') return { problem: { key: 'orlumoSettings.keyMissing' }, settings: true };
  return { problem: { key: refusalKey(refusal) }, settings: false };
}

function suggestionsOf(answer) {
  if (!Array.isArray(answer)) return [];
  return answer
    .filter((s) => s && typeof s === 'object' && Number.isInteger(s.seq))
    .map((s) => ({ seq: s.seq, title: String(s.title ?? ''), description: String(s.description ?? '') }));
}

// The suggestions shown: those whose steps are still in the list, in list order.
export function shownSuggestions(polish, steps) {
  const bySeq = new Map(polish.suggestions.map((s) => [s.seq, s]));
  const out = [];
  steps.forEach((step, index) => {
    const suggestion = bySeq.get(step.seq);
    if (suggestion) out.push({ index, step, suggestion });
  });
  return out;
}

export function polisher(store, shell, { alive = () => true, jobs, requests = () => Promise.resolve(), channel }) {
  let generation = 0;
  let editedSince = new Set();

  const setPolish = (patch) => store.set((s) => ({ polish: { ...s.polish, ...patch } }));
  const drop = (seqs) =>
    store.set((s) => {
      const suggestions = s.polish.suggestions.filter((x) => !seqs.has(x.seq));
      return suggestions.length === s.polish.suggestions.length
        ? {}
        : { polish: { ...s.polish, suggestions, reviewing: s.polish.reviewing && suggestions.length > 0 } };
    });

  async function start() {
    if (store.get().polish.running) return;
    const gen = ++generation;
    store.set({ polish: { running: true, suggestions: [], reviewing: false }, polishFoundNothing: false, problem: null });
    await requests();
    await jobs.searched();
    await jobs.drained();
    if (!alive() || gen !== generation) return;
    editedSince = new Set();
    let answer;
    try {
      answer = await shell.invoke('polish_draft');
    } catch (refusal) {
      if (!alive() || gen !== generation) return;
      const { problem, settings } = polishProblem(refusal);
      store.set({ polish: noPolish(), problem });
      if (settings) shell.invoke('open_settings', { section: 'ai' }).catch(() => {});
      return;
    }
    if (!alive() || gen !== generation) return;
    const all = suggestionsOf(answer);
    const suggestions = all.filter((s) => !editedSince.has(s.seq));
    store.set({
      polish: { running: false, suggestions, reviewing: suggestions.length > 0 },
      polishFoundNothing: all.length === 0,
    });
  }

  // Accepts the suggestions of `seqs` as one edit: a rename where the title differs from the
  // shown name, a description where it differs from the shown one, each at the step's index as
  // the list stands; each suggestion goes once its commands went through.
  function accept(seqs) {
    const wanted = new Set(seqs);
    const queue = store.get().polish.suggestions.filter((s) => wanted.has(s.seq) && !editedSince.has(s.seq));
    let k = 0;
    let stage = 0;
    const next = (steps) => {
      while (k < queue.length) {
        const suggestion = queue[k];
        const index = steps.findIndex((s) => s.seq === suggestion.seq);
        const step = steps[index];
        if (step && stage === 0) {
          stage = 1;
          if (suggestion.title !== nameOf(step).text)
            return { command: 'rename_step', args: { index, name: suggestion.title }, seq: suggestion.seq };
        }
        if (step && stage === 1) {
          stage = 2;
          if (suggestion.description !== (shownDescription(step) ?? ''))
            return { command: 'describe_step', args: { index, text: suggestion.description }, seq: suggestion.seq };
        }
        drop(new Set([suggestion.seq]));
        k += 1;
        stage = 0;
      }
      return null;
    };
    return channel().series(next);
  }

  return {
    start,
    accept,
    acceptAll: () => accept(store.get().polish.suggestions.map((s) => s.seq)),
    keep: (seq) => drop(new Set([seq])),
    discardAll: () => setPolish({ suggestions: [], reviewing: false }),
    openReview: () => setPolish({ reviewing: store.get().polish.suggestions.length > 0 }),
    closeReview: () => setPolish({ reviewing: false }),
    // Steps renamed, described or merged: their suggestions go, and a polish under way drops
    // what it brings for them.
    touched(seqs) {
      for (const seq of seqs) editedSince.add(seq);
      drop(new Set(seqs));
    },
    // A recording starting again, or a discard: a new generation and no polish.
    cancel() {
      generation += 1;
      store.set({ polish: noPolish(), polishFoundNothing: false });
    },
  };
}
