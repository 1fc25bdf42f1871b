// The guide's slideshow as a looping animated GIF: every frame a full picture with its own
// palette of up to 256 colours, 15 frames a second, at most 90 seconds.
import { GIFEncoder, applyPalette, quantize } from 'gifenc';
import { frameAspect, frameCanvas, frameSize, nextTurn, abortError, paintSlide, picturedSteps, slideJob, slideshowFrames } from './slideshow.js';

export const GIF_FPS = 15;
export const MAX_GIF_MS = 90000;

// model, images (loadStepImages), { maxDim, titles, onProgress, fps, maxFrames } -> job
// { promise -> { blob, truncated, durationMs }, cancel, onProgress }.
export function renderGif(model, images, { maxDim = 640, titles = false, onProgress, fps = GIF_FPS, maxFrames } = {}) {
  return slideJob(images, onProgress, async (job, cancelled) => {
    const cap = maxFrames ?? Math.ceil((MAX_GIF_MS / 1000) * fps);
    const { frames, truncated } = slideshowFrames(model, { fps, maxFrames: cap });
    // A stream of no frames is no GIF at all.
    if (frames.length === 0) throw new Error('Guide has no frames to export');
    const { w, h } = frameSize(frameAspect(model), maxDim);
    const { ctx } = frameCanvas(w, h);
    const steps = picturedSteps(model);
    const delay = Math.round(1000 / fps);
    const gif = GIFEncoder();
    for (let k = 0; k < frames.length; k += 1) {
      if (cancelled()) throw abortError();
      await paintSlide(ctx, frames[k], images, { w, h, appearance: model.appearance, titles }, steps);
      const { data } = ctx.getImageData(0, 0, w, h);
      const palette = quantize(data, 256);
      gif.writeFrame(applyPalette(data, palette), w, h, { palette, delay });
      job.onProgress?.(k + 1, frames.length);
      await nextTurn();
    }
    if (cancelled()) throw abortError();
    gif.finish();
    return { blob: new Blob([gif.bytesView()], { type: 'image/gif' }), truncated, durationMs: frames.length * delay };
  });
}
