// Rows of a chooser pane as they come and go: a row not in the opening's first list arrives;
// a row that goes stays 150 ms as leaving, at its old place.
import { useEffect, useLayoutEffect, useRef, useState } from 'preact/hooks';

export const LEAVING_MS = 150;

// The rows to draw now, from the rows drawn before and the items of now; each
// { key, item, arriving, leavingUntil } (leavingUntil null for a row that stays).
export function nextRows(drawn, items, keyOf, first, now) {
  const keys = new Set(items.map(keyOf));
  const rows = items.map((item) => {
    const key = keyOf(item);
    return { key, item, arriving: !first.has(key), leavingUntil: null };
  });
  drawn.forEach((row, index) => {
    if (keys.has(row.key)) return;
    const leavingUntil = row.leavingUntil ?? now + LEAVING_MS;
    if (leavingUntil <= now) return;
    rows.splice(Math.min(index, rows.length), 0, { ...row, arriving: false, leavingUntil });
  });
  return rows;
}

// The rows of `items` (null while nothing is listed) for one opening of the chooser.
export function useRows(items, keyOf, opening, now = () => Date.now()) {
  const held = useRef({ opening: null, first: null, rows: [] });
  const [, redraw] = useState(0);
  const h = held.current;
  if (h.opening !== opening) Object.assign(h, { opening, first: null, rows: [] });
  if (items && h.first === null) h.first = new Set(items.map(keyOf));
  const at = now();
  h.rows = nextRows(h.rows, items ?? [], keyOf, h.first ?? new Set(), at);
  const ends = h.rows.filter((r) => r.leavingUntil !== null).map((r) => r.leavingUntil);
  const next = ends.length ? Math.min(...ends) : null;
  useEffect(() => {
    if (next === null) return undefined;
    const timer = setTimeout(() => redraw((n) => n + 1), Math.max(0, next - now()) + 1);
    return () => clearTimeout(timer);
  }, [next]);
  return h.rows;
}

// The side shown and, for 120 ms after a change, the side leaving.
export const PANE_CHANGE_MS = 120;

export function usePaneChange(side) {
  const [leaving, setLeaving] = useState(null);
  const previous = useRef(side);
  useLayoutEffect(() => {
    if (previous.current === side) return undefined;
    setLeaving(previous.current);
    previous.current = side;
    const timer = setTimeout(() => setLeaving(null), PANE_CHANGE_MS);
    return () => clearTimeout(timer);
  }, [side]);
  return leaving === side ? null : leaving;
}
