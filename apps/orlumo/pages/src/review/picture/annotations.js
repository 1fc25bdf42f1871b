// The annotation editor's rules: what a drawing adds, how a drag moves or resizes a mark, the
// label and its panel, and the list as it is sent whole.
import { bigEnough, movedRect, rectBetween, resizedRect } from './areas.js';

export const MAX_ANNOTATIONS = 50;
export const LABEL_MAX = 200;
export const BOX_MIN_PX = 4;
export const ARROW_MIN_PX = 8;
// The callout's label panel sits this far from the marker, on its left past 60 percent.
export const PANEL_GAP_PX = 22;
export const PANEL_FLIP_PCT = 60;

const clamp = (v, low, high) => Math.min(high, Math.max(low, v));

const BASE36 = '0123456789abcdefghijklmnopqrstuvwxyz';

export function newAnnotationId(random = globalThis.crypto) {
  if (typeof random?.randomUUID === 'function') return random.randomUUID();
  let tail = '';
  for (let i = 0; i < 8; i++) tail += BASE36[Math.floor(Math.random() * 36)];
  return `a${Date.now().toString(36)}${tail}`;
}

// Callouts numbered 1, 2, … in list order.
export function renumbered(list) {
  let number = 0;
  return list.map((a) => {
    if (a.type !== 'callout') return a;
    number += 1;
    return a.number === number ? a : { ...a, number };
  });
}

// What a drawing with `tool` from `from` to `to` (percent) adds; `shown` is the picture's size
// in CSS pixels. Null when the drawing is too small; `full` when the step has no room left.
export function drawing(tool, from, to, shown, list, id = newAnnotationId()) {
  if ((list ?? []).length >= MAX_ANNOTATIONS) return { full: true };
  if (tool === 'number') return { annotation: { id, type: 'callout', number: 0, x: to.x, y: to.y, label: '' } };
  if (tool === 'box') {
    const rect = rectBetween(from, to);
    const min = { width: (BOX_MIN_PX / shown.width) * 100, height: (BOX_MIN_PX / shown.height) * 100 };
    if (!(shown.width > 0 && shown.height > 0) || !bigEnough(rect, min)) return null;
    return { annotation: { id, type: 'rectangle', ...rect, label: '' } };
  }
  if (tool === 'arrow') {
    const length = Math.hypot(((to.x - from.x) / 100) * shown.width, ((to.y - from.y) / 100) * shown.height);
    if (!(length >= ARROW_MIN_PX)) return null;
    return { annotation: { id, type: 'arrow', x1: from.x, y1: from.y, x2: to.x, y2: to.y, label: '' } };
  }
  return null;
}

// The list with `annotation` added at its end, renumbered.
export const withAdded = (list, annotation) => renumbered([...(list ?? []), annotation]);

export const withoutAnnotation = (list, id) => renumbered((list ?? []).filter((a) => a.id !== id));

export const withReplaced = (list, changed) => renumbered((list ?? []).map((a) => (a.id === changed.id ? changed : a)));

// `a` moved by (dx, dy) percent: a callout's point clamped, a rectangle kept inside, an arrow's
// two ends moved alike as far as both stay inside.
export function movedAnnotation(a, dx, dy) {
  if (a.type === 'callout') return { ...a, x: clamp(a.x + dx, 0, 100), y: clamp(a.y + dy, 0, 100) };
  if (a.type === 'rectangle') return movedRect(a, dx, dy);
  const sx = clamp(dx, -Math.min(a.x1, a.x2), 100 - Math.max(a.x1, a.x2));
  const sy = clamp(dy, -Math.min(a.y1, a.y2), 100 - Math.max(a.y1, a.y2));
  return { ...a, x1: a.x1 + sx, y1: a.y1 + sy, x2: a.x2 + sx, y2: a.y2 + sy };
}

// A handle dragged to `point`: a rectangle's corner ("nw" …) or an arrow's end ("start", "end").
export function resizedAnnotation(a, handle, point, shown) {
  const p = { x: clamp(point.x, 0, 100), y: clamp(point.y, 0, 100) };
  if (a.type === 'arrow') return handle === 'start' ? { ...a, x1: p.x, y1: p.y } : { ...a, x2: p.x, y2: p.y };
  if (a.type !== 'rectangle') return a;
  const min = { width: (BOX_MIN_PX / shown.width) * 100, height: (BOX_MIN_PX / shown.height) * 100 };
  return resizedRect(a, handle, p, min);
}

// The label as kept: white space collapsed, at most 200 characters, no space at the ends.
export function cleanLabel(text) {
  const collapsed = String(text ?? '').replace(/\p{White_Space}+/gu, ' ').trim();
  return Array.from(collapsed).slice(0, LABEL_MAX).join('').trim();
}

export const panelSide = (callout) => (callout.x > PANEL_FLIP_PCT ? 'left' : 'right');

export const sameAnnotations = (a, b) => JSON.stringify(a ?? []) === JSON.stringify(b ?? []);

// The remove button's words for a mark.
export const removeKey = (a) => (a.type === 'arrow' ? 'review.removeArrow' : a.type === 'rectangle' ? 'review.removeBox' : 'common.remove');
