// The guide's slideshow as an H.264 MP4 video, made in memory with the webview's own encoder:
// 30 frames a second, at most 10 minutes, a key frame every 2 seconds. Loaded only for a video.
import { ArrayBufferTarget, Muxer } from 'mp4-muxer';
import { frameAspect, frameCanvas, frameSize, nextTurn, abortError, paintSlide, picturedSteps, slideJob, slideshowFrames } from './slideshow.js';

export const MP4_FPS = 30;
export const MAX_MP4_MS = 600000;
export const KEY_FRAME_EVERY = 60;
export const MAX_QUEUED = 8;
// High profile at levels 5.1, 5.0, 4.2 and 4.0, then Main at 4.0.
export const H264_CODECS = ['avc1.640033', 'avc1.640032', 'avc1.64002a', 'avc1.640028', 'avc1.4d0028'];
export const LATENCY_MODE = 'realtime';

// 0.1 bit a pixel a frame.
export const bitRate = (w, h) => Math.round(w * h * MP4_FPS * 0.1);
export const frameTimestamp = (k) => Math.round((k * 1e6) / MP4_FPS);
export const FRAME_DURATION = Math.round(1e6 / MP4_FPS);

const notSupported = () => new DOMException('This browser cannot encode H.264 video', 'NotSupportedError');

// The first codec string the encoder takes for this configuration.
async function chooseCodec(settings) {
  const Encoder = globalThis.VideoEncoder;
  if (typeof Encoder !== 'function' || typeof globalThis.VideoFrame !== 'function') throw notSupported();
  for (const codec of H264_CODECS) {
    try {
      const { supported } = await Encoder.isConfigSupported({ ...settings, codec });
      if (supported) return codec;
    } catch {
      // a configuration the engine cannot even read counts as unsupported
    }
  }
  throw notSupported();
}

// model, images (loadStepImages), { maxDim, titles, onProgress } -> job
// { promise -> { blob, truncated, durationMs }, cancel, onProgress }.
export function renderMp4(model, images, { maxDim = 1920, titles = false, onProgress } = {}) {
  return slideJob(images, onProgress, async (job, cancelled) => {
    const { frames, truncated } = slideshowFrames(model, { fps: MP4_FPS, maxFrames: Math.ceil((MAX_MP4_MS / 1000) * MP4_FPS) });
    if (frames.length === 0) throw new Error('Guide has no frames to export');
    const { w, h } = frameSize(frameAspect(model), maxDim);
    const settings = { width: w, height: h, bitrate: bitRate(w, h), framerate: MP4_FPS, latencyMode: LATENCY_MODE };
    const codec = await chooseCodec(settings);
    const { canvas, ctx } = frameCanvas(w, h);
    const target = new ArrayBufferTarget();
    const muxer = new Muxer({ target, video: { codec: 'avc', width: w, height: h, frameRate: MP4_FPS }, fastStart: 'in-memory' });
    let failure = null;
    const encoder = new globalThis.VideoEncoder({
      output: (chunk, meta) => muxer.addVideoChunk(chunk, meta),
      error: (error) => {
        failure ??= error;
      },
    });
    const steps = picturedSteps(model);
    try {
      encoder.configure({ ...settings, codec });
      for (let k = 0; k < frames.length; k += 1) {
        if (cancelled()) throw abortError();
        if (failure) throw failure;
        await paintSlide(ctx, frames[k], images, { w, h, appearance: model.appearance, titles }, steps);
        // An error may come while a picture decodes; the closed encoder would take no frame.
        if (failure) throw failure;
        const frame = new globalThis.VideoFrame(canvas, { timestamp: frameTimestamp(k), duration: FRAME_DURATION });
        try {
          encoder.encode(frame, { keyFrame: k % KEY_FRAME_EVERY === 0 });
        } finally {
          frame.close();
        }
        while (encoder.encodeQueueSize > MAX_QUEUED && !failure && encoder.state === 'configured') await nextTurn();
        job.onProgress?.(k + 1, frames.length);
        if (k % 15 === 0) await nextTurn();
      }
      if (cancelled()) throw abortError();
      if (failure) throw failure;
      try {
        await encoder.flush();
      } catch (error) {
        throw failure ?? error;
      }
      if (failure) throw failure;
    } finally {
      if (encoder.state !== 'closed') encoder.close();
    }
    muxer.finalize();
    return {
      blob: new Blob([target.buffer], { type: 'video/mp4' }),
      truncated,
      durationMs: Math.round((frames.length * 1000) / MP4_FPS),
    };
  });
}

// The container library itself, so a benchmark can compare the writer with a bare use of it.
export { ArrayBufferTarget, Muxer };
