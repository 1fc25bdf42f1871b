// The dock: centred 16 points inside the visible part, at the bottom unless what the card
// points at lies more under a bottom dock than under a top one.
import { overlapArea, visiblePart } from './geometry.js';

export const DOCK = { width: 460, height: 46 };
const INSET = 16;

export function dockRect(page, size, side) {
  const v = visiblePart(page);
  const y = side === 'top' ? v.y + INSET : v.y + v.height - INSET - size.height;
  return { x: v.x + (v.width - size.width) / 2, y, width: size.width, height: size.height };
}

// The first of `obstacles` (the halo's rectangle, then the menu) that lies under the two places
// by different areas decides for the one it covers less; otherwise the bottom.
export function dockSide(page, size, obstacles) {
  const bottom = dockRect(page, size, 'bottom');
  const top = dockRect(page, size, 'top');
  for (const o of obstacles) {
    if (!o) continue;
    const under = overlapArea(bottom, o);
    const over = overlapArea(top, o);
    if (under !== over) return under < over ? 'bottom' : 'top';
  }
  return 'bottom';
}
