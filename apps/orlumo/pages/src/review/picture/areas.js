// Rectangles on the picture, in percent of the frame: drawing, moving and resizing them under
// the pointer, the zoom area's rules, and finding a drawn box again among the frame's boxes.

// A drag starts after the pointer moved this far, in CSS pixels.
export const DRAG_START_PX = 4;
// The smallest box drawn or resized, in pixels of the shown picture.
export const MIN_BOX_PX = 4;
export const MIN_ZOOM_PCT = 10;
// A drawn box is found again among the frame's boxes within this many percentage points.
export const MATCH_PCT = 0.5;

const clamp = (v, low, high) => Math.min(high, Math.max(low, v));

// Only a plain primary-button press starts anything.
export const startsPress = (e) => e.button === 0 && !e.altKey && !e.ctrlKey && !e.metaKey && !e.shiftKey;

export const dragged = (from, to) => Math.hypot(to.x - from.x, to.y - from.y) >= DRAG_START_PX;

// A pointer position in percent of the shown picture's box, clamped to it.
export function percentIn(box, clientX, clientY) {
  return {
    x: box.width > 0 ? clamp(((clientX - box.left) / box.width) * 100, 0, 100) : 0,
    y: box.height > 0 ? clamp(((clientY - box.top) / box.height) * 100, 0, 100) : 0,
  };
}

// The pixel minimum in percent of the picture's current size.
export function minimumPct(shown, pixels = MIN_BOX_PX) {
  return {
    width: shown.width > 0 ? (pixels / shown.width) * 100 : 100,
    height: shown.height > 0 ? (pixels / shown.height) * 100 : 100,
  };
}

export function rectBetween(a, b) {
  return { x: Math.min(a.x, b.x), y: Math.min(a.y, b.y), width: Math.abs(a.x - b.x), height: Math.abs(a.y - b.y) };
}

export const bigEnough = (rect, min) => rect.width >= min.width && rect.height >= min.height;

export const sameRect = (a, b) =>
  !!a && !!b && a.x === b.x && a.y === b.y && a.width === b.width && a.height === b.height;

// Moved by (dx, dy), kept inside the frame.
export function movedRect(rect, dx, dy) {
  return {
    ...rect,
    x: clamp(rect.x + dx, 0, 100 - rect.width),
    y: clamp(rect.y + dy, 0, 100 - rect.height),
  };
}

export const CORNERS = ['nw', 'ne', 'sw', 'se'];

// `corner` dragged to `point`: the opposite corner stays, the size keeps `min`, the box stays
// inside 0 .. 100.
export function resizedRect(rect, corner, point, min) {
  const [x, width] = resizedSpan(rect.x, rect.width, corner.includes('w'), clamp(point.x, 0, 100), min.width);
  const [y, height] = resizedSpan(rect.y, rect.height, corner.includes('n'), clamp(point.y, 0, 100), min.height);
  return { ...rect, x, y, width, height };
}

// One axis of a resize: the span from `start` of `size` with its low (`low`) or high end moved
// to `at`, the other end fixed, at least `min` long and inside 0 .. 100; [start, size].
function resizedSpan(start, size, low, at, min) {
  if (low) {
    const fixed = start + size;
    const from = Math.max(0, Math.min(at, fixed - min));
    return [from, fixed - from];
  }
  return [start, Math.min(100, Math.max(at, start + min)) - start];
}

// The zoom area as it is sent: 10 .. 100 percent each way, inside the frame.
export function normalisedZoom(rect) {
  const width = clamp(rect.width, MIN_ZOOM_PCT, 100);
  const height = clamp(rect.height, MIN_ZOOM_PCT, 100);
  return { x: clamp(rect.x, 0, 100 - width), y: clamp(rect.y, 0, 100 - height), width, height };
}

// The index of the box that matches `drawn` within MATCH_PCT in every coordinate, the closest
// when several do; null when none does.
export function matchingBox(boxes, drawn) {
  let best = null;
  let bestDistance = Infinity;
  (boxes ?? []).forEach((b, i) => {
    const d = [b.x - drawn.x, b.y - drawn.y, b.width - drawn.width, b.height - drawn.height].map(Math.abs);
    if (d.some((v) => !(v <= MATCH_PCT))) return;
    const distance = d.reduce((s, v) => s + v, 0);
    if (distance < bestDistance) {
      best = i;
      bestDistance = distance;
    }
  });
  return best;
}

// Where the blur menu opens, in pixels of the stage: 6 below the box when it fits, else with its
// foot 30 above the box (clear of the box's remove button), else at the stage's bottom; its
// left edge at the box's, kept inside.
export function blurMenuPlace({ box, menu, stage }) {
  let top = box.bottom + 6;
  if (top + menu.height > stage.height) {
    top = box.top - 30 - menu.height;
    if (top < 0) top = stage.height - menu.height;
  }
  const left = clamp(box.left, 0, Math.max(0, stage.width - menu.width));
  return { left, top: Math.max(0, top) };
}

// Coordinates as the core keeps them: two decimals.
export const rounded = (v) => Math.round(v * 100) / 100;
export const roundedRect = (r) => ({ x: rounded(r.x), y: rounded(r.y), width: rounded(r.width), height: rounded(r.height) });
