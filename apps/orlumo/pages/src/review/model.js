// What the review page shows of a recording, worked out from the step list and the about
// record alone, so the components only lay it out.

export const PHASES = ['idle', 'recording', 'stopped'];

export function emptyAbout() {
  return {
    bytes: 0,
    droppedClicks: 0,
    droppedBy: {},
    endedBecause: null,
    damaged: null,
    folder: null,
    unsaved: false,
    editing: false,
    recaptured: null,
  };
}

// The about record copied from a snapshot; anything missing reads as the empty record has it.
export function aboutOf(snapshot) {
  const s = snapshot ?? {};
  return {
    bytes: Number(s.bytes) || 0,
    droppedClicks: Number(s.droppedClicks) || 0,
    droppedBy: s.droppedBy && typeof s.droppedBy === 'object' ? { ...s.droppedBy } : {},
    endedBecause: s.endedBecause ?? null,
    damaged: s.damaged ?? null,
    folder: s.folder ?? null,
    unsaved: s.unsaved === true,
    editing: s.editing === true,
    recaptured: s.recaptured ?? null,
  };
}

export function phaseOf(snapshot) {
  const phase = snapshot?.state?.phase;
  return PHASES.includes(phase) ? phase : 'idle';
}

export function stepCountOf(snapshot) {
  return Number(snapshot?.state?.stepCount) || 0;
}

// A recapture or an added step is being recorded: its step comes with the next list, not live.
export function capturingOf(snapshot) {
  return (snapshot?.recapturing ?? null) !== null || snapshot?.adding === true;
}

// How a step is named: its override, else its title counted by what the click hit.
export function nameOf(step) {
  if (step.nameOverride != null) return { text: step.nameOverride, kind: 'name', overridden: true };
  const element = step.element;
  const kind = element ? (element.name ? 'name' : 'role') : 'position';
  return { text: step.title ?? '', kind, overridden: false };
}

export function shownDescription(step) {
  const d = step.descriptionOverride ?? step.description ?? '';
  return d === '' ? null : d;
}

// One row of the rail per step and per text step, numbered together in reading order.
export function railRows(steps) {
  const rows = [];
  let number = 0;
  steps.forEach((step, index) => {
    rows.push({ kind: 'step', index, number: ++number, step });
    (step.after ?? []).forEach((text, k) => rows.push({ kind: 'text', index, k, number: ++number, text }));
  });
  return rows;
}

export function stepNumber(steps, index) {
  let number = 0;
  for (let i = 0; i < index && i < steps.length; i++) number += 1 + (steps[i].after ?? []).length;
  return number + 1;
}

// The step holding a text step, and the text step's number.
export function findTextStep(steps, seq) {
  if (seq == null) return null;
  let number = 0;
  for (let index = 0; index < steps.length; index++) {
    number += 1;
    const after = steps[index].after ?? [];
    for (let k = 0; k < after.length; k++) {
      number += 1;
      if (after[k].seq === seq) return { index, k, number, text: after[k] };
    }
  }
  return null;
}

export function clampIndex(index, count) {
  if (count <= 0) return 0;
  return Math.min(Math.max(0, Math.trunc(Number(index) || 0)), count - 1);
}

export function railHeading(words, steps, editable) {
  const total = steps.reduce((n, s) => n + 1 + (s.after ?? []).length, 0);
  if (total === 0) return words.t(editable ? 'review.noSteps' : 'review.noStepsYet');
  return words.tn('common.steps', total);
}

// The refusal codes an edit can come back with, each with its words.
export const REFUSALS = [
  'noSuchStep',
  'frameNotDeleted',
  'nothingToEdit',
  'uploaded',
  'noSuchBox',
  'tooManyBoxes',
  'frameNotCovered',
  'noText',
  'tooMany',
  'linkNotAllowed',
  'noTitle',
];

function codeOf(refusal) {
  if (typeof refusal === 'string') return refusal;
  if (refusal && typeof refusal === 'object' && typeof refusal.code === 'string') return refusal.code;
  return null;
}

export function refusalProblem(refusal) {
  const code = codeOf(refusal);
  return { key: REFUSALS.includes(code) ? `review.refused.${code}` : 'review.editFailed' };
}

// A problem is a word key (with values), or a text that came already worded.
export function problemText(words, problem) {
  if (!problem) return null;
  if (typeof problem.text === 'string') return problem.text;
  return words.t(problem.key, problem.values);
}

export const END_REASONS = [
  'stepCeiling',
  'sizeCeiling',
  'diskFull',
  'captureLost',
  'fellBehind',
  'appNotResponding',
  'saveFailed',
  'screenshotsFailing',
  'captureNotAllowed',
  'windowClosed',
  'appQuit',
  'displayDisconnected',
  'interrupted',
  'other',
];

export const DROP_REASONS = [
  'behind',
  'noScreenshot',
  'notRedacted',
  'redactionBehind',
  'notSaved',
  'afterStop',
  'notAllowed',
  'asAdministrator',
];

// The notices at the top of the main area, in their order: [{ id, text }].
export function notices(words, { problem, about, steps, polishFoundNothing = false }) {
  const out = [];
  const text = problemText(words, problem);
  if (text) out.push({ id: 'problem', text, closable: true });
  const ended = about.endedBecause;
  if (ended && ended !== 'recaptured') {
    const reason = END_REASONS.includes(ended) ? ended : 'other';
    out.push({ id: 'ended', text: words.t(`review.ended.${reason}`) });
  }
  if (about.droppedClicks > 0) {
    const parts = [words.tn('review.dropped', about.droppedClicks)];
    for (const reason of DROP_REASONS) {
      const count = Number(about.droppedBy?.[reason]) || 0;
      if (count > 0) parts.push(words.tn(`review.droppedBy.${reason}`, count));
    }
    out.push({ id: 'dropped', text: parts.join(' ') });
  }
  if (about.unsaved) out.push({ id: 'unsaved', text: words.t('review.unsaved') });
  if (steps.some((s) => s.accessibilityGranted === false && s.nameOverride == null))
    out.push({ id: 'unnamed', text: words.t('review.noNames') });
  if (polishFoundNothing) out.push({ id: 'polish', text: words.t('review.polishNothing') });
  return out;
}

// Bytes as megabytes with exactly one decimal, in the page language, without grouping.
export function megabytes(language, bytes) {
  return new Intl.NumberFormat(language, {
    minimumFractionDigits: 1,
    maximumFractionDigits: 1,
    useGrouping: false,
  }).format((Number(bytes) || 0) / 1_000_000);
}

export function storageLine(words, about, stepCount) {
  const size = megabytes(words.language, about.bytes);
  if (about.damaged) return words.t('review.size', { size });
  if (stepCount === 0) return words.t('review.noScreenshots');
  return words.tn('review.screenshots', stepCount, { size });
}

export function windowTitle(words, about) {
  return words.t(about.editing ? 'review.titleEdit' : 'review.titleReview');
}

// The steps of a fresh list, keeping the page's own object for every step that did not change,
// so rows drawn for it are not drawn again.
export function reuseSteps(held, fresh) {
  if (!Array.isArray(fresh)) return held;
  const bySeq = new Map();
  for (const step of held) bySeq.set(step.seq, step);
  let same = held.length === fresh.length;
  const out = fresh.map((step, i) => {
    const old = bySeq.get(step.seq);
    const kept = old && JSON.stringify(old) === JSON.stringify(step) ? old : step;
    if (kept !== held[i]) same = false;
    return kept;
  });
  return same ? held : out;
}
