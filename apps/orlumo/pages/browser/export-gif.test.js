// The animated GIF writer in the built library page in Chromium, under the pages' policy: its
// job's cancel and progress, the stream's blocks as written, and the small guide's GIF read
// back by Pillow.
import { describe, expect, it } from 'vitest';
import { keep, runReader } from './export-fixtures.js';
import { fromBase64 } from './export-page.js';
import { smallGuidePage } from './small-guide.js';

const smallPage = smallGuidePage({
  prepare: (page) =>
    page.evaluate(() => {
      globalThis.__titledLater__ = (s, i) => i > 0 && s.title.trim() !== '' && s.focal !== null;
    }),
});

// Makes the small guide's GIF in the page: { gif (base64), frames (the timeline's), progress,
// error }. `cancelAfter` cancels once that many frames are done; `broken` spoils the picture of
// the first later step with a title and a click.
function makeGif(page, { maxDim = 640, titles = true, cancelAfter = null, broken = false, maxFrames } = {}) {
  return page.evaluate(
    async ({ maxDim, titles, cancelAfter, broken, maxFrames }) => {
      const x = globalThis.__ORLUMO_EXPORT__;
      const source = x.readExportSource(globalThis.__SMALL__);
      const { model, release } = x.orlumoExportGuide({ source, choices: { marks: true }, zoom: true });
      if (broken) x.picturedSteps(model)[x.picturedSteps(model).findIndex(globalThis.__titledLater__)].screenshotUrl = URL.createObjectURL(new Blob([new Uint8Array([7, 7])], { type: 'image/webp' }));
      const timeline = x.slideshowFrames(model, { fps: 15, maxFrames: maxFrames ?? 1350 });
      const progress = [];
      const job = x.renderGif(model, x.loadStepImages(model), { maxDim, titles, maxFrames });
      job.onProgress = (done, all) => {
        progress.push([done, all]);
        if (done === cancelAfter) job.cancel();
      };
      try {
        const { blob, truncated, durationMs } = await job.promise;
        return { gif: await globalThis.__toBase64__(blob), type: blob.type, truncated, durationMs, frames: timeline.frames.length, progress };
      } catch (error) {
        return { error: { name: error.name, message: error.message }, frames: timeline.frames.length, progress };
      } finally {
        release();
      }
    },
    { maxDim, titles, cancelAfter, broken, maxFrames },
  );
}

// The blocks of a GIF stream, as a reader walks them.
function gifBlocks(bytes) {
  const u16 = (at) => bytes[at] | (bytes[at + 1] << 8);
  const out = {
    signature: String.fromCharCode(...bytes.slice(0, 6)),
    width: u16(6),
    height: u16(8),
    globalTable: (bytes[10] & 0x80) !== 0,
    loops: [],
    controls: [],
    images: [],
    trailer: false,
  };
  let i = 13 + (out.globalTable ? 3 * (2 << (bytes[10] & 7)) : 0);
  const skipSubBlocks = () => {
    while (bytes[i] !== 0) i += bytes[i] + 1;
    i += 1;
  };
  while (i < bytes.length) {
    const introducer = bytes[i++];
    if (introducer === 0x3b) {
      out.trailer = i === bytes.length;
      break;
    }
    if (introducer === 0x21) {
      const label = bytes[i++];
      if (label === 0xff) {
        const id = String.fromCharCode(...bytes.slice(i + 1, i + 1 + bytes[i]));
        i += 1 + bytes[i];
        if (id === 'NETSCAPE2.0') out.loops.push(u16(i + 2));
      } else if (label === 0xf9) {
        out.controls.push({ delay: u16(i + 2), disposal: (bytes[i + 1] >> 2) & 7, transparent: (bytes[i + 1] & 1) === 1 });
        i += 1 + bytes[i];
      }
      skipSubBlocks();
    } else if (introducer === 0x2c) {
      const flags = bytes[i + 8];
      out.images.push({ width: u16(i + 4), height: u16(i + 6), localTable: (flags & 0x80) !== 0 });
      i += 9 + ((flags & 0x80) !== 0 ? 3 * (2 << (flags & 7)) : 0) + 1;
      skipSubBlocks();
    } else {
      throw new Error(`unexpected block 0x${introducer.toString(16)} at ${i - 1}`);
    }
  }
  return out;
}

// Debian's own Python, which has Pillow.
const PYTHON = '/usr/bin/python3';
const PILLOW = `
import json, sys
from PIL import Image
im = Image.open(sys.argv[1])
durations = []
for k in range(im.n_frames):
    im.seek(k)
    durations.append(im.info.get("duration"))
im.seek(0)
print(json.dumps({"format": im.format, "frames": im.n_frames, "size": list(im.size), "loop": im.info.get("loop"), "durations": sorted(set(durations))}))
`;

describe('renderGif in Chromium', () => {
  it('writes a looping stream of 7-hundredth frames, a global table first and a local one on every later frame', async () => {
    const made = await makeGif(smallPage().page, { maxDim: 480 });
    const blocks = gifBlocks(fromBase64(made.gif));
    expect(made.type).toBe('image/gif');
    expect(blocks).toMatchObject({ signature: 'GIF89a', width: 480, height: 300, globalTable: true, loops: [0], trailer: true });
    expect(blocks.images).toHaveLength(made.frames);
    expect(blocks.images[0].localTable).toBe(false);
    expect(blocks.images.slice(1).every((im) => im.localTable && im.width === 480 && im.height === 300)).toBe(true);
    expect(blocks.controls).toHaveLength(made.frames);
    expect(blocks.controls.every((c) => c.delay === 7 && c.disposal === 0 && !c.transparent)).toBe(true);
    expect(made.durationMs).toBe(made.frames * 67);
    expect(made.truncated).toBe(false);
    expect(made.progress).toEqual(Array.from({ length: made.frames }, (_, k) => [k + 1, made.frames]));
    expect(smallPage().errors).toEqual([]);
  });

  it('reports truncation at its frame cap', async () => {
    const made = await makeGif(smallPage().page, { maxDim: 480, maxFrames: 20 });
    expect(made).toMatchObject({ frames: 20, truncated: true, durationMs: 20 * 67 });
    expect(gifBlocks(fromBase64(made.gif)).images).toHaveLength(20);
  });

  it('stops at the next frame with "Export cancelled" and no file when cancelled between frames', async () => {
    const made = await makeGif(smallPage().page, { cancelAfter: 3 });
    expect(made.error).toEqual({ name: 'AbortError', message: 'Export cancelled' });
    expect(made.gif).toBeUndefined();
    expect(made.progress.at(-1)).toEqual([3, made.frames]);
  });

  it('makes the small guide a 640 × 400 GIF that Pillow reads as the timeline, at 70 ms a frame, looping', async () => {
    const made = await makeGif(smallPage().page);
    const file = keep('RenderGif.small', 'small.gif', fromBase64(made.gif));
    const read = JSON.parse(runReader(PYTHON, ['-c', PILLOW, file]));
    expect(read).toEqual({ format: 'GIF', frames: made.frames, size: [640, 400], loop: 0, durations: [70] });
  });

  it('still writes every frame of a step whose picture fails: ground, pointer and title', async () => {
    const made = await makeGif(smallPage().page, { broken: true });
    const file = keep('RenderGif.broken', 'broken.gif', fromBase64(made.gif));
    const read = JSON.parse(runReader(PYTHON, ['-c', PILLOW, file]));
    expect(read.frames).toBe(made.frames);
    expect(smallPage().warnings.some((w) => w.startsWith('[loadStepImages] screenshot unavailable'))).toBe(true);

    const seen = await smallPage().page.evaluate(async () => {
      const x = globalThis.__ORLUMO_EXPORT__;
      const source = x.readExportSource(globalThis.__SMALL__);
      const { model, release } = x.orlumoExportGuide({ source, choices: { marks: true } });
      const steps = x.picturedSteps(model);
      const broken = steps.findIndex(globalThis.__titledLater__);
      steps[broken].screenshotUrl = URL.createObjectURL(new Blob([new Uint8Array([7, 7])], { type: 'image/webp' }));
      const { frames } = x.slideshowFrames(model, { fps: 15 });
      const frame = frames.find((f) => f.stepIndex === broken && f.tMs - 4000 * broken >= 640);
      const { w, h } = x.frameSize(x.frameAspect(model), 640);
      const { ctx } = x.frameCanvas(w, h);
      const images = x.loadStepImages(model);
      await x.paintSlide(ctx, frame, images, { w, h, appearance: model.appearance, titles: true }, steps);
      images.closeAll();
      release();
      const pixel = (px, py) => Array.from(ctx.getImageData(Math.round(px), Math.round(py), 1, 1).data.slice(0, 3));
      return {
        ground: pixel(w / 2, h / 4),
        pointer: pixel((frame.pointer.xPct / 100) * w, (frame.pointer.yPct / 100) * h),
        title: pixel(w * 0.022 + 9, h - w * 0.022 - 2),
        fill: x.pointerColours(model.appearance).fill,
      };
    });
    const fill = /^#([0-9a-f]{2})([0-9a-f]{2})([0-9a-f]{2})$/.exec(seen.fill).slice(1).map((v) => parseInt(v, 16));
    expect(seen).toEqual({ ground: [0, 0, 0], pointer: fill, title: [255, 255, 255], fill: seen.fill });
  });
});
