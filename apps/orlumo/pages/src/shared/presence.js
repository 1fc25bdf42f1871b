import { useEffect, useState } from 'preact/hooks';

export const reducedMotion = () => !!globalThis.matchMedia?.('(prefers-reduced-motion: reduce)').matches;

// A value that, once gone, stays drawn for `ms` as closing (at once with reduced motion):
// [shown, closing].
export function useClosing(value, ms) {
  const [last, setLast] = useState(value);
  useEffect(() => {
    if (value) return setLast(value);
    if (!last) return undefined;
    if (reducedMotion()) return setLast(null);
    const timer = setTimeout(() => setLast(null), ms);
    return () => clearTimeout(timer);
  }, [value]);
  return value ? [value, false] : [last, !!last];
}
