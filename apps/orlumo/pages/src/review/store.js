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
    savedCard: null, // filled by the save panel
    polishFoundNothing: false,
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
