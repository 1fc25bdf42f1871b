// The one road from the export dialog's choices to a writer: the model built for the format,
// every picture checked, the writer loaded the first time it is needed, its bytes and detail
// line answered, and the model's picture addresses released however it ends. The GIF and web
// page writers come with this module; the others, and the video's encoder, load on demand.
import { words as pageWords } from '../../shared/words.js';
import { orlumoExportGuide } from './model.js';
import { fetchPicture } from './step-image.js';
import { abortError, loadStepImages } from './slideshow.js';
import { renderGif } from './gif.js';
import { inlineScreenshots, webPageOf } from './web-page.js';
import { isAnimated } from './formats.js';

export const pagesLine = ({ tn }, pages) => tn('orlumoExport.pages', pages);
export const slidesLine = ({ tn }, slides) => tn('orlumoExport.slides', slides);
export const secondsOf = ({ tn }, ms) => tn('orlumoExport.seconds', Math.max(1, Math.round((Number(ms) || 0) / 1000)));

// Each format's writer module, loaded once.
export const WRITERS = {
  pdf: () => import('./pdf.js'),
  word: () => import('./docx.js'),
  powerPoint: () => import('./pptx.js'),
  markdown: () => import('./markdown-zip.js'),
  webPage: async () => ({ inlineScreenshots, webPageOf }),
  gif: async () => ({ loadStepImages, renderGif }),
  video: async () => ({ loadStepImages, renderMp4: (await import('./mp4.js')).renderMp4 }),
};

// Every step's picture fetched and decoded, then let go; the first that fails fails the export.
export async function checkScreenshotsDecode(model, { fetch = fetchPicture, decode = (blob) => createImageBitmap(blob) } = {}) {
  for (const step of model.steps) {
    if (!step.screenshotUrl) continue;
    const bitmap = await decode(await fetch(step.screenshotUrl));
    bitmap?.close?.();
  }
}

async function bytesOf(data) {
  // By shape, not class: bytes may come from another realm's constructors.
  if (ArrayBuffer.isView(data)) return data instanceof Uint8Array ? data : new Uint8Array(data.buffer, data.byteOffset, data.byteLength);
  if (Object.prototype.toString.call(data) === '[object ArrayBuffer]') return new Uint8Array(data);
  if (data instanceof Blob) return new Uint8Array(await data.arrayBuffer());
  throw new Error('The writer answered no bytes');
}

// A slideshow job run to its end; the signal's abort cancels it at its next frame.
async function slideshow(render, { loadStepImages: load }, model, choices, maxDim, { signal, onProgress }) {
  const images = load(model);
  const job = render(model, images, {
    maxDim,
    titles: choices.titles,
    onProgress: (done, total) => onProgress(total > 0 ? done / total : 0),
  });
  const cancel = () => job.cancel();
  if (signal?.aborted) cancel();
  signal?.addEventListener?.('abort', cancel, { once: true });
  try {
    return await job.promise;
  } finally {
    signal?.removeEventListener?.('abort', cancel);
  }
}

// format -> (model, choices, writer module, { signal, onProgress, words }) -> { bytes, detail }.
const ROWS = {
  async pdf(model, c, { guideToPdf }, { onProgress, words }) {
    const logo = c.logo ? { bytes: c.logo.bytes, type: c.logo.type } : null;
    const options = { pageSize: c.pageSize, layout: c.layout, quality: c.quality, cover: c.cover, contents: c.contents, zoom: c.zoom, logo, onProgress };
    const { blob, pages } = await guideToPdf(model, options);
    return { bytes: blob, detail: pagesLine(words, pages) };
  },
  async word(model, c, { guideToDocxBlob }, { onProgress }) {
    const blob = await guideToDocxBlob(model, { pageSize: c.pageSize, zoom: c.zoom });
    onProgress(1);
    return { bytes: blob, detail: null };
  },
  async powerPoint(model, c, { guideToPptx }, { onProgress, words }) {
    const { bytes, slides } = await guideToPptx(model, { size: c.slideSize, descriptionIn: c.descriptionIn, titleSlide: c.titleSlide, zoom: c.zoom, onProgress });
    return { bytes, detail: slidesLine(words, slides) };
  },
  async markdown(model, c, { guideToMarkdownZip }, { onProgress }) {
    return { bytes: await guideToMarkdownZip(model, { zoom: c.zoom, onProgress }), detail: null };
  },
  async webPage(model, c, writer, { onProgress }) {
    const page = writer.webPageOf(await writer.inlineScreenshots(model));
    onProgress(1);
    return { bytes: new TextEncoder().encode(page), detail: null };
  },
  async gif(model, c, writer, how) {
    const { blob, durationMs } = await slideshow(writer.renderGif, writer, model, c, c.gifSize, how);
    return { bytes: blob, detail: secondsOf(how.words, durationMs) };
  },
  async video(model, c, writer, how) {
    // A cancel while the encoder's module loads ends here, before any frame.
    if (how.signal?.aborted) throw abortError();
    const { blob, durationMs } = await slideshow(writer.renderMp4, writer, model, c, c.videoSize, how);
    return { bytes: blob, detail: secondsOf(how.words, durationMs) };
  },
};

// format (not "pqz"), choices, source ({ doc, frames }), { signal, onProgress } -> { bytes, detail }.
// `writers`, `fetch` and `decode` stand in for the real ones in tests.
export async function makeExport(format, choices, source, { signal, onProgress } = {}, { writers = WRITERS, words = pageWords, fetch, decode } = {}) {
  const row = ROWS[format];
  if (!row) throw new Error(`No export format ${format}`);
  const animated = isAnimated(format);
  const { model, release } = orlumoExportGuide({
    source,
    choices,
    zoom: animated ? choices.playZoom === true : choices.zoom === true,
    stepMs: animated ? choices.stepMs : null,
    words,
  });
  try {
    await checkScreenshotsDecode(model, { fetch, decode });
    const writer = await writers[format]();
    const progress = typeof onProgress === 'function' ? onProgress : () => {};
    const { bytes, detail } = await row(model, choices, writer, { signal, onProgress: progress, words });
    return { bytes: await bytesOf(bytes), detail };
  } finally {
    release();
  }
}
