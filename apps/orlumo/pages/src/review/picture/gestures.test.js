import { describe, expect, it } from 'vitest';
import { blurMenuPlace, matchingBox, normalisedZoom, resizedRect } from './areas.js';
import { movedTo, pressOn, released } from './gestures.js';
import { MAX_ANNOTATIONS, cleanLabel, movedAnnotation, panelSide, withoutAnnotation } from './annotations.js';

// The picture shown 800 × 500 CSS pixels: 4 px is 0.5 % across and 0.8 % down.
const SHOWN = { width: 800, height: 500 };
const p = (x, y) => ({ x, y });

// A whole press: down at `from` on `target`, through `via`, up at `to`.
function press({ tool = null, target = { kind: 'free' }, from, to, via = [], boxes = [], zoom = null, annotations = [], selection = null }) {
  const ctx = { tool, boxes, zoom, annotations, selection };
  let drag = pressOn(target, from, ctx);
  for (const at of [...via, to]) drag = movedTo(drag, at, SHOWN);
  return released(drag, ctx, SHOWN);
}

const box = { x: 10, y: 10, width: 20, height: 20 };

describe('a press on the covering and zoom overlay', () => {
  const cases = [
    {
      meaning: 'a Redact drag of 3 px queues nothing and keeps the tool',
      press: { tool: 'redact', from: p(10, 10), to: p(10.375, 10.6) },
      want: {},
    },
    {
      meaning: 'a Redact drag of 4 px queues a covering, remembers it and lets the tool go',
      press: { tool: 'redact', from: p(10, 10), to: p(20, 30) },
      want: { cover: { x: 10, y: 10, width: 10, height: 20 }, remember: { x: 10, y: 10, width: 10, height: 20 }, tool: null },
    },
    {
      meaning: 'a covered box moved back where it was sends nothing',
      press: { target: { kind: 'box', at: 0 }, boxes: [box], from: p(15, 15), via: [p(30, 30)], to: p(15, 15) },
      want: { select: { kind: 'box', at: 0 } },
    },
    {
      meaning: 'a covered box moved is reshaped, kept inside the frame',
      press: { target: { kind: 'box', at: 0 }, boxes: [box], from: p(15, 15), to: p(95, 16) },
      want: { select: { kind: 'box', at: 0 }, reshape: { at: 0, area: { x: 80, y: 11, width: 20, height: 20 } } },
    },
    {
      meaning: 'a covered box pressed without a drag is selected',
      press: { target: { kind: 'box', at: 0 }, boxes: [box], from: p(15, 15), to: p(15.2, 15.2) },
      want: { select: { kind: 'box', at: 0 } },
    },
    {
      meaning: 'a box resized past its opposite corner keeps 4 px',
      press: { target: { kind: 'handle', of: 'box', handle: 'se', at: 0 }, boxes: [box], from: p(30, 30), to: p(0, 0) },
      want: { select: { kind: 'box', at: 0 }, reshape: { at: 0, area: { x: 10, y: 10, width: 0.5, height: 0.8 } } },
    },
    {
      meaning: 'a zoom area drawn 5 % wide is sent 10 % wide, kept inside',
      press: { tool: 'zoom', from: p(97, 40), to: p(92, 70) },
      want: { select: { kind: 'zoom' }, zoom: { x: 90, y: 40, width: 10, height: 30 } },
    },
    {
      meaning: 'a zoom area drawn under the pixel minimum is ignored',
      press: { tool: 'zoom', from: p(40, 40), to: p(40.25, 60) },
      want: {},
    },
    {
      meaning: 'a zoom area moved back where it was is only selected',
      press: { target: { kind: 'zoom' }, zoom: { x: 10, y: 10, width: 40, height: 40 }, from: p(20, 20), via: [p(50, 50)], to: p(20, 20) },
      want: { select: { kind: 'zoom' } },
    },
    {
      meaning: 'a zoom handle keeps 10 percent',
      press: { target: { kind: 'handle', of: 'zoom', handle: 'nw' }, zoom: { x: 10, y: 10, width: 40, height: 40 }, from: p(10, 10), to: p(80, 80) },
      want: { select: { kind: 'zoom' }, zoom: { x: 40, y: 40, width: 10, height: 10 } },
    },
    {
      meaning: 'a click on free space with nothing selected toggles the size',
      press: { from: p(50, 50), to: p(50, 50) },
      want: { toggleSize: true },
    },
    {
      meaning: 'a click on free space clears the selection first',
      press: { from: p(50, 50), to: p(50, 50), selection: { kind: 'box', at: 0 } },
      want: { clear: true },
    },
  ];
  it.each(cases)('$meaning', ({ press: how, want }) => expect(press(how)).toEqual(want));

  it('normalises a zoom area to 10 .. 100 inside the frame', () => {
    expect(normalisedZoom({ x: -5, y: 95, width: 120, height: 3 })).toEqual({ x: 0, y: 90, width: 100, height: 10 });
  });

  it('resizes from the dragged corner with the opposite one fixed, clipped to the frame', () => {
    const min = { width: 1, height: 1 };
    expect(resizedRect(box, 'nw', p(-10, 5), min)).toEqual({ x: 0, y: 5, width: 30, height: 25 });
    expect(resizedRect(box, 'ne', p(120, 25), min)).toEqual({ x: 10, y: 25, width: 90, height: 5 });
  });
});

describe('finding the drawn box again', () => {
  const drawn = { x: 10, y: 10, width: 20, height: 20 };
  const cases = [
    { meaning: 'within half a point in every coordinate', boxes: [{ x: 10.4, y: 9.6, width: 20.5, height: 20 }], want: 0 },
    { meaning: 'the closest of two', boxes: [{ x: 10.4, y: 10, width: 20, height: 20 }, { x: 10.1, y: 10, width: 20, height: 20 }], want: 1 },
    { meaning: 'none past half a point', boxes: [{ x: 10.6, y: 10, width: 20, height: 20 }], want: null },
  ];
  it.each(cases)('$meaning', ({ boxes, want }) => expect(matchingBox(boxes, drawn)).toBe(want));
});

describe('the blur menu’s place', () => {
  const stage = { width: 800, height: 500 };
  const menu = { width: 200, height: 80 };
  const cases = [
    { meaning: '6 px under the box when it fits', box: { left: 100, top: 50, bottom: 150 }, want: { left: 100, top: 156 } },
    { meaning: '30 px above the box when it does not', box: { left: 100, top: 300, bottom: 450 }, want: { left: 100, top: 190 } },
    { meaning: 'at the bottom when neither fits', box: { left: 100, top: 60, bottom: 440 }, want: { left: 100, top: 420 } },
    { meaning: 'its left edge kept inside', box: { left: 700, top: 50, bottom: 150 }, want: { left: 600, top: 156 } },
  ];
  it.each(cases)('$meaning', ({ box: b, want }) => expect(blurMenuPlace({ box: b, menu, stage })).toEqual(want));
});

describe('the annotation editor', () => {
  const callout = (id, x = 20, number = 1) => ({ id, type: 'callout', number, x, y: 20, label: '' });
  const made = (outcome) => outcome.annotations?.at(-1);
  const cases = [
    { meaning: 'a Number click adds a callout', press: { tool: 'number', from: p(30, 40), to: p(30, 40) }, want: { type: 'callout', x: 30, y: 40, number: 1, label: '' } },
    { meaning: 'a Number drag adds nothing', press: { tool: 'number', from: p(30, 40), to: p(40, 40) }, want: undefined },
    { meaning: 'a Box under 4 px adds nothing', press: { tool: 'box', from: p(30, 40), to: p(30.4, 50) }, want: undefined },
    { meaning: 'a Box of 4 px is added', press: { tool: 'box', from: p(30, 40), to: p(30.5, 50) }, want: { type: 'rectangle', x: 30, y: 40, width: 0.5, height: 10, label: '' } },
    { meaning: 'an Arrow under 8 px adds nothing', press: { tool: 'arrow', from: p(30, 40), to: p(30.875, 40) }, want: undefined },
    { meaning: 'an Arrow of 8 px is added', press: { tool: 'arrow', from: p(30, 40), to: p(31, 40) }, want: { type: 'arrow', x1: 30, y1: 40, x2: 31, y2: 40, label: '' } },
  ];
  it.each(cases)('$meaning', ({ press: how, want }) => {
    const outcome = press(how);
    if (want === undefined) expect(outcome).toEqual({});
    else {
      expect(made(outcome)).toMatchObject(want);
      expect(outcome.tool).toBe(null);
      expect(outcome.select).toEqual({ kind: 'annotation', id: made(outcome).id });
    }
  });

  it('numbers a new callout after the others', () => {
    const outcome = press({ tool: 'number', from: p(5, 5), to: p(5, 5), annotations: [callout('a'), { id: 'r', type: 'rectangle', x: 1, y: 1, width: 2, height: 2, label: '' }] });
    expect(outcome.annotations.map((a) => a.number)).toEqual([1, undefined, 2]);
  });

  it('drops a 51st annotation and lets the tool go', () => {
    const full = Array.from({ length: MAX_ANNOTATIONS }, (_, i) => callout(`c${i}`, 20, i + 1));
    expect(press({ tool: 'number', from: p(5, 5), to: p(5, 5), annotations: full })).toEqual({ tool: null });
  });

  it('renumbers the callouts when one goes', () => {
    const list = [callout('a', 10, 1), callout('b', 20, 2), callout('c', 30, 3)];
    expect(withoutAnnotation(list, 'a').map((a) => [a.id, a.number])).toEqual([
      ['b', 1],
      ['c', 2],
    ]);
  });

  it('moves an arrow’s two ends alike as far as both stay inside', () => {
    const arrow = { id: 'a', type: 'arrow', x1: 80, y1: 10, x2: 90, y2: 20, label: '' };
    expect(movedAnnotation(arrow, 30, -20)).toMatchObject({ x1: 90, y1: 0, x2: 100, y2: 10 });
    expect(movedAnnotation(callout('c'), 100, -100)).toMatchObject({ x: 100, y: 0 });
  });

  it('keeps a moved mark selected and sends its new place', () => {
    const outcome = press({ target: { kind: 'annotation', id: 'a' }, annotations: [callout('a')], from: p(20, 20), to: p(25, 30) });
    expect(outcome.annotations).toEqual([{ ...callout('a'), x: 25, y: 30 }]);
    expect(outcome.select).toEqual({ kind: 'annotation', id: 'a' });
  });

  it('trims a label and cuts it to 200 characters', () => {
    expect(cleanLabel(`  ${'x'.repeat(150)}\n\t${'y'.repeat(80)}  `)).toBe(`${'x'.repeat(150)} ${'y'.repeat(49)}`);
    expect(cleanLabel(`${'😀'.repeat(201)}`)).toBe('😀'.repeat(200));
  });

  it.each([
    [60, 'right'],
    [60.01, 'left'],
  ])('puts the label panel of a marker at %s %% on its %s', (x, side) => expect(panelSide(callout('a', x))).toBe(side));
});
