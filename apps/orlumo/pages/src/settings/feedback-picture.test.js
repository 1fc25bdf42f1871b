// Preparing a picture for feedback with a drawing the test plays: the type check, the JPEG
// ladder at 2560 px and the names and refusals.
import { describe, expect, it } from 'vitest';
import { QUALITIES, fittedSize, jpegName, prepareAttachment } from './feedback-picture.js';

const MAX = 3145728;
const file = (name, type, size) => ({ name, type, size });

// A drawing whose JPEG at each quality has the size the test gives; it notes what it drew.
function fakeDrawing({ width = 4000, height = 3000, sizes = {}, unreadable = false } = {}) {
  const drawn = [];
  return {
    drawn,
    closed: 0,
    async decode() {
      if (unreadable) throw new Error('not a picture');
      const drawing = this;
      return { width, height, close: () => (drawing.closed += 1) };
    },
    async encode(_picture, size, quality) {
      drawn.push({ ...size, quality });
      return { size: sizes[quality] ?? MAX + 1, quality };
    },
  };
}
const read = async (blob) => `base64 of ${blob.name ?? `a jpeg at ${blob.quality}`}`;

describe('a picture for feedback', () => {
  it('goes as it is when it fits', async () => {
    const drawing = fakeDrawing();
    const got = await prepareAttachment(file('shot.png', 'image/png', MAX), { drawing, read });
    expect(got).toEqual({ name: 'shot.png', type: 'image/png', data: 'base64 of shot.png', size: MAX });
    expect(drawing.drawn).toEqual([]);
  });

  it('refuses a type the contract does not list at once', async () => {
    const drawing = fakeDrawing();
    await expect(prepareAttachment(file('a.gif', 'image/gif', 10), { drawing, read })).rejects.toBe('attachmentType');
    await expect(prepareAttachment(file('a.gif', 'image/gif', MAX * 4), { drawing, read })).rejects.toBe('attachmentType');
    expect(drawing.drawn).toEqual([]);
  });

  it('is drawn again at 2560 px and the first quality that fits is taken', async () => {
    for (const [sizes, quality] of [
      [{ 0.85: MAX }, 0.85],
      [{ 0.7: 2_000_000 }, 0.7],
      [{ 0.55: 100 }, 0.55],
    ]) {
      const drawing = fakeDrawing({ sizes });
      const got = await prepareAttachment(file('Screen Shot.final.png', 'image/png', MAX + 1), { drawing, read });
      expect(got.name).toBe('Screen Shot.final.jpg');
      expect(got.type).toBe('image/jpeg');
      expect(got.data).toBe(`base64 of a jpeg at ${quality}`);
      expect(drawing.drawn.map((d) => d.quality)).toEqual(QUALITIES.slice(0, QUALITIES.indexOf(quality) + 1));
      expect(drawing.drawn[0]).toMatchObject({ width: 2560, height: 1920 });
      expect(drawing.closed).toBe(1);
    }
  });

  it('is refused as too large when no quality fits or it cannot be read', async () => {
    const big = file('shot.webp', 'image/webp', MAX * 2);
    const all = fakeDrawing();
    await expect(prepareAttachment(big, { drawing: all, read })).rejects.toBe('attachmentSize');
    expect(all.drawn.map((d) => d.quality)).toEqual([0.85, 0.7, 0.55]);
    await expect(prepareAttachment(big, { drawing: fakeDrawing({ unreadable: true }), read })).rejects.toBe('attachmentSize');
  });

  it('is refused as no image when it cannot be read as base64', async () => {
    const failing = () => Promise.reject(new Error('gone'));
    await expect(prepareAttachment(file('a.png', 'image/png', 10), { read: failing })).rejects.toBe('attachmentNotImage');
  });

  it('names and sizes its redrawn pictures', () => {
    expect(jpegName('shot.png')).toBe('shot.jpg');
    expect(jpegName('a.b.webp')).toBe('a.b.jpg');
    expect(jpegName('noextension')).toBe('noextension.jpg');
    expect(jpegName('')).toBe('screenshot.jpg');
    expect(jpegName(undefined)).toBe('screenshot.jpg');
    expect(jpegName('.hidden')).toBe('.hidden.jpg');
    expect(fittedSize(4000, 3000)).toEqual({ width: 2560, height: 1920 });
    expect(fittedSize(1000, 6000)).toEqual({ width: 427, height: 2560 });
    expect(fittedSize(800, 600)).toEqual({ width: 800, height: 600 });
    expect(fittedSize(2560, 100)).toEqual({ width: 2560, height: 100 });
  });
});
