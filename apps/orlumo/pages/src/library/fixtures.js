// Test-only: cards and library views as the native side answers them.
export const DAY = 24 * 60 * 60 * 1000;

let next = 0;
const hex = (n) => n.toString(16).padStart(32, '0');

export function card(over = {}) {
  next += 1;
  return {
    library: 'local',
    id: hex(next),
    title: `Guide ${next}`,
    steps: 3,
    startedAt: 1_700_000_000_000,
    savedAt: 1_700_000_000_000 + next,
    cover: null,
    unreadable: false,
    collection: null,
    runsHere: true,
    translation: null,
    ...over,
  };
}

export const unreadable = (over = {}) =>
  card({ title: '', steps: 0, startedAt: 0, unreadable: true, runsHere: false, ...over });

export function libraryView(library, over = {}) {
  return { library, on: true, away: false, name: null, folder: null, guides: 0, made: [], collections: [], ...over };
}
