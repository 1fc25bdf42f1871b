import { describe, expect, it } from 'vitest';
import { jsPDF } from 'jspdf';
import { layoutPages, measureWith, pictureBox } from './pdf.js';

// Stub measures: a text's lines are its "|"-separated parts, each as high as its type's line.
const LINE = { title: 30, heading: 20, 'contents-title': 20 };
const measureText = (text, width, type) => {
  const lines = text === '' ? [] : text.split('|');
  return { lines, height: lines.length * (LINE[type] ?? 10) };
};
// A picture's box is as high as its stored height.
const imageBox = (w, h) => ({ w: 100, h });
const PAGE = { pageW: 200, pageH: 400, margin: 40, measureText, imageBox }; // top 40, bottom 360

const step = (index, extra = {}) => ({
  index,
  title: `S${index}`,
  description: '',
  links: [],
  appLine: null,
  screenshotUrl: null,
  screenshotW: null,
  screenshotH: null,
  ...extra,
});
const guide = (steps, extra = {}) => ({ title: 'Guide', description: '', appsLine: null, steps, ...extra });
const lines = (n) => Array.from({ length: n }, (_, i) => `l${i}`).join('|');
const kinds = (page) => page.map((item) => `${item.type}${item.stepIndex ? `:${item.stepIndex}` : ''}`);

describe('layoutPages', () => {
  const cases = [
    {
      meaning: 'per step, a title alone on page 1 and step 1 on page 2',
      model: guide([step(1), step(2)]),
      options: { perStep: true },
      pages: [['heading'], ['heading:1'], ['heading:2']],
    },
    {
      meaning: 'flowing, the title block and step 1 share page 1',
      model: guide([step(1, { description: 'd' }), step(2)], { description: 'about', appsLine: { text: 'Recorded in A.' } }),
      options: {},
      pages: [['heading', 'text', 'text', 'heading:1', 'text:1', 'heading:2']],
    },
    {
      meaning: 'an empty title leaves the cover empty and no title block elsewhere',
      model: guide([step(1)], { title: '  ' }),
      options: { cover: true, contents: true },
      pages: [[], ['contents-title', 'contents:1'], ['heading:1']],
    },
    {
      meaning: 'a step group that does not fit starts a page',
      model: guide([step(1, { description: lines(20) }), step(2, { description: lines(10) })]),
      options: {},
      pages: [['heading', 'heading:1', 'text:1'], ['heading:2', 'text:2']],
    },
  ];
  it.each(cases)('$meaning', ({ model, options, pages }) => {
    expect(layoutPages(model, { ...PAGE, ...options }).pages.map(kinds)).toEqual(pages);
  });

  it('numbers the contents after the cover and the contents pages', () => {
    const layout = layoutPages(guide([step(1), step(2), step(3)]), { ...PAGE, cover: true, contents: true, perStep: true });
    expect(layout.cover).toBe(true);
    expect(layout.pages.map(kinds)).toEqual([['title'], ['contents-title', 'contents:1', 'contents:2', 'contents:3'], ['heading:1'], ['heading:2'], ['heading:3']]);
    expect(layout.pages[1].filter((i) => i.type === 'contents').map((i) => i.page)).toEqual([3, 4, 5]);
    expect(layout.pages[0][0]).toMatchObject({ y: 400 / 3, text: 'Guide', x: 40, w: 120 });
    expect(layout.pages[1][1]).toMatchObject({ w: 120 - 36, text: '1. S1' });
  });

  it('starts contents taller than the rest of page 1 on page 2, numbering past all of its pages', () => {
    const steps = Array.from({ length: 40 }, (_, i) => step(i + 1));
    const layout = layoutPages(guide(steps), { ...PAGE, contents: true });
    expect(kinds(layout.pages[0])).toEqual(['heading']);
    expect(layout.pages[1][0].type).toBe('contents-title');
    const entries = layout.pages.flat().filter((i) => i.type === 'contents');
    expect(entries).toHaveLength(40);
    // Eight steps a page on pages 5 to 9, after the title page and three pages of contents.
    expect(entries.map((e) => e.page)).toEqual(steps.map((s) => 5 + Math.floor((s.index - 1) / 8)));
    expect(layout.pages).toHaveLength(9);
  });

  it('splits a description longer than a page line by line, the picture following where it ends', () => {
    const layout = layoutPages(guide([step(1, { description: lines(40), screenshotUrl: 'blob:1', screenshotW: 100, screenshotH: 50 })]), PAGE);
    const pieces = layout.pages.flat().filter((i) => i.type === 'text');
    // The group starts page 2; its heading leaves room for 29 lines there.
    expect(pieces.map((p) => p.lines.length)).toEqual([29, 11]);
    expect(pieces[0].text).toBe(lines(29).replaceAll('|', '\n'));
    expect(pieces[1]).toMatchObject({ y: 40, h: 110 });
    expect(kinds(layout.pages[2])).toEqual(['text:1', 'image:1']);
    expect(layout.pages[2][1]).toMatchObject({ y: 40 + 110 + 6, h: 50 });
  });

  it('moves a picture that would pass the bottom margin to the top of the next page', () => {
    // Texts of 196 pt leave 118 pt on page 1; the picture of 150 pt goes on.
    const layout = layoutPages(
      guide([step(1, { description: lines(17), screenshotUrl: 'blob:1', screenshotW: 100, screenshotH: 150 })], { title: '' }),
      PAGE,
    );
    expect(layout.pages.map(kinds)).toEqual([['heading:1', 'text:1'], ['image:1']]);
    expect(layout.pages[1][0]).toMatchObject({ y: 40, h: 150 });
    for (const item of layout.pages.flat()) expect(item.y + item.h).toBeLessThanOrEqual(360);
  });

  it('keeps a picture taller than the page on a page of its own', () => {
    const layout = layoutPages(guide([step(1, { screenshotUrl: 'blob:1', screenshotH: 500 })], { title: '' }), PAGE);
    expect(layout.pages.map(kinds)).toEqual([['heading:1'], ['image:1']]);
  });

  it('measures a zoomed step at its crop', () => {
    const seen = [];
    const zoomed = step(1, { screenshotUrl: 'blob:1', screenshotW: 1000, screenshotH: 500, zoom: true, zoomRegionPct: { x: 0, y: 0, width: 20, height: 60 } });
    layoutPages(guide([zoomed]), { ...PAGE, zoom: true, imageBox: (w, h) => (seen.push([w, h]), { w: 10, h: 10 }) });
    layoutPages(guide([zoomed]), { ...PAGE, imageBox: (w, h) => (seen.push([w, h]), { w: 10, h: 10 }) });
    expect(seen).toEqual([[200, 300], [1000, 500]]);
  });
});

describe('pictureBox', () => {
  const usableA4 = 841.89 - 80;
  const cases = [
    { meaning: '2560 × 1600 on A4', size: [2560, 1600], want: { w: 515.28, h: 322.05 } },
    { meaning: '800 × 2000 is capped at 0.7 of the usable height', size: [800, 2000], want: { w: 213.33, h: 533.32 } },
    { meaning: 'no size takes 16:10', size: [null, null], want: { w: 515.28, h: 322.05 } },
  ];
  it.each(cases)('$meaning', ({ size: [w, h], want }) => {
    const box = pictureBox(w, h, 595.28 - 80, usableA4);
    expect(box.w).toBeCloseTo(want.w, 2);
    expect(box.h).toBeCloseTo(want.h, 1);
  });
});

describe('measureWith', () => {
  it('wraps with jsPDF\'s Helvetica metrics and its line height', () => {
    const measure = measureWith(new jsPDF({ unit: 'pt', format: 'a4' }));
    const text = 'Open the orders list and choose the newest order, then save it under a new name.';
    const wrapped = measure(text, 120, 'text');
    expect(wrapped.lines.length).toBeGreaterThan(2);
    expect(wrapped.lines.join(' ')).toBe(text);
    expect(wrapped.height).toBeCloseTo(wrapped.lines.length * 10.5 * 1.15 - 10.5 * 0.15, 6);
    const heading = measure('Short', 515, 'heading');
    expect(heading).toEqual({ lines: ['Short'], height: expect.closeTo(14, 6) });
    expect(measure('', 100, 'text')).toEqual({ lines: [], height: 0 });
    expect(measure(text, 200, 'heading').lines.length).toBeGreaterThan(measure(text, 200, 'text').lines.length);
  });
});
