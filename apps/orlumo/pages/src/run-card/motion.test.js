import { describe, expect, it } from 'vitest';
import { CARD_KEYS, HALO_KEYS, glide, glideShare, jumps } from './glide.js';
import { dockRect, dockSide } from './dock-side.js';

describe('gliding', () => {
  it.each([
    ['one frame', 16.67, false, 0.15],
    ['the first frame, however late', 500, true, 0.15],
    ['a late frame, capped at 100 ms', 400, false, 1 - 0.85 ** (100 / 16.67)],
    ['no time', 0, false, 0],
  ])('%s covers its share of the distance', (_why, ms, first, share) => {
    expect(glideShare(ms, first)).toBeCloseTo(share, 6);
  });

  it('lands each key within half a point, and arrives when all did', () => {
    expect(glide({ x: 0, y: 0 }, { x: 100, y: 0.4 }, 0.15, CARD_KEYS)).toEqual({ at: { x: 15, y: 0.4 }, arrived: false });
    expect(glide({ x: 99.6, y: 10 }, { x: 100, y: 10.4 }, 0.15, CARD_KEYS)).toEqual({ at: { x: 100, y: 10.4 }, arrived: true });
    const halo = glide({ x: 0, y: 0, width: 10, height: 10 }, { x: 0, y: 0, width: 10, height: 20 }, 1, HALO_KEYS);
    expect(halo.arrived).toBe(true);
  });

  it.each([
    ['350 points across a 1000-point page', { x: 350, y: 0 }, false],
    ['351 points across', { x: 351, y: 0 }, true],
    ['281 points down an 800-point page', { x: 0, y: 281 }, true],
    ['from nowhere', null, true],
  ])('the halo jumps when its target moved %s: %s', (_why, to, want) => {
    const page = { width: 1000, height: 800 };
    const before = { x: 0, y: 0, width: 20, height: 20 };
    expect(to ? jumps(before, { ...before, ...to }, page) : jumps(null, before, page)).toBe(want);
  });
});

describe('the dock', () => {
  const page = { width: 1000, height: 800, top: 24, bottom: 70, left: 0, right: 0 };
  const size = { width: 460, height: 46 };

  it('stands centred 16 points inside the visible part', () => {
    expect(dockRect(page, size, 'bottom')).toEqual({ x: 270, y: 668, width: 460, height: 46 });
    expect(dockRect(page, size, 'top')).toEqual({ x: 270, y: 40, width: 460, height: 46 });
  });

  it.each([
    ['nothing under either place', [null, null], 'bottom'],
    ['a target under the bottom dock', [{ x: 300, y: 670, width: 100, height: 30 }, null], 'top'],
    ['a target under the top dock', [{ x: 300, y: 50, width: 100, height: 30 }, null], 'bottom'],
    ['a target under both, more under the bottom', [{ x: 300, y: 60, width: 100, height: 654 }, null], 'top'],
    ['a target under both alike: the menu decides', [{ x: 300, y: 0, width: 100, height: 800 }, { x: 600, y: 650, width: 100, height: 30 }],
      'top'],
    ['the target decides before the menu', [{ x: 300, y: 40, width: 100, height: 20 }, { x: 600, y: 40, width: 100, height: 630 }],
      'bottom'],
  ])('%s: %s', (_why, obstacles, side) => {
    expect(dockSide(page, size, obstacles)).toBe(side);
  });
});
