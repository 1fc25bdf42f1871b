import { describe, expect, it, vi } from 'vitest';
import {
  cubicBezier,
  drawTitleBar,
  fitTitle,
  frameAspect,
  frameSize,
  loadStepImages,
  pointerColours,
  slideshowFrames,
} from './slideshow.js';

const pictured = (n, extra = () => ({})) =>
  Array.from({ length: n }, (_, i) => ({ index: i + 1, title: `Step ${i + 1}`, screenshotUrl: `blob:shot-${i}`, annotations: [], ...extra(i) }));
const modelOf = (steps, appearance = {}) => ({ steps, appearance: { zoomEnabled: true, autoAdvanceMs: null, ...appearance } });
// The first frame at or after `ms`.
const at = (frames, ms) => frames.find((f) => f.tMs >= ms);

describe('the slideshow timeline', () => {
  const cases = [
    { meaning: '3 × 4000 ms at 30 fps ends on its own frame at 12000', steps: pictured(3), fps: 30, frames: 361, totalMs: 12000 },
    // The running sum of 240 thirtieths of a second falls just below 8000, so it is a frame too.
    { meaning: '2 × 4000 ms at 30 fps gives 242, the sum falling short of 8000', steps: pictured(2), fps: 30, frames: 242, totalMs: 8000 },
    { meaning: 'a navigate step at 6000 ms lasts 1800', steps: pictured(1, () => ({ isTransition: true })), appearance: { autoAdvanceMs: 6000 }, fps: 10, frames: 19, totalMs: 1800 },
    { meaning: 'a navigate step at 1000 ms lasts 1000', steps: pictured(1, () => ({ isTransition: true })), appearance: { autoAdvanceMs: 1000 }, fps: 10, frames: 11, totalMs: 1000 },
    { meaning: 'a time per step of 0 falls back to 4000', steps: pictured(1), appearance: { autoAdvanceMs: 0 }, fps: 1, frames: 5, totalMs: 4000 },
    {
      meaning: 'a text-only step takes no time',
      steps: [...pictured(1), { index: 2, title: 'Note', screenshotUrl: null }, ...pictured(1, () => ({ screenshotUrl: 'blob:other' }))],
      fps: 1,
      frames: 9,
      totalMs: 8000,
    },
    { meaning: 'no pictured step gives no frames', steps: [{ index: 1, title: 'Note', screenshotUrl: null }], fps: 30, frames: 0, totalMs: 0 },
    { meaning: 'maxFrames truncates', steps: pictured(3), fps: 30, maxFrames: 10, frames: 10, totalMs: 12000, truncated: true },
    { meaning: 'exactly maxFrames is not truncated', steps: pictured(1), fps: 1, maxFrames: 5, frames: 5, totalMs: 4000 },
    { meaning: 'the GIF holds 1350 frames of 30 × 4 s, stopping in step 23', steps: pictured(30), fps: 15, maxFrames: 1350, frames: 1350, totalMs: 120000, truncated: true, lastStep: 22 },
    { meaning: 'the video holds 18,000 frames of 200 × 4 s, the last in step 150', steps: pictured(200), fps: 30, maxFrames: 18000, frames: 18000, totalMs: 800000, truncated: true, lastStep: 149 },
  ];
  it.each(cases)('$meaning', ({ steps, appearance, fps, maxFrames, frames, totalMs, truncated = false, lastStep }) => {
    const timeline = slideshowFrames(modelOf(steps, appearance), { fps, maxFrames });
    expect(timeline.frames).toHaveLength(frames);
    expect(timeline.totalMs).toBe(totalMs);
    expect(timeline.truncated).toBe(truncated);
    if (lastStep !== undefined) expect(timeline.frames.at(-1).stepIndex).toBe(lastStep);
    if (frames > 0 && !truncated) expect(timeline.frames.at(-1).tMs).toBe(totalMs);
  });

  it('steps frame times by a running sum, every time below the end and then the end', () => {
    const { frames } = slideshowFrames(modelOf(pictured(2)), { fps: 30 });
    let sum = 0;
    for (let k = 0; k < 241; k += 1, sum += 1000 / 30) expect(frames[k].tMs).toBe(sum);
    expect(frames[240].tMs).toBeLessThan(8000);
    expect(frames[241].tMs).toBe(8000);
  });
});

describe('the slideshow motion', () => {
  const zoomed = (focal, url) => ({ zoom: true, focal, ...(url ? { screenshotUrl: url } : {}) });
  const rows = [
    {
      meaning: 'a focal point at (90 %, 10 %) rests at 1.6, −60, 0',
      steps: pictured(1, () => zoomed({ xPct: 90, yPct: 10 })),
      ms: 1000,
      want: { stepIndex: 0, scale: 1.6, txPct: -60, tyPct: 0, pointer: { xPct: 90, yPct: 10, visible: true } },
    },
    {
      meaning: 'zoom off in the appearance rests at 1',
      steps: pictured(1, () => zoomed({ xPct: 90, yPct: 10 })),
      appearance: { zoomEnabled: false },
      ms: 1000,
      want: { scale: 1, txPct: 0, tyPct: 0 },
    },
    {
      meaning: 'the first pointer starts in the centre',
      steps: pictured(1, () => ({ focal: { xPct: 20, yPct: 30 } })),
      ms: 0,
      want: { pointer: { xPct: 50, yPct: 50, visible: true }, prevStepIndex: null, crossfade: 1 },
    },
    {
      meaning: 'half-way through the move the pointer is eased most of the way',
      steps: pictured(1, () => ({ focal: { xPct: 20, yPct: 30 } })),
      ms: 320,
      exact: true,
      want: { pointer: { xPct: 50 - 30 * 0.961383, yPct: 50 - 20 * 0.961383, visible: true } },
    },
    {
      meaning: 'the pointer reaches the click at 640 ms',
      steps: pictured(1, () => ({ focal: { xPct: 20, yPct: 30 } })),
      ms: 640,
      want: { pointer: { xPct: 20, yPct: 30, visible: true } },
    },
    {
      meaning: 'a later pointer starts from the previous click',
      steps: pictured(2, (i) => ({ focal: i === 0 ? { xPct: 10, yPct: 10 } : { xPct: 90, yPct: 90 } })),
      ms: 4000,
      want: { stepIndex: 1, pointer: { xPct: 10, yPct: 10, visible: true } },
    },
    {
      meaning: 'a step without a focal point shows no pointer',
      steps: pictured(1),
      ms: 0,
      want: { pointer: null },
    },
    {
      meaning: 'a new address cross-fades in',
      steps: pictured(2),
      ms: 4000,
      want: { stepIndex: 1, prevStepIndex: 0, crossfade: 0 },
    },
    {
      meaning: 'the cross-fade is over by 320 ms',
      steps: pictured(2),
      ms: 4320,
      want: { stepIndex: 1, prevStepIndex: null, crossfade: 1 },
    },
    {
      meaning: 'the same address does not cross-fade',
      steps: pictured(2, () => ({ screenshotUrl: 'blob:same' })),
      ms: 4000,
      want: { stepIndex: 1, prevStepIndex: null, crossfade: 1 },
    },
    {
      meaning: 'a step without a focal point between zoomed ones starts at the zoom',
      steps: pictured(3, (i) => (i === 1 ? {} : zoomed({ xPct: 90, yPct: 90 }))),
      ms: 4000,
      want: { stepIndex: 1, scale: 1.6, txPct: -60, tyPct: -60, pointer: null },
    },
    {
      meaning: 'and eases back to 1',
      steps: pictured(3, (i) => (i === 1 ? {} : zoomed({ xPct: 90, yPct: 90 }))),
      ms: 4640,
      want: { stepIndex: 1, scale: 1, txPct: 0, tyPct: 0, pointer: null },
    },
  ];
  it.each(rows)('$meaning', ({ steps, appearance, ms, exact, want }) => {
    const { frames } = slideshowFrames(modelOf(steps, appearance), { fps: 1000 / 40 });
    const frame = at(frames, ms);
    expect(frame.tMs).toBeCloseTo(ms, 6);
    for (const [key, value] of Object.entries(want)) {
      if (value && typeof value === 'object') for (const [k, v] of Object.entries(value)) expect(frame[key][k]).toBeCloseTo(v, exact ? 4 : 9);
      else if (typeof value === 'number') expect(frame[key]).toBeCloseTo(value, 9);
      else expect(frame[key]).toBe(value);
    }
  });

  it('cross-fades with the ease-out curve and moves the view with the move curve', () => {
    const steps = pictured(2, (i) => ({ zoom: true, focal: i === 0 ? { xPct: 50, yPct: 50 } : { xPct: 90, yPct: 10 } }));
    const { frames } = slideshowFrames(modelOf(steps), { fps: 1000 / 10 });
    const mid = at(frames, 4150);
    expect(mid.crossfade).toBeCloseTo(0.684643, 5);
    const p = cubicBezier(0.22, 1, 0.36, 1)(150 / 640);
    expect(mid.scale).toBeCloseTo(1.6, 9);
    expect(mid.txPct).toBeCloseTo(-30 + (-60 + 30) * p, 9);
    expect(mid.tyPct).toBeCloseTo(-30 + (0 + 30) * p, 9);
  });
});

describe('cubicBezier', () => {
  // Reference values from a 200-halving bisection of the curve's x.
  const curves = [
    { name: 'ease-out', points: [0, 0, 0.58, 1], want: [0.160572, 0.378138, 0.684643, 0.906535, 0.982973] },
    { name: 'the move', points: [0.22, 1, 0.36, 1], want: [0.401097, 0.764865, 0.961383, 0.996894, 0.99984] },
    { name: 'ease', points: [0.25, 0.1, 0.25, 1], want: [0.094796, 0.408511, 0.802403, 0.960459, 0.994316] },
  ];
  it.each(curves)('$name matches its reference values, clamps and keeps its ends', ({ points, want }) => {
    const ease = cubicBezier(...points);
    [0.1, 0.25, 0.5, 0.75, 0.9].forEach((x, i) => expect(ease(x)).toBeCloseTo(want[i], 5));
    expect([ease(0), ease(1), ease(-2), ease(3)]).toEqual([0, 1, 0, 1]);
  });
});

describe('frame sizes', () => {
  const cases = [
    { meaning: '3/2 at 640 rounds 426.67 up to an even 428', aspect: 3 / 2, longest: 640, want: { w: 640, h: 428 } },
    { meaning: '16:10 at 640', aspect: 16 / 10, longest: 640, want: { w: 640, h: 400 } },
    { meaning: '16:10 at 1920', aspect: 16 / 10, longest: 1920, want: { w: 1920, h: 1200 } },
    { meaning: 'a tall picture caps its height', aspect: 9 / 16, longest: 640, want: { w: 360, h: 640 } },
    { meaning: 'an odd width goes up one', aspect: 0.5, longest: 45, want: { w: 24, h: 46 } },
    { meaning: 'never below 2', aspect: 1000, longest: 480, want: { w: 480, h: 2 } },
  ];
  it.each(cases)('$meaning', ({ aspect, longest, want }) => expect(frameSize(aspect, longest)).toEqual(want));

  it('takes the aspect of the first step with a known picture size, of all steps', () => {
    const steps = [{ screenshotUrl: null, screenshotW: null }, { screenshotW: 300, screenshotH: 200 }, { screenshotW: 100, screenshotH: 100 }];
    expect(frameAspect({ steps })).toBe(1.5);
    expect(frameAspect({ steps: [{ screenshotW: 0, screenshotH: 0 }] })).toBe(16 / 10);
  });
});

describe('pointer colours', () => {
  const dark = 'rgba(0,0,0,0.55)';
  const light = 'rgba(255,255,255,0.9)';
  const cases = [
    { meaning: 'pure yellow is light', appearance: { pointerColor: '#ffff00' }, want: { fill: '#ffff00', outline: dark } },
    { meaning: 'six digits without "#" read too', appearance: { pointerColor: 'FFFF00' }, want: { fill: 'FFFF00', outline: dark } },
    { meaning: 'navy is dark', appearance: { pointerColor: '#000080' }, want: { fill: '#000080', outline: light } },
    { meaning: 'a named colour counts as light', appearance: { pointerColor: 'navy' }, want: { fill: 'navy', outline: dark } },
    { meaning: 'no colour, light contrast', appearance: { pointerContrast: 'light' }, want: { fill: '#ffffff', outline: dark } },
    { meaning: 'no colour, dark contrast', appearance: { pointerContrast: 'dark' }, want: { fill: '#0b0b0d', outline: light } },
    { meaning: 'the theme takes the dark accent', appearance: { pointerContrast: 'theme' }, want: { fill: '#0f766e', outline: light } },
    { meaning: 'a colour beats the contrast', appearance: { pointerContrast: 'dark', pointerColor: '#ffffff' }, want: { fill: '#ffffff', outline: dark } },
  ];
  it.each(cases)('$meaning', ({ appearance, want }) => expect(pointerColours(appearance)).toEqual(want));
});

// A 2D context that measures every character 6 pixels wide and records what is drawn.
function stubContext() {
  const calls = [];
  const ctx = new Proxy(
    { measureText: (t) => ({ width: Array.from(t).length * 6 }) },
    {
      get(target, key) {
        if (key in target) return target[key];
        return (...args) => calls.push([key, ...args]);
      },
      set(target, key, value) {
        calls.push([`=${String(key)}`, value]);
        return true;
      },
    },
  );
  return { ctx, calls };
}

describe('the title bar', () => {
  const cases = [
    // 640 − 2 × 14.08 − 2 × 6 = 599.84 pixels: 98 characters and "…".
    { meaning: '200 characters on 640 pixels are cut with "…"', title: 'a'.repeat(200), w: 640, want: `${'a'.repeat(98)}…` },
    { meaning: 'a title that fits stays', title: '  Open the orders  ', w: 640, want: 'Open the orders' },
    { meaning: 'the cut end is trimmed before "…"', title: `${'a'.repeat(97)} bbbbbbbbbb`, w: 640, want: `${'a'.repeat(97)}…` },
    { meaning: 'a blank title draws no box', title: '   ', w: 640, want: null },
  ];
  it.each(cases)('$meaning', ({ title, w, want }) => {
    const { ctx, calls } = stubContext();
    drawTitleBar(ctx, title, { w, h: 400 });
    const text = calls.find(([k]) => k === 'fillText');
    if (want === null) {
      expect(calls).toEqual([]);
      return;
    }
    expect(text[1]).toBe(want);
    expect(text[2]).toBeCloseTo(w * 0.022 + 6, 9);
    const box = calls.find(([k]) => k === 'roundRect');
    const r = Math.max(10, w * 0.017);
    expect(box.slice(1)).toEqual([w * 0.022, 400 - w * 0.022 - (r + 12), Array.from(want).length * 6 + 12, r + 12, 6]);
    expect(calls).toContainEqual(['=font', `600 ${r}px system-ui, -apple-system, "Segoe UI", Roboto, sans-serif`]);
  });

  it('keeps one character and "…" when even that is too wide', () => {
    const { ctx } = stubContext();
    expect(fitTitle(ctx, 'abcdef', 3)).toBe('a…');
  });
});

describe('loadStepImages', () => {
  it('holds at most the step shown and the one fading out, closing each once', async () => {
    const steps = pictured(5);
    const model = modelOf(steps);
    const made = [];
    let open = 0;
    let most = 0;
    const decode = async (blob) => {
      if (blob === 'blob:shot-3') throw new Error('bad picture');
      const bitmap = { name: blob, closed: 0, close() { this.closed += 1; open -= 1; } };
      made.push(bitmap);
      open += 1;
      most = Math.max(most, open);
      return bitmap;
    };
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const images = loadStepImages(model, { fetch: async (url) => url, decode });
    const { frames } = slideshowFrames(model, { fps: 30 });
    const seen = [];
    for (const frame of frames) {
      await images.hold(frame);
      seen.push(images.bitmaps[frame.stepIndex]?.name ?? null);
      if (frame.prevStepIndex !== null && frame.prevStepIndex !== 3) expect(images.bitmaps[frame.prevStepIndex]).not.toBeNull();
    }
    images.closeAll();
    expect(most).toBe(2);
    expect(made.map((b) => b.name)).toEqual(['blob:shot-0', 'blob:shot-1', 'blob:shot-2', 'blob:shot-4']);
    expect(made.every((b) => b.closed === 1)).toBe(true);
    expect(seen.filter((n) => n === null)).toHaveLength(frames.filter((f) => f.stepIndex === 3).length);
    expect(warn).toHaveBeenCalledTimes(1);
    expect(warn.mock.calls[0].slice(0, 2)).toEqual(['[loadStepImages] screenshot unavailable', 'blob:shot-3']);
    warn.mockRestore();
  });

  it('decodes a step only when a frame first asks for it', async () => {
    const model = modelOf(pictured(3));
    const decode = vi.fn(async () => ({ close() {} }));
    const images = loadStepImages(model, { fetch: async (url) => url, decode });
    expect(decode).not.toHaveBeenCalled();
    const { frames } = slideshowFrames(model, { fps: 1 });
    await images.hold(frames[0]);
    expect(decode.mock.calls.map(([u]) => u)).toEqual(['blob:shot-0']);
    images.closeAll();
  });
});
