// The grid's moves: every item carries a flip key; after each change a new item enters, a moved
// card glides from its old place, a moved heading enters again, and an item that left fades out
// as a ghost at its old place. Nothing moves when the user prefers reduced motion.

export const EXIT_MS = 160;
const GLIDE_MS = 220;
const ENTER_MS = 180;
const EASE = 'cubic-bezier(0.2, 0, 0, 1)';

// Section heads and group headings enter again rather than glide.
export const isHeading = (key) => key.startsWith('library:') || key.startsWith('group:');

const moved = (a, b) => Math.abs(a.x - b.x) > 0.5 || Math.abs(a.y - b.y) > 0.5;

// What to play between two measures of the items' places (key → { x, y, width, height }).
export function flipPlan(before, after) {
  const plan = { enter: [], glide: [], replay: [], exit: [] };
  for (const [key, place] of after) {
    const old = before.get(key);
    if (!old) plan.enter.push(key);
    else if (!moved(old, place)) continue;
    else if (isHeading(key)) plan.replay.push(key);
    else plan.glide.push({ key, dx: old.x - place.x, dy: old.y - place.y });
  }
  for (const key of before.keys()) if (!after.has(key)) plan.exit.push(key);
  return plan;
}

const ENTER = [
  { opacity: 0, transform: 'scale(0.96)' },
  { opacity: 1, transform: 'none' },
];
const EXIT = [
  { opacity: 1, transform: 'none' },
  { opacity: 0, transform: 'scale(0.96)' },
];

const play = (el, frames, duration, more = {}) =>
  typeof el?.animate === 'function' ? el.animate(frames, { duration, easing: EASE, ...more }) : null;

// Drives one grid: `update` after every render, `resized` when the grid's size changed.
export function createFlip({ reduced = () => false } = {}) {
  let grid = null;
  let ghosts = null;
  let places = null;
  let nodes = new Map();
  const timers = new Set();

  function read() {
    const at = new Map();
    const found = new Map();
    if (!grid) return { at, found };
    for (const el of grid.querySelectorAll(':scope > [data-flip]')) {
      const key = el.dataset.flip;
      at.set(key, { x: el.offsetLeft, y: el.offsetTop, width: el.offsetWidth, height: el.offsetHeight });
      found.set(key, el);
    }
    return { at, found };
  }

  function ghost(key, place) {
    const old = nodes.get(key);
    if (!old || !ghosts) return;
    const copy = old.cloneNode(true);
    copy.removeAttribute('data-flip');
    copy.classList.add('qx-ghost');
    copy.setAttribute('aria-hidden', 'true');
    copy.inert = true;
    Object.assign(copy.style, {
      position: 'absolute',
      left: `${place.x}px`,
      top: `${place.y}px`,
      width: `${place.width}px`,
      height: `${place.height}px`,
      margin: '0',
      pointerEvents: 'none',
    });
    ghosts.append(copy);
    play(copy, EXIT, EXIT_MS, { fill: 'forwards' });
    const timer = setTimeout(() => {
      timers.delete(timer);
      copy.remove();
    }, EXIT_MS);
    timers.add(timer);
  }

  return {
    attach(gridElement, ghostLayer) {
      grid = gridElement;
      ghosts = ghostLayer;
      places = null;
    },
    update() {
      const { at, found } = read();
      if (places && !reduced()) {
        const plan = flipPlan(places, at);
        for (const key of [...plan.enter, ...plan.replay]) play(found.get(key), ENTER, ENTER_MS);
        for (const { key, dx, dy } of plan.glide)
          play(found.get(key), [{ transform: `translate(${dx}px, ${dy}px)` }, { transform: 'none' }], GLIDE_MS);
        for (const key of plan.exit) ghost(key, places.get(key));
      }
      places = at;
      nodes = found;
    },
    // The places as they are now, with nothing played.
    resized() {
      const { at, found } = read();
      places = at;
      nodes = found;
    },
    detach() {
      for (const timer of timers) clearTimeout(timer);
      timers.clear();
      ghosts?.replaceChildren();
      grid = null;
      ghosts = null;
      places = null;
      nodes = new Map();
    },
  };
}
