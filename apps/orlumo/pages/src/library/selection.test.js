import { describe, expect, it } from 'vitest';
import { NO_SELECTION, isSelecting, selectionReducer } from './selection.js';

const order = ['c1', 'c2', 'c3', 'c4', 'c5', 'c6'];
const click = (key, more = {}) => ({ type: 'click', key, order, primary: false, shift: false, ...more });
const run = (actions, from = NO_SELECTION) => actions.reduce(selectionReducer, from);
const picked = (s) => [...s.selected].sort();

describe('the selection', () => {
  it.each([
    ['a click selects that card alone', [click('c2'), click('c4')], ['c4'], 'c4', false],
    ['the primary modifier adds and removes', [click('c2'), click('c4', { primary: true }), click('c5', { primary: true }), click('c2', { primary: true })], ['c4', 'c5'], 'c2', false],
    ['Shift adds the range from the anchor', [click('c2'), click('c5', { shift: true })], ['c2', 'c3', 'c4', 'c5'], 'c5', false],
    ['Shift backwards', [click('c5'), click('c2', { shift: true })], ['c2', 'c3', 'c4', 'c5'], 'c2', false],
    ['Shift 2 to 5, then the primary modifier on 3', [click('c2'), click('c5', { shift: true }), click('c3', { primary: true })], ['c2', 'c4', 'c5'], 'c3', false],
    ['Shift without an anchor is a plain click', [click('c3', { shift: true })], ['c3'], 'c3', false],
    ['a plain click while two are selected toggles', [click('c1'), click('c2', { primary: true }), click('c3')], ['c1', 'c2', 'c3'], 'c3', false],
    ['a plain click in selection mode toggles', [{ type: 'mode' }, click('c1'), click('c2'), click('c1')], ['c2'], 'c1', true],
    ['the background clears, the mode stays', [{ type: 'mode' }, click('c1'), { type: 'background' }], [], null, true],
    ['Select enters the mode with nothing selected', [click('c1'), { type: 'mode' }], [], null, true],
    ['Done leaves the mode and clears', [{ type: 'mode' }, click('c1'), click('c2'), { type: 'mode' }], [], null, false],
    ['all shown cards, the first the anchor', [{ type: 'all', order: ['c3', 'c1'] }], ['c1', 'c3'], 'c3', false],
    ['a query change clears, the mode stays', [{ type: 'mode' }, click('c1'), { type: 'clear' }], [], null, true],
    ['another place leaves the mode', [{ type: 'mode' }, click('c1'), { type: 'leave' }], [], null, false],
    ['one card alone', [click('c1'), click('c2', { primary: true }), { type: 'only', key: 'c4' }], ['c4'], 'c4', false],
    ['a card that left', [click('c1'), click('c2', { primary: true }), { type: 'drop', key: 'c2' }], ['c1'], null, false],
  ])('%s', (_meaning, actions, selected, anchor, mode) => {
    const s = run(actions);
    expect(picked(s)).toEqual(selected);
    expect(s.anchor).toBe(anchor);
    expect(s.mode).toBe(mode);
  });

  it('while selecting, cards no longer shown leave the selection', () => {
    const several = run([click('c1'), click('c2', { primary: true }), click('c3', { primary: true })]);
    const after = selectionReducer(several, { type: 'shown', order: ['c2', 'c4'] });
    expect(after.selected).toEqual(['c2']);
    expect(after.anchor).toBe(null);
  });

  it('keeps one selected card that is not shown yet, as a new copy is before the reload', () => {
    const one = run([{ type: 'only', key: 'local:new' }]);
    expect(selectionReducer(one, { type: 'shown', order })).toBe(one);
    expect(isSelecting(one)).toBe(false);
  });
});
