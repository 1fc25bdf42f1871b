// The guide's slideshow as frames for the GIF and video exports: each pictured step on screen for
// its time, cross-fading in, the view easing in on its click and a pointer gliding to it; one
// frame at a time painted onto a canvas.
import { MOVE_MS, STEP_MS, ZOOM_SCALE } from '../../shared/step-apps.js';
import { ACCENT, MARK_FONT, drawAnnotations, drawMarker, dropCanvas, fetchPicture, makeCanvas } from './step-image.js';

export const TRANSITION_MS = 1800;
export const CROSSFADE_MS = 300;
export const POINTER_SIZES = { sm: 14, md: 20, lg: 28 };
export const GROUND = '#000000';
export const DEFAULT_ASPECT = 16 / 10;
const TRANSLATE_LOW = -60;
const CENTRE = { xPct: 50, yPct: 50 };

// The CSS cubic-bezier timing function through (x1, y1) and (x2, y2).
export function cubicBezier(x1, y1, x2, y2) {
  const cx = 3 * x1;
  const bx = 3 * (x2 - x1) - cx;
  const ax = 1 - cx - bx;
  const cy = 3 * y1;
  const by = 3 * (y2 - y1) - cy;
  const ay = 1 - cy - by;
  const curveX = (s) => ((ax * s + bx) * s + cx) * s;
  const curveY = (s) => ((ay * s + by) * s + cy) * s;
  const slopeX = (s) => (3 * ax * s + 2 * bx) * s + cx;
  const solve = (x) => {
    let s = x;
    for (let i = 0; i < 8; i += 1) {
      const error = curveX(s) - x;
      if (Math.abs(error) < 1e-6) return s;
      const slope = slopeX(s);
      if (Math.abs(slope) < 1e-6) break;
      s -= error / slope;
    }
    let low = 0;
    let high = 1;
    s = x;
    for (let i = 0; i < 30; i += 1) {
      const value = curveX(s);
      if (Math.abs(value - x) < 1e-7) return s;
      if (x > value) low = s;
      else high = s;
      s = (low + high) / 2;
    }
    return s;
  };
  return (input) => {
    const x = Math.min(1, Math.max(0, input));
    if (x === 0 || x === 1) return x;
    return curveY(solve(x));
  };
}

const fadeEase = cubicBezier(0, 0, 0.58, 1);
const moveEase = cubicBezier(0.22, 1, 0.36, 1);
const clamp = (v, low, high) => Math.min(high, Math.max(low, v));
const lerp = (a, b, p) => a + (b - a) * p;

// The steps a slideshow shows: those with a picture address, in order.
export const picturedSteps = (model) => model.steps.filter((s) => s.screenshotUrl);

function stepMs(step, appearance) {
  const ms = appearance?.autoAdvanceMs > 0 ? appearance.autoAdvanceMs : STEP_MS;
  return step.isTransition ? Math.min(ms, TRANSITION_MS) : ms;
}

function restingView(step, appearance) {
  if (appearance?.zoomEnabled === true && step.zoom === true && step.focal) {
    return {
      scale: ZOOM_SCALE,
      txPct: clamp(50 - ZOOM_SCALE * step.focal.xPct, TRANSLATE_LOW, 0),
      tyPct: clamp(50 - ZOOM_SCALE * step.focal.yPct, TRANSLATE_LOW, 0),
    };
  }
  return { scale: 1, txPct: 0, tyPct: 0 };
}

function frameAt(t, i, starts, steps, views) {
  const step = steps[i];
  const a = t - starts[i];
  const previous = i > 0 ? steps[i - 1] : null;
  const fading = previous && previous.screenshotUrl !== step.screenshotUrl && a < CROSSFADE_MS;
  const moving = a < MOVE_MS;
  const p = moving ? moveEase(a / MOVE_MS) : 1;
  const from = previous && moving ? views[i - 1] : views[i];
  const to = views[i];
  let pointer = null;
  if (step.focal) {
    const start = previous?.focal ?? CENTRE;
    pointer = moving
      ? { xPct: lerp(start.xPct, step.focal.xPct, p), yPct: lerp(start.yPct, step.focal.yPct, p), visible: true }
      : { xPct: step.focal.xPct, yPct: step.focal.yPct, visible: true };
  }
  return {
    tMs: t,
    stepIndex: i,
    prevStepIndex: fading ? i - 1 : null,
    crossfade: fading ? fadeEase(a / CROSSFADE_MS) : 1,
    scale: lerp(from.scale, to.scale, p),
    txPct: lerp(from.txPct, to.txPct, p),
    tyPct: lerp(from.tyPct, to.tyPct, p),
    pointer,
  };
}

// model, { fps, maxFrames } -> { frames, truncated, totalMs }.
export function slideshowFrames(model, { fps, maxFrames = Infinity }) {
  const steps = picturedSteps(model);
  if (steps.length === 0) return { frames: [], truncated: false, totalMs: 0 };
  const appearance = model.appearance;
  const starts = [];
  let totalMs = 0;
  for (const step of steps) {
    starts.push(totalMs);
    totalMs += stepMs(step, appearance);
  }
  const views = steps.map((s) => restingView(s, appearance));
  // A running sum, as the player's clock adds up: the last time below the end may fall just short.
  const times = [];
  for (let t = 0; t < totalMs && times.length <= maxFrames; t += 1000 / fps) times.push(t);
  times.push(totalMs);
  const truncated = times.length > maxFrames;
  if (truncated) times.length = maxFrames;
  let i = 0;
  const frames = times.map((t) => {
    while (i + 1 < steps.length && starts[i + 1] <= t) i += 1;
    return frameAt(t, i, starts, steps, views);
  });
  return { frames, truncated, totalMs };
}

// Width / height of the first step whose picture size is known.
export function frameAspect(model) {
  const step = model.steps.find((s) => s.screenshotW > 0 && s.screenshotH > 0);
  return step ? step.screenshotW / step.screenshotH : DEFAULT_ASPECT;
}

// Both sides even and at least 2: video encoders want them so.
const evenSide = (v) => {
  const r = Math.round(v);
  return Math.max(2, r % 2 === 1 ? r + 1 : r);
};

export function frameSize(aspect, longest) {
  let w = longest;
  let h = longest / aspect;
  if (h > longest) {
    h = longest;
    w = longest * aspect;
  }
  return { w: evenSide(w), h: evenSide(h) };
}

// The pictured steps' bitmaps, each decoded when a job first asks for it and closed once its
// last frame is done: a long guide never holds more than the step shown and the one fading out.
export function loadStepImages(model, { fetch = fetchPicture, decode = (blob) => createImageBitmap(blob) } = {}) {
  const steps = picturedSteps(model);
  const bitmaps = new Array(steps.length).fill(null);
  const loads = new Map();
  // Painted once a step, for every frame of it: the picture with its marks, at the zoom's
  // detail so a zoomed frame stays sharp, and the title bar with its shadow.
  const slides = new Map();
  const titles = new Map();
  const detail = model.appearance?.zoomEnabled === true && steps.some((s) => s.zoom === true && s.focal) ? ZOOM_SCALE : 1;
  const open = (index) => {
    if (!loads.has(index)) {
      const url = steps[index].screenshotUrl;
      loads.set(
        index,
        (async () => {
          try {
            bitmaps[index] = await decode(await fetch(url));
          } catch (error) {
            console.warn('[loadStepImages] screenshot unavailable', url, error);
            bitmaps[index] = null;
          }
          return bitmaps[index];
        })(),
      );
    }
    return loads.get(index);
  };
  const close = (index) => {
    const bitmap = bitmaps[index];
    bitmaps[index] = null;
    loads.delete(index);
    bitmap?.close?.();
    for (const kept of [slides, titles]) {
      if (kept.has(index)) dropCanvas(kept.get(index).canvas);
      kept.delete(index);
    }
  };
  return {
    bitmaps,
    open,
    // Opens what the frame shows and closes what no later frame shows: frames come in order.
    async hold(frame) {
      const wanted = [frame.stepIndex, frame.prevStepIndex].filter((i) => i !== null);
      for (const index of loads.keys()) if (index < frame.stepIndex && !wanted.includes(index)) close(index);
      await Promise.all(wanted.map(open));
    },
    closeAll() {
      for (const index of [...new Set([...loads.keys(), ...slides.keys(), ...titles.keys()])]) close(index);
    },
    slideOf(index, bitmap, box) {
      if (!slides.has(index)) {
        const canvas = makeCanvas(Math.max(1, Math.round(box.dw * detail)), Math.max(1, Math.round(box.dh * detail)));
        const ctx = canvas.getContext('2d');
        if (!ctx) return null;
        ctx.scale(canvas.width / box.dw, canvas.height / box.dh);
        paintPicture(ctx, steps[index], bitmap, box);
        slides.set(index, { canvas });
      }
      return slides.get(index).canvas;
    },
    // The title bar painted once on a see-through band as wide as the frame, for its foot:
    // { canvas, y }.
    titleOf(index, w, h) {
      if (!titles.has(index)) {
        const { boxH, p, m } = titleBarSizes(w);
        const canvas = makeCanvas(w, Math.min(h, Math.ceil(m + boxH + 4 * p)));
        const ctx = canvas.getContext('2d');
        if (!ctx) return null;
        drawTitleBar(ctx, steps[index].title, { w, h: canvas.height });
        titles.set(index, { canvas, y: h - canvas.height });
      }
      return titles.get(index);
    },
  };
}

// Where a picture sits fitted and centred inside w × h.
function fitted(bitmap, w, h) {
  const f = Math.min(w / bitmap.width, h / bitmap.height);
  const dw = bitmap.width * f;
  const dh = bitmap.height * f;
  return { dx: (w - dw) / 2, dy: (h - dh) / 2, dw, dh };
}

// The picture and its marks at the fitted size, at (0, 0).
function paintPicture(ctx, step, bitmap, { dw, dh }) {
  ctx.drawImage(bitmap, 0, 0, dw, dh);
  drawMarker(ctx, step, dw, dh, { dot: false });
  drawAnnotations(ctx, step.annotations, dw, dh);
}

// `slideOf(index, bitmap, box)` may answer the picture with its marks already painted, as a
// job keeps it for all of a step's frames.
function paintStep(ctx, steps, index, bitmap, w, h, slideOf) {
  const box = fitted(bitmap, w, h);
  const slide = slideOf?.(index, bitmap, box);
  if (slide) {
    ctx.drawImage(slide, box.dx, box.dy, box.dw, box.dh);
    return;
  }
  ctx.save();
  ctx.translate(box.dx, box.dy);
  paintPicture(ctx, steps[index], bitmap, box);
  ctx.restore();
}

export function paintFrame(ctx, frame, bitmaps, { w, h, appearance, slideOf }, steps) {
  ctx.setTransform(1, 0, 0, 1, 0, 0);
  ctx.globalAlpha = 1;
  ctx.fillStyle = GROUND;
  ctx.fillRect(0, 0, w, h);
  ctx.save();
  ctx.translate((frame.txPct / 100) * w, (frame.tyPct / 100) * h);
  ctx.scale(frame.scale, frame.scale);
  const current = bitmaps[frame.stepIndex];
  if (current) paintStep(ctx, steps, frame.stepIndex, current, w, h, slideOf);
  const previous = frame.prevStepIndex === null ? null : bitmaps[frame.prevStepIndex];
  if (previous) {
    ctx.globalAlpha = 1 - frame.crossfade;
    paintStep(ctx, steps, frame.prevStepIndex, previous, w, h, slideOf);
    ctx.globalAlpha = 1;
  }
  if (frame.pointer?.visible) {
    ctx.save();
    ctx.translate((frame.pointer.xPct / 100) * w, (frame.pointer.yPct / 100) * h);
    ctx.scale(1 / frame.scale, 1 / frame.scale);
    drawPointer(ctx, appearance);
    ctx.restore();
  }
  ctx.restore();
}

// Six hexadecimal digits that read bright; any other form counts as light.
export function isLightColour(colour) {
  const m = /^#?([0-9a-f]{6})$/i.exec(colour);
  if (!m) return true;
  const n = parseInt(m[1], 16);
  return (0.299 * (n >> 16) + 0.587 * ((n >> 8) & 255) + 0.114 * (n & 255)) / 255 > 0.6;
}

// { fill, outline } of the pointer for the guide's appearance.
export function pointerColours(appearance = {}) {
  const base = appearance.pointerColor || (appearance.pointerContrast === 'theme' ? ACCENT : null);
  const light = base ? isLightColour(base) : appearance.pointerContrast !== 'dark';
  return {
    fill: base ?? (light ? '#ffffff' : '#0b0b0d'),
    outline: light ? 'rgba(0,0,0,0.55)' : 'rgba(255,255,255,0.9)',
  };
}

const CURSOR_PATH = 'M5 3l6.5 15.5 2.2-6.3 6.3-2.2z';

// The pointer at the context's origin.
export function drawPointer(ctx, appearance = {}) {
  const size = POINTER_SIZES[appearance.pointerSize] ?? POINTER_SIZES.md;
  const { fill, outline } = pointerColours(appearance);
  ctx.save();
  ctx.fillStyle = fill;
  ctx.strokeStyle = outline;
  if (appearance.pointerStyle === 'cursor') {
    const a = size + 4;
    ctx.translate(-a / 2, -a / 2);
    ctx.scale(a / 24, a / 24);
    const path = new Path2D(CURSOR_PATH);
    ctx.fill(path);
    ctx.lineWidth = 1.5;
    ctx.lineJoin = 'round';
    ctx.stroke(path);
  } else {
    ctx.beginPath();
    ctx.arc(0, 0, size / 2, 0, Math.PI * 2);
    ctx.fill();
    ctx.lineWidth = 2;
    ctx.stroke();
  }
  ctx.restore();
}

// The title cut to `widest` pixels with "…", a character at a time.
export function fitTitle(ctx, title, widest) {
  if (ctx.measureText(title).width <= widest) return title;
  let chars = Array.from(title);
  while (chars.length > 1 && ctx.measureText(`${chars.join('')}…`).width > widest) chars = chars.slice(0, -1);
  return `${chars.join('').trimEnd()}…`;
}

function titleBarSizes(w) {
  const r = Math.max(10, w * 0.017);
  const p = Math.max(6, w * 0.009);
  return { r, p, m: w * 0.022, boxH: r + 2 * p };
}

export function drawTitleBar(ctx, title, { w, h }) {
  const text = typeof title === 'string' ? title.trim() : '';
  if (text === '') return;
  const { r, p, m, boxH } = titleBarSizes(w);
  ctx.save();
  ctx.setTransform(1, 0, 0, 1, 0, 0);
  ctx.globalAlpha = 1;
  ctx.font = `600 ${r}px ${MARK_FONT}`;
  const shown = fitTitle(ctx, text, w - 2 * m - 2 * p);
  const boxW = ctx.measureText(shown).width + 2 * p;
  const y = h - m - boxH;
  ctx.beginPath();
  ctx.roundRect(m, y, boxW, boxH, p);
  ctx.shadowColor = 'rgba(0, 0, 0, 0.35)';
  ctx.shadowBlur = 2 * p;
  ctx.shadowOffsetX = 0;
  ctx.shadowOffsetY = p / 2;
  ctx.fillStyle = '#ffffff';
  ctx.fill();
  ctx.shadowColor = 'transparent';
  ctx.shadowBlur = 0;
  ctx.shadowOffsetY = 0;
  ctx.fillStyle = '#1a1a18';
  ctx.textBaseline = 'middle';
  ctx.fillText(shown, m + p, y + boxH / 2);
  ctx.restore();
}

// What the GIF and video jobs share: the cancel flag, the error a cancel answers, a turn of the
// page's event loop, and one frame painted with its title.
export function abortError() {
  return new DOMException('Export cancelled', 'AbortError');
}

export const nextTurn = () => new Promise((resolve) => setTimeout(resolve, 0));

export function frameCanvas(w, h) {
  const canvas = makeCanvas(w, h);
  const ctx = canvas.getContext('2d', { willReadFrequently: true });
  if (!ctx) throw new Error('2D canvas context is unavailable');
  return { canvas, ctx };
}

export async function paintSlide(ctx, frame, images, { w, h, appearance, titles }, steps) {
  await images.hold(frame);
  paintFrame(ctx, frame, images.bitmaps, { w, h, appearance, slideOf: images.slideOf }, steps);
  if (!titles) return;
  const bar = images.titleOf?.(frame.stepIndex, w, h);
  if (bar) ctx.drawImage(bar.canvas, 0, bar.y);
  else drawTitleBar(ctx, steps[frame.stepIndex].title, { w, h });
}

// A job { promise, cancel, onProgress } around run(job, cancelled), which closes every picture
// it held however it ends.
export function slideJob(images, onProgress, run) {
  let cancelled = false;
  const job = {
    onProgress,
    cancel() {
      cancelled = true;
    },
  };
  job.promise = (async () => {
    try {
      return await run(job, () => cancelled);
    } finally {
      images.closeAll();
    }
  })();
  return job;
}
