// What the page tells the native side with "run_hit_areas": where presses must reach the page.

// A box as reported: x and y rounded down, width and height rounded up.
export const boxOf = (r) => ({ x: Math.floor(r.x), y: Math.floor(r.y), width: Math.ceil(r.width), height: Math.ceil(r.height) });

// The lightbox takes the whole page; otherwise the card (when shown) and the dock (when shown).
export function hitReport({ page, card = null, dock = null, lightbox = false }) {
  if (lightbox) return { areas: [boxOf({ x: 0, y: 0, width: page.width, height: page.height })], dock: null, screenshot: true };
  const areas = [card, dock].filter(Boolean).map(boxOf);
  return { areas, dock: dock ? boxOf(dock) : null, screenshot: false };
}

// The report's text, compared with the last one sent.
export const reportText = (report) => JSON.stringify(report);
