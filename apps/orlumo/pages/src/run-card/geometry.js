// Rectangles in card coordinates: points from the top-left corner of the card's display, which
// are also the page's CSS pixels.

export const grow = (r, by) => ({ x: r.x - by, y: r.y - by, width: r.width + 2 * by, height: r.height + 2 * by });

// Open overlap: rectangles that only touch do not overlap.
export const overlaps = (a, b) =>
  a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;

export function overlapArea(a, b) {
  const w = Math.min(a.x + a.width, b.x + b.width) - Math.max(a.x, b.x);
  const h = Math.min(a.y + a.height, b.y + b.height) - Math.max(a.y, b.y);
  return w > 0 && h > 0 ? w * h : 0;
}

// Within lo and hi; lo where the two cross.
export const clamp = (v, lo, hi) => Math.max(lo, Math.min(v, hi));

// The page: the view's area (the card's display and its insets), else the window's size.
export function pageOf(view, fallback) {
  const a = view?.area;
  if (a) return { width: a.width, height: a.height, top: a.top, bottom: a.bottom, left: a.left, right: a.right };
  return { width: fallback.width, height: fallback.height, top: 0, bottom: 0, left: 0, right: 0 };
}

// The page less its insets (the menu bar and the Dock).
export const visiblePart = (page) => ({
  x: page.left,
  y: page.top,
  width: Math.max(0, page.width - page.left - page.right),
  height: Math.max(0, page.height - page.top - page.bottom),
});

// The strips above and below the visible part.
export const stripsOf = (page) => [
  { x: 0, y: 0, width: page.width, height: page.top },
  { x: 0, y: page.height - page.bottom, width: page.width, height: page.bottom },
];

// A rectangle the halo or the card may stand around: a target with some width or height.
export const sized = (r) => (r && (r.width !== 0 || r.height !== 0) ? r : null);
