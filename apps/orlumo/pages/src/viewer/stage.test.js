import { describe, expect, it } from 'vitest';
import { camera, frameBox, innerArea, keyBubble, stepBubble } from './stage.js';
import { viewStep } from './fixtures.js';

const frame = (pixelWidth, pixelHeight, scale = 1) => ({ url: 'qxlib://localhost/x', pixelWidth, pixelHeight, scale, boxes: [] });

describe('the frame box', () => {
  it.each([
    ['a wide frame in a tall area', { width: 952, height: 568 }, frame(1600, 900), { width: 952, height: 536 }],
    ['a tall frame', { width: 952, height: 568 }, frame(900, 1600), { width: 320, height: 568 }],
    ['no step: 16:10', { width: 800, height: 800 }, null, { width: 800, height: 500 }],
    ['a frame of no height counts one pixel high', { width: 100, height: 100 }, frame(1, 0), { width: 100, height: 100 }],
    ['an empty area', { width: 0, height: 300 }, frame(1600, 900), { width: 0, height: 0 }],
  ])('%s', (_, area, f, want) => {
    expect(frameBox(area, f)).toEqual(want);
  });

  it('is the stage less 24 and 16 points, or the whole stage in full screen', () => {
    expect(innerArea(1000, 600)).toEqual({ width: 952, height: 568 });
    expect(innerArea(1000, 600, { fullScreen: true })).toEqual({ width: 1000, height: 600 });
    expect(innerArea(20, 10)).toEqual({ width: 0, height: 0 });
  });
});

describe('the camera', () => {
  const box = { width: 1000, height: 600 };
  it.each([
    ['zoom off for the guide', false, { zoom: true }, { scale: 1, tx: 0, ty: 0 }],
    ['a key step', true, { zoom: true, action: 'key' }, { scale: 1, tx: 0, ty: 0 }],
    ['a step that does not ask', true, { zoom: false }, { scale: 1, tx: 0, ty: 0 }],
    ['the focal (90 %, 10 %) at 1.6, clamped to the picture', true, { zoom: true, clickX: 90, clickY: 10 }, { scale: 1.6, tx: -600, ty: 0 }],
    ['aimed at the zoom region’s centre', true, { zoom: true, clickX: 90, clickY: 10, zoomRegion: { x: 40, y: 40, width: 20, height: 20 } }, { scale: 1.6, tx: -300, ty: -180 }],
  ])('%s', (_, zoomEnabled, over, want) => {
    const cam = camera(viewStep(1, over), zoomEnabled, box);
    for (const [key, value] of Object.entries(want)) expect(cam[key]).toBeCloseTo(value, 6);
  });

  it('puts the focal point where the move takes it', () => {
    const cam = camera(viewStep(1, { zoom: true, clickX: 90, clickY: 10 }), true, box);
    expect(cam.focal.xPct).toBeCloseTo(84, 6);
    expect(cam.focal.yPct).toBeCloseTo(16, 6);
  });
});

describe('the bubble', () => {
  const box = { width: 1000, height: 600 };
  const still = { scale: 1, tx: 0, ty: 0 };
  const place = (over, height = 120, b = box) => {
    const step = viewStep(1, over);
    return stepBubble({ step, box: b, cam: { ...still, focal: { xPct: step.clickX, yPct: step.clickY } }, height });
  };

  it('sits above a target with room above, its arrow on its lower edge at the click', () => {
    const p = place({ clickX: 50, clickY: 70, targetRect: { x: 45, y: 65, width: 10, height: 10 } });
    expect(p.below).toBe(false);
    // p = 1000 / 720 points; margin = max(3, 13.9) + 3
    const margin = (10 * 1000) / 720 + 3;
    expect(p.top).toBeCloseTo(0.65 * 600 - margin - 22 - 120, 6);
    expect(p.left).toBe(350);
    expect(p.arrow).toEqual({ x: 150, edge: 'bottom' });
  });

  it('goes below the ring of a target near the top', () => {
    const p = place({ clickX: 50, clickY: 5, targetRect: { x: 45, y: 2, width: 10, height: 6 } });
    const margin = (10 * 1000) / 720 + 3;
    expect(p.below).toBe(true);
    expect(p.top).toBeCloseTo(0.08 * 600 + margin + 22, 6);
    expect(p.arrow.edge).toBe('top');
  });

  it('keeps inside the box at its edges, the arrow clamped 12 points in', () => {
    const p = place({ clickX: 0.5, clickY: 90 });
    expect(p.left).toBe(12);
    expect(p.arrow.x).toBe(12);
    const q = place({ clickX: 99.9, clickY: 90 });
    expect(q.left).toBe(1000 - 12 - 300);
    expect(q.arrow.x).toBe(300 - 12);
  });

  it('has no width in a box narrower than 24 points', () => {
    const p = place({ clickX: 50, clickY: 50 }, 40, { width: 20, height: 300 });
    expect(p.width).toBe(0);
    expect(p.left).toBe(12);
    expect(p.arrow.x).toBe(12);
  });

  it('centres a key step’s bubble without an arrow', () => {
    expect(keyBubble(box, 100)).toEqual({ left: 350, top: 250, width: 300, arrow: null });
    expect(keyBubble({ width: 200, height: 50 }, 100)).toEqual({ left: 12, top: 12, width: 176, arrow: null });
  });
});
