// Step pictures for the exports: the click marker, the clicked control's outline and the
// annotations burned into the screenshot, optionally cropped to the zoom region, scaled and
// encoded. The web page draws the same geometry as vector marks; the slideshow uses the painters.

export const ACCENT = '#0f766e';
const ACCENT_RGB = [15, 118, 110];
export const MARKER = {
  dotRadiusRatio: 0.6,
  dotFillOpacity: 0.3,
  haloRadiusRatio: 1.9,
  haloFillOpacity: 0.28,
  rectFillOpacity: 0.1,
  rectCornerRadius: 4,
};
export const RECT_FADE = {
  radiusRatio: 0.55,
  stops: [
    { offset: 0, opacity: 0 },
    { offset: 0.55, opacity: 0 },
    { offset: 1, opacity: 0.28 },
  ],
};
export const ARROW_HEAD = { length: 6, halfWidth: 3, tipOverhang: 1 };
export const MARK_FONT = 'system-ui, -apple-system, "Segoe UI", Roboto, sans-serif';
// Marks are laid out as on a picture no larger than this on its shorter side.
const MARK_BASE_SIDE = 900;

export const accentAt = (opacity) => `rgba(${ACCENT_RGB.join(', ')}, ${opacity})`;

const clamp = (v, low, high) => Math.min(high, Math.max(low, v));

export function markSizes(w, h) {
  const u = Math.max(1, Math.min(w, h));
  const calloutR = clamp(u * 0.035, 10, 22);
  return {
    calloutR,
    stroke: clamp(u * 0.006, 2, 4),
    indicatorR: clamp(u * 0.012, 4, 7),
    fontSize: calloutR * 1.05,
  };
}

export function markScale(width, height) {
  return Math.max(1, Math.min(width, height) / MARK_BASE_SIDE);
}

// A rectangle in percent as pixels, inset by half the stroke so its line stays inside it.
function insetBox(r, w, h, stroke) {
  return {
    x: (r.x / 100) * w + stroke / 2,
    y: (r.y / 100) * h + stroke / 2,
    width: Math.max(0, (r.width / 100) * w - stroke),
    height: Math.max(0, (r.height / 100) * h - stroke),
  };
}

// The outline of the clicked control and the click dot, in pixels of w × h; null with neither.
export function markerGeometry({ clickPct, targetRectPct }, w, h, sizes = markSizes(w, h)) {
  if (!clickPct && !targetRectPct) return null;
  const { stroke, calloutR } = sizes;
  const rect = targetRectPct ? { ...insetBox(targetRectPct, w, h, stroke), radius: MARKER.rectCornerRadius, lineWidth: stroke } : null;
  const r = calloutR * MARKER.dotRadiusRatio;
  const dot = clickPct
    ? { cx: (clickPct.xPct / 100) * w, cy: (clickPct.yPct / 100) * h, r, haloR: r * MARKER.haloRadiusRatio, lineWidth: stroke }
    : null;
  return { rect, dot };
}

const hasLabel = (a) => typeof a.label === 'string' && a.label.trim() !== '';

// One annotation in pixels of w × h; null for a kind that is not drawn.
export function annotationGeometry(a, w, h, sizes = markSizes(w, h)) {
  const { calloutR, stroke, indicatorR, fontSize } = sizes;
  if (a?.type === 'callout') {
    const cx = (a.x / 100) * w;
    const cy = (a.y / 100) * h;
    return {
      type: 'callout',
      cx,
      cy,
      r: calloutR,
      text: String(a.number),
      fontSize,
      indicator: hasLabel(a)
        ? { cx: cx + calloutR * 0.68, cy: cy - calloutR * 0.68, r: Math.max(3, indicatorR * 0.72) }
        : null,
    };
  }
  if (a?.type === 'rectangle') {
    // A redaction is burned into its frame; an overlay of one is never drawn.
    if (a.variant === 'redact') return null;
    const pw = (a.width / 100) * w;
    const ph = (a.height / 100) * h;
    return {
      type: 'rectangle',
      ...insetBox(a, w, h, stroke),
      radius: Math.min(6, pw / 6, ph / 6),
      lineWidth: stroke,
      indicator: hasLabel(a) ? { cx: ((a.x + a.width) / 100) * w, cy: (a.y / 100) * h, r: indicatorR } : null,
    };
  }
  if (a?.type === 'arrow') {
    const x1 = (a.x1 / 100) * w;
    const y1 = (a.y1 / 100) * h;
    const x2 = (a.x2 / 100) * w;
    const y2 = (a.y2 / 100) * h;
    return {
      type: 'arrow',
      x1,
      y1,
      x2,
      y2,
      lineWidth: stroke,
      indicator: hasLabel(a) ? { cx: (x1 + x2) / 2, cy: (y1 + y2) / 2, r: indicatorR } : null,
    };
  }
  return null;
}

export function arrowHead(x1, y1, x2, y2, s) {
  const length = Math.hypot(x2 - x1, y2 - y1);
  const d = length === 0 ? 1 : length;
  const ux = (x2 - x1) / d;
  const uy = (y2 - y1) / d;
  const tip = { x: x2 + ux * s * ARROW_HEAD.tipOverhang, y: y2 + uy * s * ARROW_HEAD.tipOverhang };
  const base = { x: tip.x - ux * s * ARROW_HEAD.length, y: tip.y - uy * s * ARROW_HEAD.length };
  const half = s * ARROW_HEAD.halfWidth;
  return {
    tip,
    base,
    left: { x: base.x - uy * half, y: base.y + ux * half },
    right: { x: base.x + uy * half, y: base.y - ux * half },
  };
}

function roundedRect(ctx, x, y, width, height, radius) {
  const r = clamp(radius, 0, Math.min(radius, width / 2, height / 2));
  ctx.beginPath();
  ctx.moveTo(x + r, y);
  ctx.arcTo(x + width, y, x + width, y + height, r);
  ctx.arcTo(x + width, y + height, x, y + height, r);
  ctx.arcTo(x, y + height, x, y, r);
  ctx.arcTo(x, y, x + width, y, r);
  ctx.closePath();
}

function circle(ctx, cx, cy, r) {
  ctx.beginPath();
  ctx.arc(cx, cy, r, 0, Math.PI * 2);
}

export function drawMarker(ctx, step, w, h, { dot = true } = {}) {
  if (!(w > 0) || !(h > 0)) return;
  const g = markerGeometry(step, w, h);
  if (!g) return;
  ctx.save();
  if (g.rect) {
    roundedRect(ctx, g.rect.x, g.rect.y, g.rect.width, g.rect.height, g.rect.radius);
    ctx.fillStyle = accentAt(MARKER.rectFillOpacity);
    ctx.fill();
    ctx.strokeStyle = ACCENT;
    ctx.lineWidth = g.rect.lineWidth;
    ctx.stroke();
  }
  if (dot && g.dot) {
    circle(ctx, g.dot.cx, g.dot.cy, g.dot.haloR);
    ctx.fillStyle = accentAt(MARKER.haloFillOpacity);
    ctx.fill();
    circle(ctx, g.dot.cx, g.dot.cy, g.dot.r);
    ctx.fillStyle = accentAt(MARKER.dotFillOpacity);
    ctx.fill();
    ctx.strokeStyle = ACCENT;
    ctx.lineWidth = g.dot.lineWidth;
    ctx.stroke();
  }
  ctx.restore();
}

function drawIndicator(ctx, { cx, cy, r }) {
  circle(ctx, cx, cy, r);
  ctx.fillStyle = '#ffffff';
  ctx.fill();
  ctx.strokeStyle = ACCENT;
  ctx.lineWidth = Math.max(1.5, r * 0.35);
  ctx.stroke();
}

export function drawAnnotations(ctx, annotations, w, h) {
  if (!Array.isArray(annotations)) return;
  const sizes = markSizes(w, h);
  for (const a of annotations) {
    const g = annotationGeometry(a, w, h, sizes);
    if (!g) continue;
    ctx.save();
    if (g.type === 'callout') {
      circle(ctx, g.cx, g.cy, g.r);
      ctx.fillStyle = ACCENT;
      ctx.fill();
      ctx.fillStyle = '#ffffff';
      ctx.font = `700 ${g.fontSize}px ${MARK_FONT}`;
      ctx.textAlign = 'center';
      ctx.textBaseline = 'middle';
      ctx.fillText(g.text, g.cx, g.cy);
    } else if (g.type === 'rectangle') {
      const fade = Math.max(g.width, g.height) * RECT_FADE.radiusRatio;
      roundedRect(ctx, g.x, g.y, g.width, g.height, g.radius);
      if (fade > 0) {
        const gradient = ctx.createRadialGradient(g.x + g.width / 2, g.y + g.height / 2, 0, g.x + g.width / 2, g.y + g.height / 2, fade);
        for (const stop of RECT_FADE.stops) gradient.addColorStop(stop.offset, accentAt(stop.opacity));
        ctx.fillStyle = gradient;
        ctx.fill();
      }
      ctx.strokeStyle = ACCENT;
      ctx.lineWidth = g.lineWidth;
      ctx.stroke();
    } else {
      ctx.beginPath();
      ctx.moveTo(g.x1, g.y1);
      ctx.lineTo(g.x2, g.y2);
      ctx.strokeStyle = ACCENT;
      ctx.lineWidth = g.lineWidth;
      ctx.lineCap = 'round';
      ctx.stroke();
      const head = arrowHead(g.x1, g.y1, g.x2, g.y2, g.lineWidth);
      ctx.beginPath();
      ctx.moveTo(head.tip.x, head.tip.y);
      ctx.lineTo(head.left.x, head.left.y);
      ctx.lineTo(head.right.x, head.right.y);
      ctx.closePath();
      ctx.fillStyle = ACCENT;
      ctx.fill();
    }
    if (g.indicator) drawIndicator(ctx, g.indicator);
    ctx.restore();
  }
}

// The pixels of a W × H picture to keep.
export function zoomCrop(step, W, H, zoomOn) {
  const region = step.zoomRegionPct;
  if (zoomOn && step.zoom === true && region && region.width > 0 && region.height > 0) {
    const x = Math.max(0, Math.round((region.x / 100) * W));
    const y = Math.max(0, Math.round((region.y / 100) * H));
    return {
      x,
      y,
      w: Math.max(1, Math.min(W - x, Math.round((region.width / 100) * W))),
      h: Math.max(1, Math.min(H - y, Math.round((region.height / 100) * H))),
    };
  }
  return { x: 0, y: 0, w: W, h: H };
}

export function makeCanvas(width, height) {
  const canvas = document.createElement('canvas');
  canvas.width = width;
  canvas.height = height;
  return canvas;
}

// Lets a canvas's pixels go at once rather than when it is collected.
export function dropCanvas(canvas) {
  canvas.width = 0;
  canvas.height = 0;
}

export function renderStepPicture(bitmap, step, { zoom, maxSide } = {}) {
  const W = bitmap.width;
  const H = bitmap.height;
  const canvas = makeCanvas(W, H);
  const ctx = canvas.getContext('2d');
  if (ctx) {
    ctx.drawImage(bitmap, 0, 0);
    const s = markScale(W, H);
    ctx.save();
    ctx.scale(s, s);
    drawMarker(ctx, step, W / s, H / s, { dot: true });
    drawAnnotations(ctx, step.annotations, W / s, H / s);
    ctx.restore();
  }
  const crop = zoomCrop(step, W, H, zoom === true);
  const f = maxSide ? Math.min(1, maxSide / Math.max(crop.w, crop.h)) : 1;
  if (crop.x === 0 && crop.y === 0 && crop.w === W && crop.h === H && f === 1) return canvas;
  const out = makeCanvas(Math.max(1, Math.round(crop.w * f)), Math.max(1, Math.round(crop.h * f)));
  out.getContext('2d')?.drawImage(canvas, crop.x, crop.y, crop.w, crop.h, 0, 0, out.width, out.height);
  dropCanvas(canvas);
  return out;
}

// A canvas's picture as bytes of `type`; null when the canvas gives none.
export function canvasBytes(canvas, type, quality) {
  return new Promise((resolve) => {
    canvas.toBlob((blob) => resolve(blob && blob.size > 0 ? blob : null), type, quality);
  }).then(async (blob) => (blob ? new Uint8Array(await blob.arrayBuffer()) : null));
}

export async function stepPicturePng(bitmap, step, { zoom } = {}) {
  const canvas = renderStepPicture(bitmap, step, { zoom });
  const bytes = await canvasBytes(canvas, 'image/png');
  const { width, height } = canvas;
  dropCanvas(canvas);
  return bytes ? { bytes, width, height } : null;
}

export async function fetchPicture(url) {
  const response = await fetch(url, { mode: 'cors', cache: 'reload' });
  if (!response.ok) throw new Error(`Image fetch failed (${response.status}) for ${url}`);
  return response.blob();
}

export async function loadStepBitmap(url) {
  try {
    return await createImageBitmap(await fetchPicture(url));
  } catch (error) {
    console.warn('[export] screenshot unavailable, rendering placeholder', url, error);
    return null;
  }
}

// A step's picture as a PNG, its bitmap closed as soon as the PNG is made; null when the
// picture cannot be loaded or encoded.
export async function stepPngOf(step, { zoom } = {}) {
  if (!step.screenshotUrl) return null;
  const bitmap = await loadStepBitmap(step.screenshotUrl);
  if (!bitmap) return null;
  try {
    return await stepPicturePng(bitmap, step, { zoom });
  } catch (error) {
    console.warn('[export] picture not encoded, left out', step.screenshotUrl, error);
    return null;
  } finally {
    bitmap.close();
  }
}
