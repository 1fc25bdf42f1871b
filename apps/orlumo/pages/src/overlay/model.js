// The recording rail's rules that need no page: the step tally that never steps back while
// recording, the count-in's seconds, and the status line's words.

export const NO_TALLY = { taken: 0, gone: 0 };

export function attemptUnderWay(snapshot) {
  return snapshot != null && (snapshot.recapturing != null || snapshot.adding === true);
}

// {taken, gone} after a snapshot: outside a recording as the snapshot says; while recording
// each keeps the larger of what was seen and what the snapshot says.
export function tallied(tally, snapshot) {
  const state = snapshot?.state;
  if (!state || state.phase === 'idle') return NO_TALLY;
  const removed = Number(snapshot.removedWhileRecording) || 0;
  const taken = (Number(state.stepCount) || 0) + removed;
  if (state.phase !== 'recording') return { taken, gone: removed };
  return { taken: Math.max(tally.taken, taken), gone: Math.max(tally.gone, removed) };
}

// A step event outside an attempt: at least seq + 1 steps were taken.
export function stepTallied(tally, step) {
  const seq = Number(step?.seq);
  if (!Number.isFinite(seq)) return tally;
  return { ...tally, taken: Math.max(tally.taken, seq + 1) };
}

// The count-in's whole seconds left, rounded up, never below 0.
export function secondsLeft(endsAt, now) {
  return Math.max(0, Math.ceil((endsAt - now) / 1000));
}

function lowered(text) {
  const first = text.codePointAt(0);
  if (first === undefined) return text;
  const one = String.fromCodePoint(first);
  return one.toLowerCase() + text.slice(one.length);
}

// The status's number and accessible label.
export function status(words, { snapshot, tally }) {
  const { t, tn } = words;
  const attempt = attemptUnderWay(snapshot);
  const recording = snapshot?.state?.phase === 'recording';
  const paused = recording && snapshot.state.paused === true;
  const waiting = recording && !paused && snapshot.waitingForMacos === true;
  const live = recording && !paused && !waiting;
  const count = attempt ? Number(snapshot.place?.number) || 0 : Math.max(0, tally.taken - tally.gone);
  let phrase;
  if (attempt) phrase = t('panels.stepPlace', { number: count });
  else phrase = count === 0 ? t('recording.noStepsYet') : tn('common.steps', count);
  let label = phrase;
  if (paused) label = t('panels.pausedSteps', { steps: lowered(phrase) });
  else if (waiting) label = `${t('tray.waitingLine')}, ${lowered(phrase)}`;
  return { count, live, waiting, paused, label };
}
