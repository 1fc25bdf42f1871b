// What the home page shows, worked out from what it holds: the record button's face, the
// waiting words, the "Last recording" row and its age. Pure: words and times are passed in.

export const phaseOf = (snapshot) => snapshot?.state?.phase ?? 'idle';
export const stepCountOf = (snapshot) => Number(snapshot?.state?.stepCount) || 0;

// The armed attempt's place while the session is stopped, or none.
export function waitingOf(snapshot) {
  const place = snapshot?.place;
  if (phaseOf(snapshot) !== 'stopped' || !snapshot?.armed || !place) return null;
  const recapturing = snapshot.recapturing ?? null;
  return { number: place.number, total: place.total, recapturing };
}

export function stepsWords({ t, tn }, count) {
  return count === 0 ? t('recording.noStepsYet') : tn('common.steps', count);
}

// The faces that show the target button under the record button.
const CHOOSING = new Set(['start', 'again', 'recapture', 'add']);

const FIRST_GRANT = { screenRecording: 'setup.allowScreenRecording', accessibility: 'setup.allowAccessibility' };

// First match wins. Each row: when it applies, its label, its note and its glyph.
const FACES = [
  {
    face: 'finish',
    when: ({ snapshot }) => phaseOf(snapshot) === 'recording',
    label: ({ t }) => t('tray.finish'),
    note: (w, { snapshot, stepsSeen }) => {
      const steps = stepsWords(w, Math.max(stepCountOf(snapshot), stepsSeen));
      return snapshot?.state?.paused ? w.t('panels.pausedSteps', { steps }) : steps;
    },
    glyph: () => 'square',
  },
  {
    face: 'allow',
    when: ({ readiness }) => readiness?.status === 'blocked',
    label: ({ t }, { readiness }) => t(FIRST_GRANT[firstMissing(readiness)] ?? FIRST_GRANT.screenRecording),
    note: () => null,
    glyph: ({ readiness }) => firstMissing(readiness),
  },
  {
    face: 'restart',
    when: ({ readiness }) => readiness?.status === 'needsRestart',
    label: ({ t }) => t('panels.restartToFinish'),
    note: (_w, { restartProblem }) => restartProblem ?? null,
    glyph: () => 'restart',
  },
  {
    face: 'regrant',
    when: ({ readiness }) => readiness?.status === 'needsRegrant',
    label: ({ t }) => t('setup.regrantLabel'),
    note: () => null,
    glyph: () => 'screen',
  },
  {
    face: 'recapture',
    when: ({ snapshot }) => waitingOf(snapshot)?.recapturing != null,
    label: ({ t }, { snapshot }) => t('recording.recaptureStep', { number: waitingOf(snapshot).number }),
    note: ({ t }, { note }) => note ?? t('recording.recaptureNote'),
    glyph: () => 'recapture',
  },
  {
    face: 'add',
    when: ({ snapshot }) => waitingOf(snapshot) !== null,
    label: ({ t }, { snapshot }) => t('recording.recordStep', { number: waitingOf(snapshot).number }),
    note: ({ t }, { note }) => note ?? t('recording.recordStepNote'),
    glyph: () => 'dot',
  },
  {
    face: 'again',
    when: ({ snapshot }) => phaseOf(snapshot) === 'stopped',
    label: ({ t }) => t('recording.recordAgain'),
    note: ({ t }, { note, againArmed }) => (againArmed ? t('recording.recordAgainArmed') : note ?? null),
    glyph: () => 'dot',
  },
  {
    face: 'start',
    when: () => true,
    label: ({ t }) => t('recording.start'),
    note: (_w, { note }) => note ?? null,
    glyph: () => 'dot',
  },
];

function firstMissing(readiness) {
  const missing = Array.isArray(readiness?.missing) ? readiness.missing : [];
  return missing.find((g) => g in FIRST_GRANT) ?? 'screenRecording';
}

// { face, label, note, glyph, showsTarget } for what the page holds:
// { snapshot, readiness, note, stepsSeen, restartProblem, againArmed }.
export function faceOf(words, held) {
  const row = FACES.find((f) => f.when(held));
  return {
    face: row.face,
    label: row.label(words, held),
    note: row.note(words, held),
    glyph: row.glyph(held),
    showsTarget: CHOOSING.has(row.face),
  };
}

// An age in the panel's words; a time after `now` (the clock behind) is "just now".
export function ageWords({ t, tn }, at, now) {
  const ms = now - at;
  if (!(ms >= 60_000)) return t('panels.justNow');
  if (ms < 3_600_000) return t('panels.minutesAgo', { minutes: Math.floor(ms / 60_000) });
  if (ms < 86_400_000) return t('panels.hoursAgo', { hours: Math.floor(ms / 3_600_000) });
  return tn('panels.daysAgo', Math.floor(ms / 86_400_000));
}

// The "Last recording" row's line, or none when the row does not show.
export function lastRecordingLine(words, { snapshot, lastCaptureAt, now }) {
  if (phaseOf(snapshot) !== 'stopped' || waitingOf(snapshot)) return null;
  if (snapshot.damaged) return words.t('panels.unreadable');
  const count = stepCountOf(snapshot);
  if (count < 1) return null;
  const steps = words.tn('common.steps', count);
  return lastCaptureAt == null ? steps : `${steps} · ${ageWords(words, lastCaptureAt, now)}`;
}

// The newest capture time among the recording's steps, or none.
export function newestCapture(steps) {
  let newest = null;
  for (const s of Array.isArray(steps) ? steps : []) {
    const at = Number(s?.capturedAtMs);
    if (Number.isFinite(at) && (newest === null || at > newest)) newest = at;
  }
  return newest;
}

// The recaptured step's title: its name override, else its title.
export function recapturedTitle(steps, seq) {
  const step = (Array.isArray(steps) ? steps : []).find((s) => s?.seq === seq);
  return step ? step.nameOverride || step.title || '' : '';
}

// A failed command's words: the shell's text or the refusal's code.
export function errorText(error) {
  if (typeof error === 'string') return error;
  if (error && typeof error.message === 'string') return error.message;
  return String(error);
}
