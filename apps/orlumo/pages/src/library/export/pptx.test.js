import { describe, expect, it } from 'vitest';
import { slideCount, slideText, stepSlideLayout } from './pptx.js';

const step = (extra = {}) => ({ index: 1, title: 'Open', description: '', links: [], appLine: null, ...extra });
const FULL_HD = { width: 1920, height: 1080 };

describe('stepSlideLayout', () => {
  const cases = [
    {
      meaning: 'wide, text in the notes: the picture fills the room height',
      step: step({ description: 'Words' }),
      options: { size: 'wide', descriptionIn: 'notes', picture: FULL_HD },
      check: (b) => {
        expect(b.title).toMatchObject({ x: 1.11, y: 0.4, h: 0.56 });
        expect(b.picture.room.w).toBeCloseTo(12.333, 6);
        expect(b.picture.room.h).toBeCloseTo(5.85, 6);
        expect(b.picture.h).toBeCloseTo(5.85, 6);
        expect(b.picture.w).toBeCloseTo(10.4, 6);
        expect(b.picture.x).toBeCloseTo(1.4665, 6);
        expect(b.picture.y).toBeCloseTo(1.15, 6);
        expect(b.notes).toBe('Words');
        expect(b.text).toBeUndefined();
      },
    },
    {
      meaning: 'on the slide: the text at 1.15, the picture at 2.05 with 4.95 of room',
      step: step({ description: 'Words' }),
      options: { size: 'wide', descriptionIn: 'slide', picture: FULL_HD },
      check: (b) => {
        expect(b.text.y).toBeCloseTo(1.15, 6);
        expect(b.text.h).toBe(0.8);
        expect(b.picture.y).toBeCloseTo(2.05, 6);
        expect(b.picture.room.h).toBeCloseTo(4.95, 6);
        expect(b.notes).toBeUndefined();
      },
    },
    {
      meaning: 'no picture: the text goes on the slide down to 0.5 above the bottom',
      step: step({ description: 'Words' }),
      options: { size: 'standard', descriptionIn: 'notes', picture: null },
      check: (b) => {
        expect(b.text.y).toBeCloseTo(1.15, 6);
        expect(b.text.y + b.text.h).toBeCloseTo(7.0, 6);
        expect(b.text.w).toBeCloseTo(10 - 1.61, 6);
        expect(b.picture).toBeUndefined();
      },
    },
    {
      meaning: 'no text, no picture: badge and title only',
      step: step({ title: '  ', index: 4 }),
      options: { size: 'wide', descriptionIn: 'slide', picture: null },
      check: (b) => {
        expect(Object.keys(b).sort()).toEqual(['badge', 'title']);
        expect(b.title.text).toBe('Step 4');
        expect(b.badge).toMatchObject({ text: '4', x: 0.5, w: 0.46, h: 0.46 });
        expect(b.badge.y).toBeCloseTo(0.45, 6);
      },
    },
    {
      meaning: 'an app line pushes the rest down; a tall picture takes the room width less',
      step: step({ appLine: { text: 'In Orders' } }),
      options: { size: 'standard', descriptionIn: 'notes', picture: { width: 500, height: 1000 } },
      check: (b) => {
        expect(b.appLine).toMatchObject({ text: 'In Orders', x: 1.11, y: 0.4, h: 0.35 });
        expect(b.title.y).toBeCloseTo(0.75, 6);
        expect(b.picture.y).toBeCloseTo(1.5, 6);
        expect(b.picture.h).toBeCloseTo(5.5, 6);
        expect(b.picture.w).toBeCloseTo(2.75, 6);
        expect(b.picture.x).toBeCloseTo((10 - 2.75) / 2, 6);
      },
    },
  ];
  it.each(cases)('$meaning', ({ step: s, options, check }) => check(stepSlideLayout(s, options)));
});

describe('slideText and slideCount', () => {
  it('writes each link as label: url, the url twice when the label fell back to it', () => {
    const s = step({ description: ' Read on. ', links: [{ label: 'Docs', url: 'https://e.org/d' }, { label: 'https://e.org/x', url: 'https://e.org/x' }] });
    expect(slideText(s)).toBe('Read on.\nDocs: https://e.org/d\nhttps://e.org/x: https://e.org/x');
    expect(slideText(step())).toBe('');
  });
  it('counts a title slide on top of the steps', () => {
    const model = { steps: Array.from({ length: 12 }, (_, i) => step({ index: i + 1 })) };
    expect(slideCount(model, true)).toBe(13);
    expect(slideCount(model, false)).toBe(12);
  });
});
