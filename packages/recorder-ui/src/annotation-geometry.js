// Where and how large a step's annotations, target outline and click marker are drawn, in the
// frame's own pixel space. Every page that draws a step picture (the review's editor, the
// viewer, the rail's thumbnails) takes its shapes from here, so they look the same everywhere.

export const ANNOTATION_COLOUR = '#0f766e';

const clamp = (v, low, high) => Math.min(high, Math.max(low, v));

// Percent of the frame to frame pixels.
export const px = (pct, size) => (Number(pct) / 100) * size;

// The frame's size in pixels, and in points (CSS pixels at actual size).
export function frameSize(frame) {
  const width = Number(frame?.pixelWidth) || 0;
  const height = Number(frame?.pixelHeight) || 0;
  const scale = Number(frame?.scale);
  const perPoint = scale > 0 ? scale : 1;
  return { width, height, pointWidth: width / perPoint, pointHeight: height / perPoint };
}

// Sizes in frame pixels for a frame shown `shownWidth` × `shownHeight` CSS pixels: small
// pictures scale everything with their size, larger ones keep sizes within readable bounds.
export function annotationLook(pixelWidth, shownWidth, shownHeight) {
  const d = pixelWidth > 0 && shownWidth > 0 ? pixelWidth / shownWidth : 1;
  const m = Math.min(shownWidth, shownHeight);
  let radius;
  let stroke;
  let font;
  if (m < 240) {
    radius = m * 0.035;
    stroke = m * 0.006;
    font = m * 0.035 * 1.05;
  } else {
    radius = clamp(m * 0.035, 10, 22);
    stroke = clamp(m * 0.006, 2, 4);
    font = radius * 1.05;
  }
  return { radius: radius * d, stroke: stroke * d, font: font * d, d };
}

// A "redact" rectangle came from elsewhere as a covering; it is never drawn as a mark.
export const drawnAnnotations = (annotations) =>
  (annotations ?? []).filter((a) => a && !(a.type === 'rectangle' && a.variant === 'redact'));

export function rectangleShape(a, { width, height }, look) {
  return { x: px(a.x, width), y: px(a.y, height), width: px(a.width, width), height: px(a.height, height), rx: 2 * look.stroke };
}

// The line stops where the head begins, so its end never shows past the tip.
export function arrowShape(a, { width, height }, look) {
  const x1 = px(a.x1, width);
  const y1 = px(a.y1, height);
  const x2 = px(a.x2, width);
  const y2 = px(a.y2, height);
  const length = Math.hypot(x2 - x1, y2 - y1);
  const headLength = 6 * look.stroke;
  const half = 3 * look.stroke;
  const ux = length > 0 ? (x2 - x1) / length : 1;
  const uy = length > 0 ? (y2 - y1) / length : 0;
  const baseX = x2 - ux * Math.min(headLength, length);
  const baseY = y2 - uy * Math.min(headLength, length);
  const head = [
    [x2, y2],
    [baseX - uy * half, baseY + ux * half],
    [baseX + uy * half, baseY - ux * half],
  ];
  return { x1, y1, x2: baseX, y2: baseY, tip: { x: x2, y: y2 }, head };
}

export function calloutShape(a, { width, height }, look) {
  return { cx: px(a.x, width), cy: px(a.y, height), r: look.radius, outline: 0.8 * look.stroke, font: look.font };
}

// How wide the invisible areas that take a press on a line or an outline are, and a callout's.
export const lineHitWidth = ({ width }) => width * 0.012;
export const calloutHitRadius = (look) => look.radius * 1.5;

// The target outline's line, in frame pixels: two points at actual size, so it grows and
// shrinks with the shown width ÷ the frame's width in points.
export function outlineStroke(frame) {
  const { width, pointWidth } = frameSize(frame);
  return pointWidth > 0 ? (2 * width) / pointWidth : 2;
}

// What marks where the step acted: none for key steps, else its target's outline, else a
// marker at the click.
export function stepMark(step, frame = step?.frame) {
  if (!step || step.action === 'key') return null;
  const size = frameSize(frame);
  const r = step.targetRect;
  if (r && Number(r.width) > 0 && Number(r.height) > 0) {
    return { kind: 'outline', x: px(r.x, size.width), y: px(r.y, size.height), width: px(r.width, size.width), height: px(r.height, size.height), stroke: outlineStroke(frame) };
  }
  if (Number.isFinite(step.clickX) && Number.isFinite(step.clickY)) {
    const stroke = outlineStroke(frame);
    return { kind: 'marker', cx: px(step.clickX, size.width), cy: px(step.clickY, size.height), r: 7 * stroke, stroke };
  }
  return null;
}
