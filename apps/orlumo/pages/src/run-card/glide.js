// One animation frame of the halo and the card moving towards where they belong.

export const FRAME_MS = 16.67;
const MOST_MS = 100;
const NEAR = 0.5;
// A halo whose target moved this far (of the page's width or height) jumps there.
const JUMP = 0.35;

// The share of the distance one frame covers: elapsed is capped at 100 ms, and the first frame
// counts as one of 16.67 ms.
export function glideShare(elapsedMs, first = false) {
  const ms = first ? FRAME_MS : Math.min(Math.max(elapsedMs, 0), MOST_MS);
  return 1 - 0.85 ** (ms / FRAME_MS);
}

// `from` moved by `share` towards `to` on the given keys; each key within half a point lands.
export function glide(from, to, share, keys) {
  const out = { ...to };
  let arrived = true;
  for (const k of keys) {
    const v = from[k] + (to[k] - from[k]) * share;
    if (Math.abs(to[k] - v) <= NEAR) out[k] = to[k];
    else {
      out[k] = v;
      arrived = false;
    }
  }
  return { at: out, arrived };
}

export const HALO_KEYS = ['x', 'y', 'width', 'height'];
export const CARD_KEYS = ['x', 'y'];

// Whether the halo's target moved by more than 35 % of the page's width or height.
export function jumps(before, after, page) {
  if (!before) return true;
  return Math.abs(after.x - before.x) > JUMP * page.width || Math.abs(after.y - before.y) > JUMP * page.height;
}
