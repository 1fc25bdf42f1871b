import { describe, expect, it } from 'vitest';
import { wordsIn } from '../../shared/words.js';
import { fileSize, lengthNote, outputSize, pickedLogo } from './formats.js';

describe('fileSize', () => {
  it.each([
    [400, 'en', '1 KB'],
    [999_499, 'en', '999 KB'],
    [999_600, 'en', '1000 KB'],
    [1_234_567, 'en', '1.2 MB'],
    [1_234_567, 'de', '1,2 MB'],
    [2_345_678, 'fr', '2,3 MB'],
    [9_960_000, 'en', '10.0 MB'],
    [12_345_678, 'en', '12 MB'],
  ])('%d bytes in %s read %s', (bytes, language, shown) => {
    expect(fileSize(bytes, language)).toBe(shown);
  });
});

describe('outputSize', () => {
  it.each([
    [1.6, 480, '480 × 300'],
    [1.6, 640, '640 × 400'],
    [1.6, 960, '960 × 600'],
    [0.5, 640, '320 × 640'],
    [3 / 2, 640, '640 × 426'],
    [16 / 9, 1280, '1280 × 720'],
    [1000, 480, '480 × 2'],
  ])('aspect %d at %d is %s', (aspect, size, shown) => {
    expect(outputSize(aspect, size)).toBe(shown);
  });
});

describe('lengthNote', () => {
  const en = wordsIn('en');
  it.each([
    ['gif', 3, 4000, 'About 12 seconds long, saved as a GIF.'],
    ['video', 1, 2000, 'About 2 seconds long, saved as MP4.'],
    ['gif', 0, 8000, 'About 0 seconds long, saved as a GIF.'],
  ])('%s of %d pictures at %d ms', (format, pictures, stepMs, note) => {
    expect(lengthNote(en, { format, pictures, stepMs })).toBe(note);
  });
});

describe('pickedLogo', () => {
  // As the file picker gives them (jsdom's own files cannot be read into bytes).
  const file = (type, bytes = [1, 2, 3]) => ({ type, name: `logo.${type.split('/')[1]}`, arrayBuffer: async () => new Uint8Array(bytes).buffer });

  it('reads a PNG or JPEG whole, with its type and name', async () => {
    expect(await pickedLogo(file('image/png'))).toEqual({ bytes: new Uint8Array([1, 2, 3]), type: 'image/png', name: 'logo.png' });
    expect((await pickedLogo(file('image/jpeg'))).type).toBe('image/jpeg');
  });

  it('takes nothing else, and nothing it cannot read', async () => {
    expect(await pickedLogo(file('image/gif'))).toBeNull();
    expect(await pickedLogo(file('image/svg+xml'))).toBeNull();
    const broken = { type: 'image/png', name: 'x.png', arrayBuffer: () => Promise.reject(new Error('gone')) };
    expect(await pickedLogo(broken)).toBeNull();
  });
});
