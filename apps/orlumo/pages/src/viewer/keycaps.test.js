import { describe, expect, it } from 'vitest';
import { keyCaps } from './keycaps.js';

describe('key caps', () => {
  it.each([
    ['Press ⌘⇧T', ['⌘', '⇧', 'T']],
    ['Drücke Ctrl+Shift+T', ['Ctrl', 'Shift', 'T']],
    ['Appuie sur ⌥Return', ['⌥', 'Return']],
    ['Pulsa ⌃⌘Space', ['⌃', '⌘', 'Space']],
    ['Premi Esc', ['Esc']],
    ['Press +', ['+']],
    ['Press ', []],
    ['Click Save', []],
    ['Pressing on', []],
  ])('%s', (title, want) => {
    expect(keyCaps(title)).toEqual(want);
  });
});
