import { describe, expect, it } from 'vitest';
import { annotationShape, frameSize, markLook, targetMark } from './annotation-geometry.js';

const frame = { url: 'u', pixelWidth: 2000, pixelHeight: 1000, scale: 2, boxes: [] };

describe('the look of marks', () => {
  it.each([
    ['shown at half size', { width: 1000, height: 500 }, { d: 2, radius: 2 * 17.5, stroke: 2 * 3, font: 2 * 17.5 * 1.05 }],
    ['shown large, clamped', { width: 2000, height: 1000 }, { d: 1, radius: 22, stroke: 4, font: 22 * 1.05 }],
    ['shown small, not clamped', { width: 400, height: 200 }, { d: 5, radius: 5 * 7, stroke: 5 * 1.2, font: 5 * 7 * 1.05 }],
    ['without a shown size, at its pixel size', null, { d: 1, radius: 22, stroke: 4 }],
  ])('%s', (_, shown, want) => {
    const look = markLook(frame, shown);
    for (const [key, value] of Object.entries(want)) expect(look[key]).toBeCloseTo(value, 6);
  });

  it('counts a scale not above 0 as 1 and a missing size as none', () => {
    expect(frameSize({ pixelWidth: 10, pixelHeight: 0, scale: 0 })).toEqual({ width: 10, height: 0, scale: 1 });
    expect(markLook({ pixelWidth: 800, pixelHeight: 600, scale: -1 }, { width: 400, height: 300 }).perPoint).toBe(0.5);
  });
});

describe('annotation shapes in frame pixels', () => {
  const look = markLook(frame, { width: 1000, height: 500 });
  it.each([
    ['a callout', { type: 'callout', number: 3, x: 10, y: 20, label: '' }, { kind: 'callout', cx: 200, cy: 200, r: 35, ring: 0.8 * 6, text: '3' }],
    ['a box', { type: 'rectangle', x: 10, y: 10, width: 50, height: 20, label: 'L' }, { kind: 'rectangle', x: 200, y: 100, width: 1000, height: 200, corner: 12, stroke: 6 }],
    ['an arrow', { type: 'arrow', x1: 0, y1: 50, x2: 50, y2: 50, label: '' }, { kind: 'arrow', line: { x1: 0, y1: 500, x2: 1000 - 36, y2: 500 } }],
  ])('%s', (_, a, want) => {
    expect(annotationShape(a, frame, look)).toMatchObject(want);
  });

  it('gives the arrow a head 6 strokes long and 6 wide', () => {
    const { head } = annotationShape({ type: 'arrow', x1: 0, y1: 50, x2: 50, y2: 50 }, frame, look);
    expect(head).toEqual([
      [1000, 500],
      [964, 518],
      [964, 482],
    ]);
  });

  it.each([
    ['a redaction', { type: 'rectangle', variant: 'redact', x: 1, y: 1, width: 1, height: 1 }],
    ['an unknown kind', { type: 'circle', x: 1, y: 1 }],
  ])('draws nothing for %s', (_, a) => {
    expect(annotationShape(a, frame, look)).toBe(null);
  });
});

describe('the target mark', () => {
  const look = markLook(frame, { width: 1000, height: 500 });
  const step = (over) => ({ frame, action: 'click', clickX: 50, clickY: 50, targetRect: null, ...over });
  it.each([
    ['an outline around the target', { targetRect: { x: 10, y: 10, width: 10, height: 10 } }, 'outline'],
    ['a marker without a target', {}, 'marker'],
    ['nothing for a key step', { action: 'key', targetRect: { x: 10, y: 10, width: 10, height: 10 } }, null],
    ['nothing without a click point', { clickX: null }, null],
  ])('%s', (_, over, kind) => {
    expect(targetMark(step(over), look)?.kind ?? null).toBe(kind);
  });

  it('keeps the outline clear of the control by its margin', () => {
    // 1000 shown over 1000 points: one point per point, margin 10 points, 20 frame pixels.
    const mark = targetMark(step({ targetRect: { x: 10, y: 10, width: 10, height: 10 } }), look);
    expect(mark).toMatchObject({ x: 180, y: 80, width: 240, height: 140 });
  });
});
