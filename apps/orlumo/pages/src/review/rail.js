// The rail's keys and its drag to reorder, as plain arithmetic over rows.

export const SHORTCUTS = 'Alt+ArrowUp Alt+ArrowDown';

// What a key on the row of step `index` does: { choose }, { move: { from, to } }, { ask }, or
// null. Command, Control and Shift make every key do nothing.
export function railKey(event, { index, count, editable }) {
  if (event.ctrlKey || event.metaKey || event.shiftKey) return null;
  if (event.key === 'Delete' || event.key === 'Backspace') return editable && !event.altKey ? { ask: index } : null;
  if (event.key !== 'ArrowUp' && event.key !== 'ArrowDown') return null;
  const to = index + (event.key === 'ArrowUp' ? -1 : 1);
  if (to < 0 || to >= count) return null;
  if (event.altKey) return editable ? { move: { from: index, to } } : null;
  return { choose: to };
}

export const DRAG_AFTER_PX = 4;
export const EDGE_PX = 32;
export const SCROLL_MAX_PX = 12;
export const SCROLLS_ABOVE_PX = 64;
export const SETTLE_MS = 300;

// Whether a press may arm a drag: the primary button, no modifier.
export function armsDrag(event) {
  return event.button === 0 && !event.altKey && !event.ctrlKey && !event.metaKey && !event.shiftKey;
}

export function dragStarted(startY, y) {
  return Math.abs(y - startY) > DRAG_AFTER_PX;
}

// The lifted row's top, kept between the first row's top and the last row's.
export function liftedTop(top, first, last) {
  return Math.min(Math.max(top, first), last);
}

// Where the lifted row lands: the number of other rows whose centre lies above its centre.
export function dropIndex(from, centre, centres) {
  let to = 0;
  centres.forEach((c, i) => {
    if (i !== from && c < centre) to += 1;
  });
  return to;
}

// A pointer past the rail's left or right edge moves nothing.
export function outsideRail(x, rail) {
  return x < rail.left || x > rail.right;
}

// Pixels to scroll this frame for a pointer at `y`: up (negative) or down, more the deeper it is
// in the 32-pixel band at an edge; none for a rail of 64 pixels or less.
export function scrollBy(y, rail) {
  const height = rail.bottom - rail.top;
  if (height <= SCROLLS_ABOVE_PX) return 0;
  const depth = (into) => (Math.min(EDGE_PX, Math.max(0, EDGE_PX - into)) / EDGE_PX) * SCROLL_MAX_PX;
  if (y < rail.top + EDGE_PX) return -depth(y - rail.top);
  if (y > rail.bottom - EDGE_PX) return depth(rail.bottom - y);
  return 0;
}

// How far each other row moves aside while the row at `from` would land at `to`.
export function makeRoom(index, from, to, height) {
  if (index === from) return 0;
  if (from < to && index > from && index <= to) return -height;
  if (to < from && index >= to && index < from) return height;
  return 0;
}
