import { describe, expect, it } from 'vitest';
import { flipPlan } from './flip.js';

const at = (entries) => new Map(entries.map(([key, x, y]) => [key, { x, y, width: 100, height: 80 }]));

describe('the grid\u2019s moves', () => {
  it('enters new items, glides moved cards, replays moved headings and lets the rest go', () => {
    const before = at([['library:local', 0, 0], ['group:local:all', 0, 20], ['local:a', 0, 40], ['local:b', 110, 40], ['local:c', 220, 40]]);
    const after = at([['library:local', 0, 0], ['group:local:all', 0, 30], ['local:b', 0, 50], ['local:c', 220, 40], ['local:d', 110, 50]]);
    expect(flipPlan(before, after)).toEqual({
      enter: ['local:d'],
      glide: [{ key: 'local:b', dx: 110, dy: -10 }],
      replay: ['group:local:all'],
      exit: ['local:a'],
    });
  });

  it('plays nothing when nothing moved beyond half a pixel', () => {
    const before = at([['local:a', 0, 0]]);
    expect(flipPlan(before, at([['local:a', 0.4, 0.4]]))).toEqual({ enter: [], glide: [], replay: [], exit: [] });
  });
});
