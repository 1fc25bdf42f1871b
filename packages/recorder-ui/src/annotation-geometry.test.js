import { describe, expect, it } from 'vitest';
import { annotationShape, annotationShapes, calloutHitRadius, drawnAnnotations, frameSize, lineHitWidth, markLook, targetMark } from './annotation-geometry.js';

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

  // A 1440-pixel frame shown at the given size: d = 1440 ÷ shown width.
  it.each([
    { meaning: 'small: everything follows the smaller side', shown: [360, 200], want: { radius: 7 * 4, stroke: 1.2 * 4, font: 7.35 * 4 } },
    { meaning: 'at 240 the readable bounds start', shown: [480, 240], want: { radius: 10 * 3, stroke: 2 * 3, font: 10.5 * 3 } },
    { meaning: 'mid-sized: proportional within the bounds', shown: [1440, 500], want: { radius: 17.5, stroke: 3, font: 17.5 * 1.05 } },
    { meaning: 'large: held at the upper bounds', shown: [1440, 900], want: { radius: 22, stroke: 4, font: 22 * 1.05 } },
  ])('$meaning', ({ shown, want }) => {
    const look = markLook({ pixelWidth: 1440, pixelHeight: 900, scale: 1 }, { width: shown[0], height: shown[1] });
    for (const key of ['radius', 'stroke', 'font']) expect(look[key], key).toBeCloseTo(want[key], 9);
  });

  it('counts a scale not above 0 as 1 and a missing size as none', () => {
    expect(frameSize({ pixelWidth: 10, pixelHeight: 0, scale: 0 })).toEqual({ width: 10, height: 0, scale: 1, pointWidth: 10, pointHeight: 0 });
    expect(frameSize(frame)).toMatchObject({ pointWidth: 1000, pointHeight: 500 });
    expect(markLook({ pixelWidth: 800, pixelHeight: 600, scale: -1 }, { width: 400, height: 300 }).perPoint).toBe(0.5);
    expect(markLook({ pixelWidth: 1440, pixelHeight: 900 }, { width: 0, height: 0 }).d).toBe(1);
  });
});

describe('annotation shapes in frame pixels', () => {
  const look = markLook(frame, { width: 1000, height: 500 });
  it.each([
    ['a callout', { type: 'callout', number: 3, x: 10, y: 20, label: '' }, { kind: 'callout', cx: 200, cy: 200, r: 35, ring: 0.8 * 6, text: '3' }],
    ['a box', { type: 'rectangle', x: 10, y: 10, width: 50, height: 20, label: 'L' }, { kind: 'rectangle', x: 200, y: 100, width: 1000, height: 200, corner: 12, stroke: 6 }],
    ['an arrow', { type: 'arrow', x1: 0, y1: 50, x2: 50, y2: 50, label: '' }, { kind: 'arrow', line: { x1: 0, y1: 500, x2: 1000 - 36, y2: 500 }, tip: { x: 1000, y: 500 } }],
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

  it('keeps the head of an arrow shorter than it from reaching behind its start', () => {
    // 20 frame pixels long against a head of 36: the head is the arrow.
    const { line, head } = annotationShape({ type: 'arrow', x1: 10, y1: 50, x2: 11, y2: 50 }, frame, look);
    expect(line).toEqual({ x1: 200, y1: 500, x2: 200, y2: 500 });
    expect(head[1]).toEqual([200, 518]);
  });

  it.each([
    ['a redaction', { type: 'rectangle', variant: 'redact', x: 1, y: 1, width: 1, height: 1 }],
    ['an unknown kind', { type: 'circle', x: 1, y: 1 }],
  ])('draws nothing for %s', (_, a) => {
    expect(annotationShape(a, frame, look)).toBe(null);
  });

  it('leaves a redact rectangle out of the list drawn', () => {
    const list = [{ type: 'rectangle', variant: 'redact' }, { type: 'rectangle' }, { type: 'arrow' }];
    expect(drawnAnnotations(list)).toEqual([{ type: 'rectangle' }, { type: 'arrow' }]);
    expect(annotationShapes(list, frame, look).map((s) => s.kind)).toEqual(['rectangle', 'arrow']);
  });

  it('makes the hit areas 1.2 percent of the frame wide and 1.5 radii round', () => {
    expect(lineHitWidth(frame)).toBe(24);
    expect(calloutHitRadius({ radius: 20 })).toBe(30);
  });
});

describe('the target mark', () => {
  const look = markLook(frame, { width: 1000, height: 500 });
  const step = (over) => ({ frame, action: 'click', clickX: 50, clickY: 50, targetRect: null, ...over });
  it.each([
    ['an outline around the target', { targetRect: { x: 10, y: 10, width: 10, height: 10 } }, 'outline'],
    ['a marker without a target', {}, 'marker'],
    ['a marker for a target without a size', { targetRect: { x: 10, y: 10, width: 0, height: 5 } }, 'marker'],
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

  // The line is 2.5 screen points per frame point (at least 1.5) and the marker 14 (at least 7),
  // in frame pixels here.
  it.each([
    ['at one screen point per frame point', { width: 1000, height: 500 }, { stroke: 5, r: 28 }],
    ['at a quarter', { width: 250, height: 125 }, { stroke: 1.5 * 8, r: 7 * 8 }],
    ['at twice', { width: 2000, height: 1000 }, { stroke: 5, r: 28 }],
  ])('scales the line and the marker with the shown width %s', (_, shown, want) => {
    const mark = targetMark(step({}), markLook(frame, shown));
    expect(mark).toMatchObject({ kind: 'marker', cx: 1000, cy: 500, ...want });
  });

  it('reads a frame without a scale as one pixel per point', () => {
    const flat = { ...frame, scale: 0 };
    const of = (f) => targetMark(step({ frame: f }), markLook(f, { width: 1000, height: 500 }));
    expect(of(flat)).toEqual(of({ ...frame, scale: 1 }));
    // Half a screen point per frame point: the line held at its least, 1.5 screen points.
    expect(of(flat).stroke).toBeCloseTo(2 * 1.5, 9);
  });
});
