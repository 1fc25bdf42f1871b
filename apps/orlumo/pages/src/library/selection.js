// The selection of cards by key, as a reducer over the shown order: the selected keys (in the
// order they were picked), the anchor of Shift-clicks, and the selection mode of the Select button.

export const NO_SELECTION = Object.freeze({ selected: [], anchor: null, mode: false });

// Selecting: in selection mode, or with two cards or more selected.
export const isSelecting = (s) => s.mode || s.selected.length >= 2;

const only = (s, key) => ({ ...s, selected: [key], anchor: key });

// Actions:
//   { type: 'click', key, primary, shift, order }   a click on a card
//   { type: 'only', key }                           one card alone (a menu, a new copy)
//   { type: 'background' }                          a click on the grid's background
//   { type: 'mode' }                                the Select / Done button
//   { type: 'all', order }                          the primary modifier and A
//   { type: 'clear' }                               the query changed
//   { type: 'leave' }                               another place, Escape, an operation's end
//   { type: 'shown', order }                        the shown cards changed
//   { type: 'drop', key }                           a card that left (deleted)
export function selectionReducer(s, action) {
  switch (action.type) {
    case 'click': {
      const { key, order } = action;
      if (action.shift && s.anchor !== null) {
        const from = order.indexOf(s.anchor);
        const to = order.indexOf(key);
        if (from >= 0 && to >= 0) {
          const range = order.slice(Math.min(from, to), Math.max(from, to) + 1);
          return { ...s, selected: [...s.selected, ...range.filter((k) => !s.selected.includes(k))], anchor: key };
        }
      }
      if (isSelecting(s) || action.primary) {
        const selected = s.selected.includes(key) ? s.selected.filter((k) => k !== key) : [...s.selected, key];
        return { ...s, selected, anchor: key };
      }
      return only(s, key);
    }
    case 'only':
      return only(s, action.key);
    case 'background':
      return s.selected.length === 0 ? s : { ...s, selected: [], anchor: null };
    case 'mode':
      return s.mode ? NO_SELECTION : { ...NO_SELECTION, mode: true };
    case 'all':
      return { ...s, selected: [...action.order], anchor: action.order[0] ?? null };
    case 'clear':
      return s.selected.length === 0 && s.anchor === null ? s : { ...s, selected: [], anchor: null };
    case 'leave':
      return s === NO_SELECTION ? s : NO_SELECTION;
    case 'shown': {
      if (!isSelecting(s)) return s;
      const selected = s.selected.filter((k) => action.order.includes(k));
      if (selected.length === s.selected.length) return s;
      return { ...s, selected, anchor: action.order.includes(s.anchor) ? s.anchor : null };
    }
    case 'drop':
      if (!s.selected.includes(action.key)) return s;
      return { ...s, selected: s.selected.filter((k) => k !== action.key), anchor: s.anchor === action.key ? null : s.anchor };
    default:
      return s;
  }
}
