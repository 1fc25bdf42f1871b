// Where things sit on the viewer's stage, in points: the frame box, the camera over it, and the
// bubble beside the step's target.
import { frameSize, ringMargin } from '@travoline/recorder-ui/annotation-geometry';
import { ZOOM_SCALE, viewTransform, zoomAim } from '../shared/step-apps.js';

export const STAGE_MARGIN = { x: 24, y: 16 };
export const BUBBLE_WIDTH = 300;
export const EDGE = 12;
export const GAP = 22;

const clamp = (v, low, high) => Math.max(low, Math.min(high, v));

// The stage's inner area; full screen has no margins.
export function innerArea(width, height, { fullScreen = false } = {}) {
  const mx = fullScreen ? 0 : STAGE_MARGIN.x;
  const my = fullScreen ? 0 : STAGE_MARGIN.y;
  return { width: Math.max(0, width - 2 * mx), height: Math.max(0, height - 2 * my) };
}

// The largest box of the frame's aspect inside the area; 16:10 without a frame.
export function frameBox(area, frame) {
  const { width: pw, height: ph } = frameSize(frame);
  const aspect = frame ? (pw || 1) / Math.max(1, ph) : 16 / 10;
  if (!(area.width > 0) || !(area.height > 0)) return { width: 0, height: 0 };
  const width = Math.min(area.width, area.height * aspect);
  return { width: Math.round(width), height: Math.round(width / aspect) };
}

// The camera over a step slide in a w × h box: its scale and move, and where the click point
// lands on screen, in percent of the box.
export function camera(step, zoomEnabled, box) {
  const focal = { xPct: Number(step?.clickX) || 0, yPct: Number(step?.clickY) || 0 };
  const zoom = zoomEnabled === true && step?.zoom === true && step?.action !== 'key';
  const aim = zoomAim({ zoomRegionPct: step?.zoomRegion ?? null }, focal);
  const view = viewTransform({ aim, focal, scale: zoom ? ZOOM_SCALE : 1, vw: box.width, vh: box.height });
  return { scale: view.scale, tx: view.tx, ty: view.ty, focal: view.screenFocal };
}

export const bubbleWidth = (w) => Math.min(BUBBLE_WIDTH, Math.max(0, w - 2 * EDGE));

// A key step's bubble: centred, no arrow.
export function keyBubble(box, height) {
  const c = bubbleWidth(box.width);
  return { left: (box.width - c) / 2, top: Math.max(EDGE, (box.height - height) / 2), width: c, arrow: null };
}

// Another step's bubble: above the target when it fits there, else below it when there is more
// room below, its arrow pointing at the click point.
export function stepBubble({ step, box, cam, height }) {
  const { width: w, height: h } = box;
  const c = bubbleWidth(w);
  const s = cam.scale;
  const { width: pw, scale } = frameSize(step.frame);
  const p = pw ? w / (pw / scale) : 1;
  const margin = ringMargin(p) * s + 3;
  const r = step.targetRect;
  const hasRect = !!r && [r.x, r.y, r.width, r.height].every(Number.isFinite);
  const top = hasRect ? ((r.y / 100) * h * s + cam.ty - margin) / h : null;
  const bottom = hasRect ? (((r.y + r.height) / 100) * h * s + cam.ty + margin) / h : null;
  const o = hasRect ? top * h : (cam.focal.yPct / 100) * h;
  const b = height;
  const above = o - GAP - EDGE;
  const underneath = h - o - GAP - EDGE;
  const below = b > above && underneath > above;
  let y = clamp(below ? o + GAP : o - GAP - b, EDGE, Math.max(EDGE, h - EDGE - b));
  if (below && hasRect) y = Math.max(EDGE, Math.min(h - EDGE - b, bottom * h + GAP));
  const focalX = (cam.focal.xPct / 100) * w;
  const left = clamp(focalX - c / 2, EDGE, w - EDGE - c);
  const arrow = { x: clamp(focalX - left, EDGE, c - EDGE), edge: below ? 'top' : 'bottom' };
  return { left, top: y, width: c, arrow, below };
}
