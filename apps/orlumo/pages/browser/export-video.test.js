// The video writer in the built library page in Chromium, served from a secure origin (the
// browser's encoder exists only there): its use of the encoder checked against a fake put into
// the page, then the small guide's MP4 from Chromium's own H.264 encoder read by ffprobe.
import { describe, expect, it } from 'vitest';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { SECURE_ORIGIN } from './harness.js';
import { keep, runReader, testOutput } from './export-fixtures.js';
import { fromBase64 } from './export-page.js';
import { smallGuidePage } from './small-guide.js';

const CODECS = ['avc1.640033', 'avc1.640032', 'avc1.64002a', 'avc1.640028', 'avc1.4d0028'];

const smallPage = smallGuidePage({
  origin: SECURE_ORIGIN,
  prepare: async (page) => {
    await page.evaluate(() => {
      globalThis.__REAL_ENCODER__ = globalThis.VideoEncoder;
      // An encoder that takes the codecs it is told, keeps what it is handed and hands back one
      // small chunk a frame; it fails as told, as the real one does: the error callback, then
      // closed.
      globalThis.__fakeEncoder__ = ({ accept = CODECS_ALL, holdFrames = 0, failAtFrame = null, failFlush = false } = {}) => {
        const log = { asked: [], configured: null, frames: [], mostWaiting: 0, errorAt: null, encodedAfterError: 0, encoders: [] };
        class FakeVideoEncoder {
          static async isConfigSupported(config) {
            log.asked.push(config.codec);
            return { supported: accept.includes(config.codec), config };
          }

          constructor({ output, error }) {
            this.output = output;
            this.error = error;
            this.state = 'unconfigured';
            this.encodeQueueSize = 0;
            this.pending = [];
            log.encoders.push(this);
          }

          configure(config) {
            log.configured = { ...config };
            this.state = 'configured';
          }

          fail() {
            this.state = 'closed';
            log.errorAt = log.frames.length;
            this.error(new DOMException('the fake encoder broke', 'EncodingError'));
          }

          encode(frame, { keyFrame }) {
            if (this.state !== 'configured') throw new DOMException('not configured', 'InvalidStateError');
            log.mostWaiting = Math.max(log.mostWaiting, this.encodeQueueSize);
            if (log.errorAt !== null) log.encodedAfterError += 1;
            const { timestamp, duration } = frame;
            log.frames.push({ timestamp, duration, keyFrame });
            this.encodeQueueSize += 1;
            this.pending.push({ n: log.frames.length, timestamp, duration, keyFrame });
            this.release();
          }

          // Hands frames back one at a time, in order, once more than `holdFrames` wait or a
          // flush asks for them all.
          release() {
            if (this.releasing || (this.pending.length <= holdFrames && !this.flushing) || this.pending.length === 0) return;
            this.releasing = true;
            setTimeout(() => {
              this.releasing = false;
              const { n, timestamp, duration, keyFrame } = this.pending.shift();
              this.encodeQueueSize -= 1;
              if (this.state !== 'configured') {
                this.encodeQueueSize -= this.pending.length;
                this.pending.length = 0;
                return;
              }
              if (n === failAtFrame) {
                this.fail();
                return;
              }
              const chunk = new EncodedVideoChunk({ type: keyFrame ? 'key' : 'delta', timestamp, duration, data: new Uint8Array([0, 0, 0, 1, n & 255]) });
              const meta = n === 1 ? { decoderConfig: { codec: log.configured.codec, codedWidth: log.configured.width, codedHeight: log.configured.height, description: new Uint8Array([1, 100, 0, 40, 255, 225, 0, 0, 1, 0, 0]) } } : undefined;
              this.output(chunk, meta);
              this.release();
            }, 0);
          }

          async flush() {
            this.flushing = true;
            this.release();
            while (this.encodeQueueSize > 0) await new Promise((r) => setTimeout(r, 1));
            if (failFlush) {
              this.fail();
              throw new DOMException('the fake encoder broke', 'EncodingError');
            }
          }

          close() {
            if (this.state === 'closed') throw new DOMException('closed twice', 'InvalidStateError');
            this.state = 'closed';
          }
        }
        globalThis.VideoEncoder = FakeVideoEncoder;
        return log;
      };
    });
    await page.evaluate((codecs) => {
      globalThis.CODECS_ALL = codecs;
    }, CODECS);
  },
});

// Makes the small guide's video in the page with the fake encoder (`fake` its options, or
// null for the browser's own encoder, or 'none' for no encoder at all):
// { mp4, frames, progress, error, log }.
function makeMp4(page, { fake = {}, maxDim = 640, cancelAfter = null, noPictures = false } = {}) {
  return page.evaluate(
    async ({ fake, maxDim, cancelAfter, noPictures }) => {
      const x = globalThis.__ORLUMO_EXPORT__;
      const { renderMp4, MAX_MP4_MS } = await x.loadMp4();
      const log = fake === 'none' || fake === null ? null : globalThis.__fakeEncoder__(fake);
      if (fake === null) globalThis.VideoEncoder = globalThis.__REAL_ENCODER__;
      if (fake === 'none') delete globalThis.VideoEncoder;
      const source = x.readExportSource(globalThis.__SMALL__);
      const { model, release } = x.orlumoExportGuide({ source, choices: { marks: true }, zoom: true });
      if (noPictures) for (const step of model.steps) step.screenshotUrl = null;
      const timeline = x.slideshowFrames(model, { fps: 30, maxFrames: (MAX_MP4_MS / 1000) * 30 });
      const progress = [];
      const job = renderMp4(model, x.loadStepImages(model), { maxDim, titles: true });
      job.onProgress = (done, all) => {
        progress.push([done, all]);
        if (done === cancelAfter) job.cancel();
      };
      const summary = () =>
        log && {
          asked: log.asked,
          configured: log.configured,
          frames: log.frames,
          mostWaiting: log.mostWaiting,
          encodedAfterError: log.encodedAfterError,
          states: log.encoders.map((e) => e.state),
        };
      try {
        const { blob, truncated, durationMs } = await job.promise;
        return { mp4: await globalThis.__toBase64__(blob), type: blob.type, truncated, durationMs, frames: timeline.frames.length, progress, log: summary() };
      } catch (error) {
        return { error: { name: error.name, message: error.message }, frames: timeline.frames.length, progress, log: summary() };
      } finally {
        release();
        globalThis.VideoEncoder = globalThis.__REAL_ENCODER__;
      }
    },
    { fake, maxDim, cancelAfter, noPictures },
  );
}

describe('renderMp4 with a fake encoder', () => {
  const refusals = [
    { meaning: 'no encoder at all', fake: 'none', error: { name: 'NotSupportedError', message: 'This browser cannot encode H.264 video' } },
    { meaning: 'no H.264 codec', fake: { accept: ['vp8'] }, error: { name: 'NotSupportedError', message: 'This browser cannot encode H.264 video' }, asked: CODECS },
    { meaning: 'no pictured step', fake: {}, noPictures: true, error: { name: 'Error', message: 'Guide has no frames to export' }, asked: [] },
  ];
  it.each(refusals)('refuses $meaning', async ({ fake, noPictures, error, asked }) => {
    const made = await makeMp4(smallPage().page, { fake, noPictures });
    expect(made.error).toEqual(error);
    if (asked) expect(made.log.asked).toEqual(asked);
    expect(made.log?.states ?? []).toEqual([]);
  });

  it('tries the codecs in order and takes the first accepted, Main profile last', async () => {
    const made = await makeMp4(smallPage().page, { fake: { accept: ['avc1.4d0028'] }, cancelAfter: 1 });
    expect(made.log.asked).toEqual(CODECS);
    expect(made.log.configured).toMatchObject({ codec: 'avc1.4d0028', width: 640, height: 400, framerate: 30 });
  });

  it('hands every frame with its timestamp and duration, a key frame every 60, never more than 8 waiting', async () => {
    const made = await makeMp4(smallPage().page, { fake: { holdFrames: 8 } });
    expect(made.error).toBeUndefined();
    expect(made.type).toBe('video/mp4');
    const { frames } = made.log;
    expect(frames).toHaveLength(made.frames);
    expect(frames.map((f) => f.timestamp)).toEqual(frames.map((_, k) => Math.round((k * 1e6) / 30)));
    expect(new Set(frames.map((f) => f.duration))).toEqual(new Set([33333]));
    expect(frames.flatMap((f, k) => (f.keyFrame ? [k] : []))).toEqual([0, 60, 120, 180, 240, 300, 360]);
    expect(made.log.mostWaiting).toBe(8);
    expect(made.log.states).toEqual(['closed']);
    expect(made.durationMs).toBe(Math.round((made.frames * 1000) / 30));
    expect(made.progress.at(-1)).toEqual([made.frames, made.frames]);
  });

  const failures = [
    { meaning: 'an encoder error fails the job at the next frame', fake: { failAtFrame: 5 } },
    { meaning: 'an encoder error at the flush fails the job', fake: { failFlush: true } },
  ];
  it.each(failures)('$meaning and leaves the encoder closed', async ({ fake }) => {
    const made = await makeMp4(smallPage().page, { fake });
    expect(made.error).toEqual({ name: 'EncodingError', message: 'the fake encoder broke' });
    expect(made.mp4).toBeUndefined();
    expect(made.log.encodedAfterError).toBe(0);
    expect(made.log.states).toEqual(['closed']);
  });

  it('stops with "Export cancelled" after a cancel and closes the encoder', async () => {
    const made = await makeMp4(smallPage().page, { fake: {}, cancelAfter: 2 });
    expect(made.error).toEqual({ name: 'AbortError', message: 'Export cancelled' });
    expect(made.log.frames).toHaveLength(2);
    expect(made.log.states).toEqual(['closed']);
  });

  const rates = [
    { maxDim: 1920, size: [1920, 1200], bitrate: 6912000 },
    { maxDim: 1280, size: [1280, 800], bitrate: 3072000 },
  ];
  it.each(rates)('encodes $size.0 × $size.1 at $bitrate bits a second', async ({ maxDim, size, bitrate }) => {
    const made = await makeMp4(smallPage().page, { fake: {}, maxDim, cancelAfter: 1 });
    expect(made.log.configured).toMatchObject({ width: size[0], height: size[1], bitrate, framerate: 30, codec: 'avc1.640033' });
  });
});

// The file's top-level boxes, in order.
function topBoxes(bytes) {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const boxes = [];
  for (let at = 0; at + 8 <= bytes.length; ) {
    let size = view.getUint32(at);
    if (size === 1) size = Number(view.getBigUint64(at + 8));
    boxes.push(String.fromCharCode(...bytes.slice(at + 4, at + 8)));
    if (size < 8) break;
    at += size;
  }
  return boxes;
}

const probe = (file, args) => JSON.parse(runReader('ffprobe', ['-v', 'error', '-of', 'json', ...args, file]));

describe("renderMp4 with Chromium's own encoder", () => {
  it('makes the small guide an H.264 MP4 that ffprobe reads as the timeline', async () => {
    const made = await makeMp4(smallPage().page, { fake: null });
    expect(made.error).toBeUndefined();
    const file = keep('RenderMp4.small', 'small.mp4', fromBase64(made.mp4));
    const { streams, format } = probe(file, ['-count_frames', '-show_entries', 'stream=codec_type,codec_name,width,height,r_frame_rate,nb_read_frames:format=duration']);
    expect(streams).toEqual([{ codec_type: 'video', codec_name: 'h264', width: 640, height: 400, r_frame_rate: '30/1', nb_read_frames: String(made.frames) }]);
    expect(Number(format.duration)).toBeCloseTo(made.frames / 30, 1);
    const { packets } = probe(file, ['-select_streams', 'v', '-show_entries', 'packet=pts_time,flags']);
    expect(packets).toHaveLength(made.frames);
    const keys = packets.filter((p) => p.flags.startsWith('K')).map((p) => Math.round(Number(p.pts_time) * 30));
    expect(keys).toEqual([0, 60, 120, 180, 240, 300, 360]);
    const boxes = topBoxes(new Uint8Array(readFileSync(file)));
    expect(boxes.indexOf('moov')).toBeGreaterThan(-1);
    expect(boxes.indexOf('moov')).toBeLessThan(boxes.indexOf('mdat'));

    // A frame in mid-move: the second step's pointer and zoom 320 ms into it.
    const png = join(testOutput('RenderMp4.small'), 'mid-move.png');
    runReader('ffmpeg', ['-v', 'error', '-y', '-ss', '4.32', '-i', file, '-frames:v', '1', png]);
    expect(readFileSync(png).subarray(1, 4).toString()).toBe('PNG');
    expect(smallPage().errors).toEqual([]);
  });
});
