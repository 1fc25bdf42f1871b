import { useEffect, useState } from 'preact/hooks';

// A small state holder that components on both sides of the frame (a section and its
// sub-page) follow.
export function createStore(initial) {
  let state = initial;
  const subscribers = new Set();
  return {
    get state() {
      return state;
    },
    set(change) {
      state = { ...state, ...change };
      for (const fn of subscribers) fn(state);
    },
    subscribe(fn) {
      subscribers.add(fn);
      return () => subscribers.delete(fn);
    },
  };
}

export function useStore(store) {
  const [state, setState] = useState(store.state);
  useEffect(() => {
    setState(store.state);
    return store.subscribe(setState);
  }, [store]);
  return state;
}
