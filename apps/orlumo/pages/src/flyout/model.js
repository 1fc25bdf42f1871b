// The steps flyout's rules that need no page: what an attempt is, the pile of the last three
// steps and its depth geometry, and the step list after events and deletions.

// The pile: the front card and the two behind it, each in fractions of the front card
// (width, height, how far above its top, how far in from its left) and its brightness.
export const DEPTHS = [
  { width: 1, height: 1, above: 0, inset: 0, brightness: 1 },
  { width: 0.9423, height: 0.9385, above: 0.0846, inset: 0.0288, brightness: 0.7 },
  { width: 0.875, height: 0.8769, above: 0.1538, inset: 0.0625, brightness: 0.5 },
];
export const FRONT_MOST_HEIGHT = 140;
// The panel's width inside its padding.
export const PILE_WIDTH = 208;
// A new step's card takes the front once its picture loaded or failed, or after this long.
export const PENDING_MS = 1500;

// A one-step attempt is under way: a recapture, or a step recorded at a place in the draft.
export function attemptUnderWay(snapshot) {
  return snapshot != null && (snapshot.recapturing != null || snapshot.adding === true);
}

export function stepCountOf(snapshot) {
  const state = snapshot?.state;
  if (!state || state.phase === 'idle') return 0;
  return Number(state.stepCount) || 0;
}

export function isRecording(snapshot) {
  return snapshot?.state?.phase === 'recording';
}

export function titleOf(step) {
  return step?.nameOverride || step?.title || '';
}

export function numberOf(step, fallbackIndex = 0) {
  return (Number.isInteger(step?.index) ? step.index : fallbackIndex) + 1;
}

// The step replaced in place by its seq, else appended; and whether it was new.
export function upsert(steps, step) {
  const at = steps.findIndex((s) => s.seq === step.seq);
  if (at < 0) return { steps: [...steps, step], added: true };
  const next = steps.slice();
  next[at] = step;
  return { steps: next, added: false };
}

// The fetched steps first, then those that arrived meanwhile and are not among them.
export function merged(fetched, arrived) {
  const known = new Set(fetched.map((s) => s.seq));
  return [...fetched, ...arrived.filter((s) => !known.has(s.seq))];
}

function renumbered(steps) {
  return steps.map((s, i) => (s.index === i ? s : { ...s, index: i }));
}

// After a deletion answered: its list, then local steps newer than the deleted one and than
// every step it holds (those arrived while it was in flight), numbered again from 0.
export function afterDeletion(local, returned, deletedSeq) {
  const newest = returned.reduce((m, s) => Math.max(m, s.seq), -Infinity);
  const later = local.filter((s) => s.seq > deletedSeq && s.seq > newest);
  return renumbered([...returned, ...later]);
}

// The pile shows the steps up to the last one whose picture is ready, the last three of them;
// the steps after it wait on top, unseen.
export function pileOf(steps, ready) {
  let last = -1;
  for (let i = steps.length - 1; i >= 0; i--)
    if (ready.has(steps[i].seq)) {
      last = i;
      break;
    }
  return { shown: steps.slice(Math.max(0, last - 2), last + 1), pending: steps.slice(last + 1) };
}

// The front card's size: as wide as the pile, at most 140 px tall, at the frame's ratio.
export function frontSize(step, width = PILE_WIDTH) {
  const w = Number(step?.frame?.pixelWidth);
  const h = Number(step?.frame?.pixelHeight);
  const aspect = w > 0 && h > 0 ? w / h : 16 / 10;
  const cardWidth = Math.min(width, FRONT_MOST_HEIGHT * aspect);
  return { width: cardWidth, height: cardWidth / aspect };
}

// Each depth's box inside the pile, whose top leaves room for the cards behind.
export function depthBox(depth, front) {
  const d = DEPTHS[depth];
  const room = DEPTHS[DEPTHS.length - 1].above * front.height;
  return {
    left: d.inset * front.width,
    top: room - d.above * front.height,
    width: d.width * front.width,
    height: d.height * front.height,
    brightness: d.brightness,
  };
}

export function pileHeight(front) {
  return front.height * (1 + DEPTHS[DEPTHS.length - 1].above);
}
