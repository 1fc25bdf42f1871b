import { afterEach, describe, expect, it, vi } from 'vitest';
import { annotationGeometry, arrowHead, markScale, markSizes, markerGeometry, renderStepPicture, zoomCrop } from './step-image.js';

const near = (want) => expect.closeTo(want, 6);

describe('mark sizes and scale', () => {
  const cases = [
    { meaning: '1920 × 1080 at its logical 1600 × 900', w: 1920, h: 1080, scale: 1.2, logical: [1600, 900], calloutR: 22, stroke: 4, indicatorR: 7 },
    { meaning: '600 × 400 keeps scale 1', w: 600, h: 400, scale: 1, logical: [600, 400], calloutR: 14, stroke: 2.4, indicatorR: 4.8 },
    { meaning: 'a tiny picture is clamped up', w: 100, h: 50, scale: 1, logical: [100, 50], calloutR: 10, stroke: 2, indicatorR: 4 },
    { meaning: 'a shorter side of 1,800 doubles the marks', w: 3200, h: 1800, scale: 2, logical: [1600, 900], calloutR: 22, stroke: 4, indicatorR: 7 },
  ];
  it.each(cases)('$meaning', ({ w, h, scale, logical, calloutR, stroke, indicatorR }) => {
    const s = markScale(w, h);
    expect(s).toBe(scale);
    expect([w / s, h / s]).toEqual(logical);
    const sizes = markSizes(w / s, h / s);
    expect(sizes).toEqual({ calloutR: near(calloutR), stroke: near(stroke), indicatorR: near(indicatorR), fontSize: near(calloutR * 1.05) });
    // In output pixels a 1920 × 1080 callout has radius 22 × 1.2.
    expect(sizes.calloutR * s).toBeCloseTo(calloutR * scale, 6);
  });
});

describe('geometry', () => {
  const sizes = markSizes(600, 400);

  it('places the control outline inside its rectangle and the dot at the click', () => {
    const g = markerGeometry({ clickPct: { xPct: 50, yPct: 25 }, targetRectPct: { x: 10, y: 10, width: 20, height: 0 } }, 600, 400, sizes);
    expect(g.rect).toEqual({ x: near(61.2), y: near(41.2), width: near(117.6), height: 0, radius: 4, lineWidth: near(2.4) });
    expect(g.dot).toEqual({ cx: 300, cy: 100, r: near(8.4), haloR: near(15.96), lineWidth: near(2.4) });
    expect(markerGeometry({ clickPct: null, targetRectPct: null }, 600, 400)).toBeNull();
  });

  const annotations = [
    {
      meaning: 'a callout with a label has its indicator up and right',
      a: { type: 'callout', number: 3, x: 50, y: 50, label: 'Here' },
      want: { type: 'callout', cx: 300, cy: 200, r: near(14), text: '3', fontSize: near(14.7), indicator: { cx: near(309.52), cy: near(190.48), r: near(3.456) } },
    },
    {
      meaning: 'a blank label has no indicator',
      a: { type: 'callout', number: 1, x: 0, y: 0, label: '  ' },
      want: expect.objectContaining({ indicator: null }),
    },
    {
      meaning: 'a rectangle of width 0 is a line with corner radius 0',
      a: { type: 'rectangle', x: 10, y: 10, width: 0, height: 50, label: 'Edge' },
      want: { type: 'rectangle', x: near(61.2), y: near(41.2), width: 0, height: near(197.6), radius: 0, lineWidth: near(2.4), indicator: { cx: 60, cy: 40, r: near(4.8) } },
    },
    {
      meaning: 'a wide rectangle\'s corners stop at 6',
      a: { type: 'rectangle', x: 0, y: 0, width: 50, height: 50, label: '' },
      want: expect.objectContaining({ radius: 6, indicator: null }),
    },
    { meaning: 'a redaction is never drawn', a: { type: 'rectangle', variant: 'redact', x: 0, y: 0, width: 10, height: 10, label: '' }, want: null },
    {
      meaning: 'an arrow\'s indicator sits at its middle',
      a: { type: 'arrow', x1: 0, y1: 0, x2: 50, y2: 50, label: 'Go' },
      want: { type: 'arrow', x1: 0, y1: 0, x2: 300, y2: 200, lineWidth: near(2.4), indicator: { cx: 150, cy: 100, r: near(4.8) } },
    },
    { meaning: 'an unknown kind is not drawn', a: { type: 'blur' }, want: null },
  ];
  it.each(annotations)('$meaning', ({ a, want }) => expect(annotationGeometry(a, 600, 400, sizes)).toEqual(want));

  it('shapes an arrow head along the shaft, and shrinks it to the point of a coincident arrow', () => {
    expect(arrowHead(0, 0, 10, 0, 2)).toEqual({ tip: { x: 12, y: 0 }, base: { x: 0, y: 0 }, left: { x: 0, y: 6 }, right: { x: 0, y: -6 } });
    const dot = arrowHead(5, 5, 5, 5, 2);
    for (const p of [dot.tip, dot.base, dot.left, dot.right]) expect(p).toEqual({ x: 5, y: 5 });
  });
});

describe('zoomCrop', () => {
  const step = (zoomRegionPct, zoom = true) => ({ zoom, zoomRegionPct });
  const cases = [
    { meaning: 'a region inside the picture', step: step({ x: 10, y: 20, width: 50, height: 25 }), on: true, want: { x: 100, y: 100, w: 500, h: 125 } },
    { meaning: 'a region past the right edge is cut there', step: step({ x: 80, y: 0, width: 50, height: 50 }), on: true, want: { x: 800, y: 0, w: 200, h: 250 } },
    { meaning: 'a region from the right edge is one pixel wide', step: step({ x: 100, y: 0, width: 20, height: 20 }), on: true, want: { x: 1000, y: 0, w: 1, h: 100 } },
    { meaning: 'a region of width 0 keeps the whole', step: step({ x: 10, y: 10, width: 0, height: 20 }), on: true, want: { x: 0, y: 0, w: 1000, h: 500 } },
    { meaning: 'the switch off keeps the whole', step: step({ x: 10, y: 10, width: 20, height: 20 }), on: false, want: { x: 0, y: 0, w: 1000, h: 500 } },
    { meaning: 'a step that does not zoom keeps the whole', step: step({ x: 10, y: 10, width: 20, height: 20 }, false), on: true, want: { x: 0, y: 0, w: 1000, h: 500 } },
    { meaning: 'no region keeps the whole', step: step(null), on: true, want: { x: 0, y: 0, w: 1000, h: 500 } },
  ];
  it.each(cases)('$meaning', ({ step: s, on, want }) => expect(zoomCrop(s, 1000, 500, on)).toEqual(want));
});

describe('renderStepPicture without a 2D context', () => {
  afterEach(() => vi.restoreAllMocks());
  const cases = [
    { meaning: 'maxSide 1600 halves a 3200 × 1800 picture', size: [3200, 1800], options: { maxSide: 1600 }, want: [1600, 900] },
    { meaning: 'maxSide never scales a 1200 × 800 picture up', size: [1200, 800], options: { maxSide: 1600 }, want: [1200, 800] },
    { meaning: 'a zoomed crop', size: [1000, 500], options: { zoom: true }, step: { zoom: true, zoomRegionPct: { x: 0, y: 0, width: 50, height: 50 } }, want: [500, 250] },
    { meaning: 'zoom must be exactly true', size: [1000, 500], options: { zoom: 'yes' }, step: { zoom: true, zoomRegionPct: { x: 0, y: 0, width: 50, height: 50 } }, want: [1000, 500] },
  ];
  it.each(cases)('$meaning, as a blank picture of the right size', ({ size: [width, height], options, step = {}, want }) => {
    vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockReturnValue(null);
    const canvas = renderStepPicture({ width, height }, { annotations: [], ...step }, options);
    expect([canvas.width, canvas.height]).toEqual(want);
  });
});
