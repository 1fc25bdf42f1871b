// The review page's state in one place: components read it, the follower and the edit channel
// change it.
import { emptyAbout } from './model.js';

export function initialState() {
  return {
    steps: [],
    phase: 'idle',
    about: emptyAbout(),
    capturing: false, // a recapture or an added step is being recorded
    busy: false,
    problem: null,
    chosen: 0,
    chosenText: null, // a text step's seq
    confirm: null, // { kind: 'remove' | 'merge' | 'removeText', index, seq }
    savedCard: null, // { title, guide, steps } after a save
    polishFoundNothing: false,
    // The picture tools: the active tool, the pending picture jobs, a covering run's progress
    // and whether a text search runs.
    tool: null,
    pending: [], // [{ id, seq, area, zoom }]
    progress: null, // { done, total }
    searching: false,
    // The save panel.
    saveState: null, // { title, zoomEnabled, steps, editing }
    places: [], // the libraries offered
    place: null, // { library, collection }
    saving: false,
    saveFailure: null, // a word key
    adding: null, // the add dialog: { rows, loading, query, chosen }
    // The polish.
    polish: { running: false, suggestions: [], reviewing: false },
  };
}

export function createStore(state = initialState()) {
  let current = state;
  const watchers = new Set();
  return {
    get: () => current,
    set(patch) {
      const next = typeof patch === 'function' ? patch(current) : patch;
      current = { ...current, ...next };
      for (const w of [...watchers]) w(current);
    },
    subscribe(watcher) {
      watchers.add(watcher);
      return () => watchers.delete(watcher);
    },
  };
}
