import { afterEach, describe, expect, it } from 'vitest';
import { cleanup, fireEvent, render } from '@testing-library/preact';
import { StepPicture } from './step-picture.jsx';

afterEach(cleanup);

const MARKUP = '<img src=x onerror=alert(1)>';
const step = (over = {}) => ({
  seq: 1,
  frame: { url: 'qxlib://localhost/f', pixelWidth: 1600, pixelHeight: 1000, scale: 2, boxes: [{ x: 10, y: 10, width: 20, height: 5 }] },
  action: 'click',
  clickX: 40,
  clickY: 60,
  targetRect: null,
  annotations: [],
  ...over,
});
const $ = (view, css) => view.container.querySelector(css);
const $$ = (view, css) => [...view.container.querySelectorAll(css)];

describe('StepPicture', () => {
  it('draws the covered areas until the frame has loaded', () => {
    const view = render(<StepPicture step={step()} />);
    expect($$(view, '.step-picture-covered')).toHaveLength(1);
    expect($(view, '.step-picture-covered').getAttribute('x')).toBe('160');
    fireEvent.load($(view, 'img'));
    expect($$(view, '.step-picture-covered')).toHaveLength(0);
  });

  it.each([
    ['a target outline', { targetRect: { x: 10, y: 10, width: 10, height: 10 } }, false, ['.step-picture-outline']],
    ['a click marker', {}, false, ['.step-picture-marker']],
    ['neither for a key step', { action: 'key' }, false, []],
    ['neither in the bare form', { targetRect: { x: 10, y: 10, width: 10, height: 10 } }, true, []],
  ])('draws %s', (_, over, bare, want) => {
    const view = render(<StepPicture step={step(over)} bare={bare} />);
    expect(['.step-picture-outline', '.step-picture-marker'].filter((css) => $(view, css))).toEqual(want);
  });

  const marked = step({
    targetRect: { x: 10, y: 10, width: 10, height: 10 },
    annotations: [
      { type: 'callout', number: 1, x: 5, y: 5, label: '' },
      { type: 'arrow', x1: 5, y1: 5, x2: 50, y2: 50, label: '' },
    ],
  });
  it.each([
    ['the full form: annotations and outline', {}, ['.step-picture-callout', '.step-picture-arrow', '.step-picture-outline']],
    ['the bare form: annotations only', { bare: true }, ['.step-picture-callout', '.step-picture-arrow']],
    ['without annotations: the outline only', { annotated: false }, ['.step-picture-outline']],
    ['bare without annotations: the frame and its covered areas', { bare: true, annotated: false }, []],
  ])('draws in %s', (_, props, want) => {
    const view = render(<StepPicture step={marked} {...props} />);
    const kinds = ['.step-picture-callout', '.step-picture-arrow', '.step-picture-outline', '.step-picture-marker'];
    expect(kinds.filter((css) => $(view, css))).toEqual(want);
    expect($$(view, '.step-picture-covered')).toHaveLength(1);
  });

  it('shows nothing of a frame that fails to load', () => {
    const view = render(<StepPicture step={step({ annotations: [{ type: 'callout', number: 1, x: 5, y: 5, label: '' }] })} />);
    fireEvent.error($(view, 'img'));
    expect($(view, 'img')).toBe(null);
    expect($(view, 'svg')).toBe(null);
  });

  it('keeps outside text as text', () => {
    const annotations = [
      { type: 'callout', number: 1, x: 5, y: 5, label: MARKUP },
      { type: 'rectangle', x: 5, y: 5, width: 5, height: 5, label: MARKUP },
    ];
    const view = render(<StepPicture step={step({ annotations })} alt={MARKUP} />);
    expect($(view, 'img[src=x]')).toBe(null);
    expect($(view, 'img').getAttribute('alt')).toBe(MARKUP);
    expect($$(view, 'title').map((t) => t.textContent)).toEqual([MARKUP, MARKUP]);
  });

  it('draws an empty box for a step without a frame', () => {
    const view = render(<StepPicture step={step({ frame: { url: '', pixelWidth: 0, pixelHeight: 0 } })} />);
    expect($(view, '.step-picture-none')).not.toBe(null);
    expect($(view, 'img')).toBe(null);
  });
});
