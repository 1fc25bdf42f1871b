import { describe, expect, it } from 'vitest';
import { dropIndex, liftedTop, makeRoom, outsideRail, railKey, scrollBy, dragStarted, armsDrag } from './rail.js';

describe('rail keys', () => {
  const on = (index, count = 3, editable = true) => ({ index, count, editable });
  it.each([
    ['Down chooses the next', { key: 'ArrowDown' }, on(0), { choose: 1 }],
    ['Up chooses the previous', { key: 'ArrowUp' }, on(2), { choose: 1 }],
    ['Up on the first does nothing', { key: 'ArrowUp' }, on(0), null],
    ['Down on the last does nothing', { key: 'ArrowDown' }, on(2), null],
    ['Alt+Up moves the step up', { key: 'ArrowUp', altKey: true }, on(1), { move: { from: 1, to: 0 } }],
    ['Alt+Down moves it down', { key: 'ArrowDown', altKey: true }, on(1), { move: { from: 1, to: 2 } }],
    ['Alt+Down on the last does nothing', { key: 'ArrowDown', altKey: true }, on(2), null],
    ['Delete asks', { key: 'Delete' }, on(1), { ask: 1 }],
    ['Backspace asks', { key: 'Backspace' }, on(0), { ask: 0 }],
    ['Ctrl does nothing', { key: 'Delete', ctrlKey: true }, on(1), null],
    ['Meta does nothing', { key: 'ArrowDown', metaKey: true }, on(1), null],
    ['Shift does nothing', { key: 'ArrowUp', shiftKey: true, altKey: true }, on(1), null],
    ['while recording Delete does nothing', { key: 'Delete' }, on(1, 3, false), null],
    ['while recording Alt moves nothing', { key: 'ArrowUp', altKey: true }, on(1, 3, false), null],
    ['while recording Down still chooses', { key: 'ArrowDown' }, on(1, 3, false), { choose: 2 }],
    ['other keys do nothing', { key: 'Enter' }, on(1), null],
  ])('%s', (_, event, where, want) => expect(railKey(event, where)).toEqual(want));
});

describe('dragging a row', () => {
  // Four rows 40 px tall: centres at 20, 60, 100, 140.
  const centres = [20, 60, 100, 140];
  it.each([
    ['not past the next centre', 0, 59, 0],
    ['past the next centre', 0, 61, 1],
    ['to the end', 0, 200, 3],
    ['up past one centre', 3, 99, 2],
    ['up to the top', 3, 0, 0],
  ])('drops by centres: %s', (_, from, centre, want) => expect(dropIndex(from, centre, centres)).toBe(want));

  it.each([
    [3, false],
    [4, false],
    [5, true],
    [-5, true],
  ])('starts after 4 px: %i px moved is %s', (dy, want) => expect(dragStarted(100, 100 + dy)).toBe(want));

  it.each([
    [{ button: 0 }, true],
    [{ button: 2 }, false],
    [{ button: 0, shiftKey: true }, false],
    [{ button: 0, altKey: true }, false],
  ])('a press %j arms: %s', (e, want) => expect(armsDrag(e)).toBe(want));

  it('keeps the lifted row between the first and last rows', () => {
    expect([liftedTop(-30, 0, 120), liftedTop(50, 0, 120), liftedTop(400, 0, 120)]).toEqual([0, 50, 120]);
  });

  const rail = { left: 0, right: 240, top: 100, bottom: 500 };
  it.each([
    [-1, true],
    [0, false],
    [240, false],
    [241, true],
  ])('a pointer at x %i is outside: %s', (x, want) => expect(outsideRail(x, rail)).toBe(want));

  it.each([
    ['in the middle', 300, rail, 0],
    ['at the top edge', 100, rail, -12],
    ['above the rail', 50, rail, -12],
    ['half into the top band', 116, rail, -6],
    ['on the bottom band\u2019s inner line', 468, rail, 0],
    ['a pixel into the bottom band', 469, rail, 0.375],
    ['at the bottom edge', 500, rail, 12],
    ['a short rail never scrolls', 100, { ...rail, bottom: 164 }, 0],
  ])('scrolls %s', (_, y, box, want) => expect(scrollBy(y, box)).toBeCloseTo(want));

  it('makes room for the lifted row', () => {
    expect([0, 1, 2, 3].map((i) => makeRoom(i, 0, 2, 40))).toEqual([0, -40, -40, 0]);
    expect([0, 1, 2, 3].map((i) => makeRoom(i, 3, 1, 40))).toEqual([0, 40, 40, 0]);
  });
});
