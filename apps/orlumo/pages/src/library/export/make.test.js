import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { wordsIn } from '../../shared/words.js';
import { DEFAULT_CHOICES } from './formats.js';
import { makeExport } from './make.js';

const en = wordsIn('en');
const media = (c) => `media/${c.repeat(64)}.webp`;

// Two pictured steps, each with a click to zoom in on.
function source() {
  const step = (position, c) => ({
    position,
    title: `Step ${position}`,
    metadata: { clickX: 40, clickY: 30 },
    media: { file: media(c), mimeType: 'image/webp', width: 320, height: 200, annotations: [] },
  });
  return {
    doc: { guide: { id: 'g', title: 'Guide', steps: [step(1, 'a'), step(2, 'b')] } },
    frames: new Map([media('a'), media('b')].map((f) => [f, new Uint8Array([1, 2, 3])])),
  };
}

// jsdom's blobs cannot be read into bytes as a browser's can.
if (!Blob.prototype.arrayBuffer) {
  Blob.prototype.arrayBuffer = function arrayBuffer() {
    return new Promise((resolve) => {
      const reader = new FileReader();
      reader.onload = () => resolve(reader.result);
      reader.readAsArrayBuffer(this);
    });
  };
}

let urls;
beforeEach(() => {
  urls = { made: 0, revoked: [] };
  URL.createObjectURL = vi.fn(() => `blob:orlumo/${urls.made++}`);
  URL.revokeObjectURL = vi.fn((url) => urls.revoked.push(url));
});
afterEach(() => {
  delete URL.createObjectURL;
  delete URL.revokeObjectURL;
});

// A slideshow job as the GIF and video writers answer it.
const job = (seen, model, options) => {
  seen.push({ model, options });
  options.onProgress(1, 2);
  return { promise: Promise.resolve({ blob: new Blob([new Uint8Array([7])]), durationMs: 12_400 }), cancel: () => seen.push('cancel') };
};

// Writers that note what they were handed; each answers bytes and what its detail needs.
function stubs(seen) {
  return {
    pdf: async () => ({ guideToPdf: async (model, options) => (seen.push({ model, options }), { blob: new Blob([new Uint8Array([1])]), pages: 12 }) }),
    word: async () => ({ guideToDocxBlob: async (model, options) => (seen.push({ model, options }), new Blob([new Uint8Array([2])])) }),
    powerPoint: async () => ({ guideToPptx: async (model, options) => (seen.push({ model, options }), { bytes: new Uint8Array([3]), slides: 3 }) }),
    markdown: async () => ({ guideToMarkdownZip: async (model, options) => (seen.push({ model, options }), new Uint8Array([4])) }),
    webPage: async () => ({ inlineScreenshots: async (model) => (seen.push({ model }), model), webPageOf: () => '<p>é</p>' }),
    gif: async () => ({ loadStepImages: () => ({}), renderGif: (model, images, options) => job(seen, model, options) }),
    video: async () => ({ loadStepImages: () => ({}), renderMp4: (model, images, options) => job(seen, model, options) }),
  };
}

const decodes = { fetch: async (url) => url, decode: async () => ({ close() {} }) };

async function made(format, choices = {}, how = {}) {
  const seen = [];
  const progress = [];
  const out = await makeExport(format, { ...DEFAULT_CHOICES, ...choices }, source(), { onProgress: (f) => progress.push(f), ...how }, { writers: stubs(seen), words: en, ...decodes });
  return { out, seen, progress };
}

describe('makeExport', () => {
  it.each([
    // format, choices, whether the model zooms, its step time
    ['pdf', { zoom: true, playZoom: false }, true, null],
    ['word', { zoom: false, playZoom: true }, false, null],
    ['powerPoint', { zoom: true, playZoom: false }, true, null],
    ['markdown', { zoom: true, playZoom: false }, true, null],
    ['webPage', { zoom: false }, false, null],
    ['gif', { zoom: true, playZoom: false, stepMs: 2000 }, false, 2000],
    ['video', { zoom: false, playZoom: true, stepMs: 8000 }, true, 8000],
  ])('%s builds its model with the right zoom switch and step time', async (format, choices, zooms, stepMs) => {
    const { seen } = await made(format, choices);
    expect(seen[0].model.steps.map((s) => s.zoom)).toEqual([zooms, zooms]);
    expect(seen[0].model.appearance.autoAdvanceMs).toBe(stepMs);
  });

  it('hands each writer its choices; a zoom chosen under PDF reaches PowerPoint and Markdown', async () => {
    const zoom = { zoom: true, slideSize: 'standard', descriptionIn: 'slide', titleSlide: false };
    expect((await made('powerPoint', zoom)).seen[0].options).toMatchObject({ size: 'standard', descriptionIn: 'slide', titleSlide: false, zoom: true });
    expect((await made('markdown', zoom)).seen[0].options).toMatchObject({ zoom: true });
    const logo = { bytes: new Uint8Array([9]), type: 'image/png', name: 'logo.png' };
    expect((await made('pdf', { logo, pageSize: 'letter', layout: 'flow', quality: 'smaller' })).seen[0].options).toMatchObject({
      pageSize: 'letter',
      layout: 'flow',
      quality: 'smaller',
      cover: true,
      contents: true,
      zoom: false,
      logo: { bytes: logo.bytes, type: 'image/png' },
    });
    expect((await made('gif', { gifSize: 480, titles: false })).seen[0].options).toMatchObject({ maxDim: 480, titles: false });
    expect((await made('video', { videoSize: 1280 })).seen[0].options).toMatchObject({ maxDim: 1280, titles: true });
  });

  it.each([
    ['pdf', [1], '12 pages'],
    ['word', [2], null],
    ['powerPoint', [3], '3 slides'],
    ['markdown', [4], null],
    ['webPage', [0x3c, 0x70, 0x3e, 0xc3, 0xa9, 0x3c, 0x2f, 0x70, 0x3e], null],
    ['gif', [7], '12 seconds'],
    ['video', [7], '12 seconds'],
  ])('%s answers bytes and its detail line', async (format, bytes, detail) => {
    const { out } = await made(format);
    expect(out.bytes).toBeInstanceOf(Uint8Array);
    expect([...out.bytes]).toEqual(bytes);
    expect(out.detail).toBe(detail);
  });

  it('reports the slideshow progress as a fraction', async () => {
    expect((await made('gif')).progress).toEqual([0.5]);
    expect((await made('word')).progress).toEqual([1]);
  });

  it('releases the picture addresses when it succeeds and when it fails', async () => {
    await made('pdf');
    expect(urls.revoked.sort()).toEqual(['blob:orlumo/0', 'blob:orlumo/1']);
    urls.revoked = [];
    const writers = { ...stubs([]), word: async () => ({ guideToDocxBlob: async () => Promise.reject(new Error('broken')) }) };
    await expect(makeExport('word', DEFAULT_CHOICES, source(), {}, { writers, words: en, ...decodes })).rejects.toThrow('broken');
    expect(urls.revoked.sort()).toEqual(['blob:orlumo/2', 'blob:orlumo/3']);
  });

  it('stops before any writer when a picture does not decode', async () => {
    const seen = [];
    const loaded = vi.fn();
    const writers = Object.fromEntries(Object.entries(stubs(seen)).map(([k, load]) => [k, () => (loaded(k), load())]));
    let calls = 0;
    const decode = async () => {
      if (++calls === 2) throw new DOMException('bad picture', 'EncodingError');
      return { close() {} };
    };
    await expect(makeExport('pdf', DEFAULT_CHOICES, source(), {}, { writers, words: en, fetch: decodes.fetch, decode })).rejects.toThrow('bad picture');
    expect(loaded).not.toHaveBeenCalled();
    expect(seen).toEqual([]);
    expect(urls.revoked).toHaveLength(2);
  });

  it('a cancel before the video module has loaded fails as the cancel, with no frame', async () => {
    const controller = new AbortController();
    const seen = [];
    const writers = { ...stubs(seen), video: async () => (controller.abort(), stubs(seen).video()) };
    const failure = await makeExport('video', DEFAULT_CHOICES, source(), { signal: controller.signal }, { writers, words: en, ...decodes }).catch((e) => e);
    expect(failure.name).toBe('AbortError');
    expect(failure.message).toBe('Export cancelled');
    expect(seen).toEqual([]);
  });

  it('an abort while a slideshow runs cancels its job', async () => {
    const controller = new AbortController();
    const seen = [];
    let finish;
    const writers = {
      ...stubs(seen),
      gif: async () => ({
        loadStepImages: () => ({}),
        renderGif: () => ({ promise: new Promise((resolve) => (finish = resolve)), cancel: () => seen.push('cancel') }),
      }),
    };
    const running = makeExport('gif', DEFAULT_CHOICES, source(), { signal: controller.signal }, { writers, words: en, ...decodes });
    await vi.waitFor(() => expect(finish).toBeTypeOf('function'));
    controller.abort();
    expect(seen).toEqual(['cancel']);
    finish({ blob: new Blob([]), durationMs: 0 });
    await running;
  });
});
