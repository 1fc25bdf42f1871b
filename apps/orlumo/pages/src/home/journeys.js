// The Journeys view's words and filter: pure, words passed in.

export const journeyKey = (guide) => `${guide.library}:${guide.id}`;

const appsOf = (guide) => (Array.isArray(guide?.apps) ? guide.apps.map(String) : []);

// Keeps a guide when every word of the search occurs in its title and app names, in any case
// and order.
export function filterJourneys(list, search) {
  const words = String(search ?? '')
    .split(/\p{White_Space}+/u)
    .filter(Boolean)
    .map((w) => w.toLowerCase());
  if (words.length === 0) return list;
  return list.filter((guide) => {
    const haystack = [String(guide?.title ?? ''), ...appsOf(guide)].join(' ').toLowerCase();
    return words.every((w) => haystack.includes(w));
  });
}

// The line under a guide's title: its apps, then its step count.
export function journeyLine({ tn }, guide) {
  const steps = tn('common.steps', Number(guide?.stepCount) || 0);
  const apps = appsOf(guide);
  return apps.length ? `${apps.join(', ')} · ${steps}` : steps;
}

export { runLine } from '../shared/run-words.js';
