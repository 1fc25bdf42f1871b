// Where the card stands: beside the halo (or the menu it is in), else in the free gaps of its
// column, never over the dock, the menu or, without a target, the strips outside the visible part.
import { clamp, grow, overlaps, sized, stripsOf } from './geometry.js';

export const MARGIN = 8;
export const GAP = 12;
export const HALO = 6;
export const CARD = { width: 320, height: 140 };
export const COMPLETION = { width: 320, height: 120 };
const SIDES = ['below', 'above', 'right', 'left'];
const BESIDE = ['right', 'left'];
// Phases in which a card without a target keeps its place.
const FOLLOWING = new Set(['looking', 'showing', 'waiting']);

// Positions along one side of `rect`: centred on it, aligned with its start, with its end, and
// pushed to either margin; clamped, rounded, each once.
function along(start, length, size, lo, hi) {
  const out = [];
  for (const v of [start + length / 2 - size / 2, start, start + length - size, lo, hi]) {
    const c = Math.round(clamp(v, lo, hi));
    if (!out.includes(c)) out.push(c);
  }
  return out;
}

function candidates(side, rect, card, page) {
  const lo = { x: MARGIN, y: MARGIN };
  const hi = { x: page.width - MARGIN - card.width, y: page.height - MARGIN - card.height };
  if (side === 'below' || side === 'above') {
    const y = Math.round(side === 'below' ? rect.y + rect.height + GAP : rect.y - GAP - card.height);
    if (y < lo.y || y > hi.y) return [];
    return along(rect.x, rect.width, card.width, lo.x, hi.x).map((x) => ({ x, y }));
  }
  const x = Math.round(side === 'right' ? rect.x + rect.width + GAP : rect.x - GAP - card.width);
  if (x < lo.x || x > hi.x) return [];
  return along(rect.y, rect.height, card.height, lo.y, hi.y).map((y) => ({ x, y }));
}

const boxAt = (at, card) => ({ x: at.x, y: at.y, width: card.width, height: card.height });

// The first position on the sides, in order, clear of `rect` and of every rectangle to avoid.
export function besideOf(sides, rect, card, page, avoid) {
  for (const side of sides)
    for (const at of candidates(side, rect, card, page)) {
      const box = boxAt(at, card);
      if (!overlaps(box, rect) && !avoid.some((a) => overlaps(box, a))) return at;
    }
  return null;
}

// The free stretches of the card's column between the margins, top to bottom.
export function gapsOf(page, x, width, avoid) {
  const bottom = page.height - MARGIN;
  const spans = avoid
    .filter((r) => r.width > 0 && r.height > 0 && r.x < x + width && r.x + r.width > x)
    .map((r) => [r.y - GAP, r.y + r.height + GAP])
    .sort((a, b) => a[0] - b[0]);
  const gaps = [];
  let top = MARGIN;
  for (const [from, to] of spans) {
    if (from > top) gaps.push({ top, bottom: Math.min(from, bottom) });
    top = Math.max(top, to);
    if (top >= bottom) break;
  }
  if (top < bottom) gaps.push({ top, bottom });
  return gaps.filter((g) => g.bottom > g.top);
}

// The card without a target: centred across, in the gap nearest the middle, or where this step
// placed it before (`remembered`, its last y) when that gap still holds it.
export function inTheGaps(page, card, avoid, remembered) {
  const x = Math.round(clamp((page.width - card.width) / 2, MARGIN, page.width - MARGIN - card.width));
  const fit = gapsOf(page, x, card.width, avoid).filter((g) => g.bottom - g.top >= card.height);
  let y;
  if (fit.length === 0) {
    y = clamp((page.height - card.height) / 2, MARGIN, page.height - MARGIN - card.height);
  } else if (remembered != null) {
    let best = null;
    for (const g of fit) {
      const at = clamp(remembered, g.top, g.bottom - card.height);
      if (best === null || Math.abs(at - remembered) < Math.abs(best - remembered)) best = at;
    }
    y = best;
  } else {
    const middle = page.height / 2;
    const distance = (g) => (middle >= g.top && middle <= g.bottom ? 0 : Math.min(Math.abs(g.top - middle), Math.abs(g.bottom - middle)));
    let best = fit[0];
    for (const g of fit) if (distance(g) < distance(best)) best = g;
    y = best.top + (best.bottom - best.top - card.height) / 2;
  }
  return { x, y: Math.round(y) };
}

// The card's place this frame, or null when it has none.
//   page: { width, height, top, bottom, left, right }; card: its size; target, menu, dock:
//   rectangles or null; position: where it was last placed; remembered: the y this step placed it
//   at before, when no target came since. The answer says whether the gaps placed it.
export function placeCard({ page, card, phase, target = null, menu = null, dock = null, position = null, remembered = null }) {
  if (page.width < card.width + 2 * MARGIN || page.height < card.height + 2 * MARGIN) return null;
  const aimed = sized(target);
  const strips = stripsOf(page);
  if (!aimed && FOLLOWING.has(phase) && position) {
    if (!menu || !overlaps(boxAt(position, card), menu)) return { ...position, gaps: false };
    const avoid = [dock, ...strips].filter(Boolean);
    const moved = besideOf(BESIDE, menu, card, page, avoid) ?? besideOf(SIDES, menu, card, page, avoid);
    return { ...(moved ?? position), gaps: false };
  }
  if (!aimed) return { ...inTheGaps(page, card, [dock, menu, ...strips].filter(Boolean), remembered), gaps: true };
  const halo = grow(aimed, HALO);
  const avoid = [dock, menu].filter(Boolean);
  let at = null;
  if (menu) at = besideOf(BESIDE, { x: menu.x, y: halo.y, width: menu.width, height: halo.height }, card, page, avoid);
  at ??= besideOf(SIDES, halo, card, page, avoid);
  return at && { ...at, gaps: false };
}

// The completion card: 12 points below the display's centre, kept inside the margins.
export function completionPlace(page) {
  const { width, height } = COMPLETION;
  return {
    x: Math.round(clamp(page.width / 2 - width / 2, MARGIN, page.width - MARGIN - width)),
    y: Math.round(clamp(page.height / 2 - height / 2 + GAP, MARGIN, page.height - MARGIN - height)),
  };
}
