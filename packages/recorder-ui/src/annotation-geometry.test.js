import { describe, expect, it } from 'vitest';
import { annotationLook, arrowShape, calloutHitRadius, drawnAnnotations, lineHitWidth, outlineStroke, rectangleShape, stepMark } from './annotation-geometry.js';

describe('the look of annotations', () => {
  // A 1440-pixel frame shown at the given size: d = 1440 ÷ shown width.
  const cases = [
    { meaning: 'small: everything follows the smaller side', shown: [360, 200], want: { radius: 7 * 4, stroke: 1.2 * 4, font: 7.35 * 4 } },
    { meaning: 'at 240 the readable bounds start', shown: [480, 240], want: { radius: 10 * 3, stroke: 2 * 3, font: 10.5 * 3 } },
    { meaning: 'mid-sized: proportional within the bounds', shown: [1440, 500], want: { radius: 17.5, stroke: 3, font: 17.5 * 1.05 } },
    { meaning: 'large: held at the upper bounds', shown: [1440, 900], want: { radius: 22, stroke: 4, font: 22 * 1.05 } },
  ];
  it.each(cases)('$meaning', ({ shown, want }) => {
    const look = annotationLook(1440, ...shown);
    for (const key of ['radius', 'stroke', 'font']) expect(look[key], key).toBeCloseTo(want[key], 9);
  });

  it('takes d as 1 without a shown width', () => {
    expect(annotationLook(1440, 0, 0).d).toBe(1);
  });

  it('draws in frame pixels with the shapes’ proportions', () => {
    const size = { width: 1000, height: 500 };
    const look = { radius: 20, stroke: 4, font: 21 };
    expect(rectangleShape({ x: 10, y: 20, width: 30, height: 40 }, size, look)).toEqual({ x: 100, y: 100, width: 300, height: 200, rx: 8 });
    const arrow = arrowShape({ x1: 0, y1: 50, x2: 50, y2: 50 }, size, look);
    // The head is 6 × stroke long and 2 × 3 × stroke wide; the line stops at its base.
    expect(arrow.x2).toBe(476);
    expect(arrow.head).toEqual([
      [500, 250],
      [476, 262],
      [476, 238],
    ]);
    expect(lineHitWidth(size)).toBe(12);
    expect(calloutHitRadius(look)).toBe(30);
  });

  it('leaves a redact rectangle out', () => {
    const list = [{ type: 'rectangle', variant: 'redact' }, { type: 'rectangle' }, { type: 'arrow' }];
    expect(drawnAnnotations(list)).toEqual([{ type: 'rectangle' }, { type: 'arrow' }]);
  });
});

describe('what marks where a step acted', () => {
  const frame = { pixelWidth: 2000, pixelHeight: 1000, scale: 2 };
  const cases = [
    { meaning: 'a key step: nothing', step: { action: 'key', targetRect: { x: 1, y: 1, width: 5, height: 5 }, clickX: 5, clickY: 5 }, want: null },
    { meaning: 'a target: its outline, the line two points wide', step: { action: 'click', targetRect: { x: 10, y: 20, width: 5, height: 10 }, clickX: 5, clickY: 5 }, want: { kind: 'outline', x: 200, y: 200, width: 100, height: 100, stroke: 4 } },
    { meaning: 'no target: the marker at the click', step: { action: 'type', targetRect: null, clickX: 50, clickY: 50 }, want: { kind: 'marker', cx: 1000, cy: 500, r: 28, stroke: 4 } },
    { meaning: 'neither: nothing', step: { action: 'click', targetRect: null, clickX: null, clickY: null }, want: null },
  ];
  it.each(cases)('$meaning', ({ step, want }) => expect(stepMark({ ...step, frame })).toEqual(want));

  it('scales the outline with the frame’s pixels per point', () => {
    expect(outlineStroke({ pixelWidth: 1440, pixelHeight: 900, scale: 1 })).toBe(2);
    expect(outlineStroke({ pixelWidth: 1440, pixelHeight: 900, scale: 0 })).toBe(2);
  });
});
