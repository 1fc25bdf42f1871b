import { describe, expect, it } from 'vitest';
import { completionPlace, gapsOf, placeCard } from './placement.js';
import { dockRect } from './dock-side.js';

const page = { width: 1000, height: 800, top: 24, bottom: 0, left: 0, right: 0 };
const card = { width: 320, height: 140 };
const dock = dockRect(page, { width: 460, height: 46 }, 'bottom');
const at = (x, y, gaps = false) => ({ x, y, gaps });

describe('the card beside a target', () => {
  it.each([
    ['below the halo, centred on it', { x: 400, y: 100, width: 100, height: 30 }, null, null, at(290, 148)],
    ['above, when below leaves the margins', { x: 400, y: 700, width: 100, height: 30 }, null, null, at(290, 542)],
    ['right, when neither below nor above fits', { x: 100, y: 50, width: 100, height: 700 }, null, null, at(218, 330)],
    ['left, last', { x: 800, y: 50, width: 150, height: 700 }, null, null, at(462, 330)],
    ['above, when every place below lies on the dock', { x: 400, y: 560, width: 100, height: 30 }, null, dock, at(290, 402)],
    // Beside the menu, at the target's height.
    ['right of the menu first', { x: 110, y: 100, width: 180, height: 20 }, { x: 100, y: 30, width: 200, height: 300 }, null,
      at(312, 40)],
    ['left of a menu at the right edge', { x: 710, y: 100, width: 180, height: 20 }, { x: 700, y: 30, width: 280, height: 300 },
      null, at(368, 40)],
    // Neither side of a full-width menu: the halo's sides, whose candidates along the right one
    // end pushed to the bottom margin.
    ['pushed to a margin when only that is clear', { x: 10, y: 100, width: 180, height: 20 },
      { x: 0, y: 30, width: 1000, height: 300 }, null, at(208, 652)],
  ])('%s', (_why, target, menu, avoidDock, want) => {
    expect(placeCard({ page, card, phase: 'showing', target, menu, dock: avoidDock })).toEqual(want);
  });

  it.each([
    ['a page narrower than the card and its margins', { ...page, width: 335 }, { x: 10, y: 10, width: 10, height: 10 }],
    ['a page lower than the card and its margins', { ...page, height: 155 }, { x: 10, y: 10, width: 10, height: 10 }],
    ['a target that fills the page', page, { x: 0, y: 0, width: 1000, height: 800 }],
  ])('has no place on %s', (_why, small, target) => {
    expect(placeCard({ page: small, card, phase: 'showing', target })).toBeNull();
  });

  it('takes a target of no size for none', () => {
    const none = placeCard({ page, card, phase: 'notFound', target: { x: 500, y: 500, width: 0, height: 0 }, dock });
    expect(none).toEqual(at(340, 311, true));
  });
});

describe('the card without a target', () => {
  const menu = { x: 300, y: 300, width: 400, height: 200 };
  it.each([
    ['centred in the gap that holds the middle', {}, at(340, 311, true)],
    ['kept at the y this step placed it at', { remembered: 100 }, at(340, 100, true)],
    ['that y clamped into its gap', { remembered: 700 }, at(340, 586, true)],
    ['the first of two gaps as near the middle', { menu }, at(340, 92, true)],
    ['the last y clamped into the nearest gap', { menu, remembered: 600 }, at(340, 586, true)],
    ['centred when no gap is tall enough', { menu: { x: 0, y: 0, width: 1000, height: 800 } }, at(340, 330, true)],
  ])('%s', (_why, over, want) => {
    expect(placeCard({ page, card, phase: 'notFound', dock, ...over })).toEqual(want);
  });

  it('lists the gaps of the column between the strips, the dock and the menu', () => {
    const strips = [{ x: 0, y: 0, width: 1000, height: 24 }];
    expect(gapsOf(page, 340, 320, [dock, ...strips])).toEqual([{ top: 36, bottom: 726 }]);
    expect(gapsOf(page, 340, 320, [dock, ...strips, { x: 0, y: 300, width: 339, height: 100 }])).toEqual([
      { top: 36, bottom: 726 },
    ]);
  });

  it.each([
    ['stays where it stands', { x: 340, y: 311 }, null, at(340, 311)],
    ['moves right of a menu that came over it', { x: 340, y: 311 }, { x: 300, y: 250, width: 200, height: 300 }, at(512, 330)],
    ['moves below a full-width menu', { x: 340, y: 311 }, { x: 0, y: 250, width: 1000, height: 300 }, at(340, 562)],
    ['stays when nothing around the menu is free', { x: 340, y: 311 }, { x: 0, y: 30, width: 1000, height: 760 }, at(340, 311)],
  ])('while looking, %s', (_why, position, menu, want) => {
    expect(placeCard({ page, card, phase: 'looking', position, menu, dock })).toEqual(want);
  });
});

describe('the completion card', () => {
  it('stands 12 points below the centre, inside the margins', () => {
    expect(completionPlace({ width: 1000, height: 800 })).toEqual({ x: 340, y: 352 });
    expect(completionPlace({ width: 300, height: 100 })).toEqual({ x: 8, y: 8 });
  });
});
