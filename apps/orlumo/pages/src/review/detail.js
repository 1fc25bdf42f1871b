// What a committed field sends: the arguments of its command, or null when nothing changed.
import { nameOf, shownDescription } from './model.js';

export const NAME_MAX = 120;
export const TEXT_MAX = 2000;
export const LINK_MAX = 120;
export const NEW_TEXT_STEP = Object.freeze({ title: 'New step', description: null, link: null, notes: [] });

// Each run of white space becomes one space; the ends go.
export function collapse(text) {
  return String(text ?? '')
    .replace(/\p{White_Space}+/gu, ' ')
    .trim();
}

// At most `max` characters, counted as the field counts them.
export function cut(text, max) {
  return text.length <= max ? text : text.slice(0, max);
}

export function committed(text, max) {
  return cut(collapse(text), max);
}

export function renameArgs(step, index, typed) {
  const name = committed(typed, NAME_MAX);
  if (name === nameOf(step).text) return null;
  if (name === '') return step.nameOverride != null ? { index, name: '' } : null;
  return { index, name };
}

export function describeArgs(step, index, typed) {
  const text = committed(typed, TEXT_MAX);
  if (text === (shownDescription(step) ?? '')) return null;
  return { index, text };
}

// The notes after one change: `at` names a note (or null for a new one of `kind`). Null when
// the list stays as it was.
export function notesAfter(notes, { at = null, kind, text }) {
  const value = committed(text, TEXT_MAX);
  const list = notes ?? [];
  if (at === null) return value === '' ? null : [...list, { kind, text: value }];
  const note = list[at];
  if (!note || note.text === value) return null;
  if (value === '') return list.filter((_, i) => i !== at);
  return list.map((n, i) => (i === at ? { ...n, text: value } : n));
}

export function notesWithout(notes, at) {
  return (notes ?? []).filter((_, i) => i !== at);
}

// Keys that follow a note by kind and text, so an unchanged note keeps its place on screen.
export function noteKeys(notes) {
  const seen = new Map();
  return (notes ?? []).map((n) => {
    const base = `${n.kind}\u0000${n.text}`;
    const count = seen.get(base) ?? 0;
    seen.set(base, count + 1);
    return `${base}\u0000${count}`;
  });
}

// The whole text step as sent by "edit_text_step".
export function wholeTextStep(text) {
  return {
    title: text.title ?? '',
    description: text.description ?? null,
    link: text.link ?? null,
    notes: text.notes ?? [],
  };
}

export function textTitleArgs(text, typed) {
  const title = committed(typed, NAME_MAX);
  if (title === '' || title === (text.title ?? '')) return null;
  return { seq: text.seq, step: { ...wholeTextStep(text), title } };
}

export function textDescriptionArgs(text, typed) {
  const value = committed(typed, TEXT_MAX);
  const description = value === '' ? null : value;
  if (description === (text.description ?? null)) return null;
  return { seq: text.seq, step: { ...wholeTextStep(text), description } };
}

// A link from its two fields: no link for an empty address.
export function linkFrom(label, url) {
  const address = String(url ?? '').trim();
  if (address === '') return null;
  return { label: committed(label, LINK_MAX), url: address };
}

export function textLinkArgs(text, link) {
  const before = text.link ?? null;
  if (JSON.stringify(before) === JSON.stringify(link)) return null;
  return { seq: text.seq, step: { ...wholeTextStep(text), link } };
}

export function textNotesArgs(text, notes) {
  return notes && { seq: text.seq, step: { ...wholeTextStep(text), notes } };
}

// The insertion menu's commands: before the first step (index null), after step `index`, or
// after its text step `k`.
export function insertion({ index = null, k = null }) {
  const at = k === null ? 0 : k + 1;
  if (index === null) return { record: { after: null, at: 0 }, text: null };
  return {
    record: { after: index, at },
    text: { index, at, step: { ...NEW_TEXT_STEP, notes: [] } },
  };
}

// The bars after a recapture, or null: which step, and the rename question when its name
// override differs from its new generated title.
export function recaptureBars(steps, recaptured) {
  if (recaptured === null || recaptured === undefined) return null;
  const index = steps.findIndex((s) => s.seq === recaptured);
  if (index < 0) return null;
  const step = steps[index];
  let rename = null;
  if (step.nameOverride != null && step.nameOverride !== (step.title ?? '')) {
    rename = step.element?.name
      ? { key: 'review.clickedName', values: { name: step.element.name } }
      : { key: 'review.stepIs', values: { title: step.title ?? '' } };
  }
  return { index, number: index + 1, rename };
}
