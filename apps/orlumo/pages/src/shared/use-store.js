import { useEffect, useState } from 'preact/hooks';

// Follows a store that has get() and subscribe(watcher).
export function useStore(store) {
  const [state, setState] = useState(store.get());
  useEffect(() => {
    setState(store.get());
    return store.subscribe(setState);
  }, [store]);
  return state;
}
