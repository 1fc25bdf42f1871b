// Where a step's marks sit on its frame, in the frame's own pixels: the annotations, the outline
// of the clicked control, the click marker and the covered areas. Every page that draws a step
// picture (the viewer, the rail's thumbnails, the review's editor) takes its shapes from here, so
// they look the same everywhere. Marks keep one size on screen whatever the frame's resolution,
// so their sizes come from the size the picture is shown at.

export const MARK_COLOUR = '#0f766e';

const clamp = (v, low, high) => Math.max(low, Math.min(high, v));
const positive = (v) => Number.isFinite(v) && v > 0;

// The frame's pixel size, its pixels per point (a scale not above 0 counts as 1) and its size in
// points (CSS pixels at actual size).
export function frameSize(frame) {
  const w = Number(frame?.pixelWidth);
  const h = Number(frame?.pixelHeight);
  const s = Number(frame?.scale);
  const width = positive(w) ? w : 0;
  const height = positive(h) ? h : 0;
  const scale = positive(s) ? s : 1;
  return { width, height, scale, pointWidth: width / scale, pointHeight: height / scale };
}

// Sizes of the annotations in frame pixels for a picture shown `shown` { width, height } big;
// without a shown size the picture counts as shown at its pixel size. Small pictures scale
// everything with their size, larger ones keep sizes within readable bounds.
export function markLook(frame, shown) {
  const { width: pw, height: ph, pointWidth } = frameSize(frame);
  const sw = positive(shown?.width) ? shown.width : pw;
  const sh = positive(shown?.height) ? shown.height : ph;
  const d = positive(pw) && positive(sw) ? pw / sw : 1;
  const m = Math.min(sw, sh);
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
  // Screen points per frame point.
  const perPoint = positive(pw) && positive(sw) ? sw / pointWidth : 1;
  return { d, radius: radius * d, stroke: stroke * d, font: font * d, perPoint };
}

const px = (pct, side) => (Number(pct) / 100) * side;

// A "redact" rectangle came as a covering and is burned into the frame already; it is never
// drawn as a mark, and neither is a kind not understood.
const drawn = (a) => a?.type === 'callout' || a?.type === 'arrow' || (a?.type === 'rectangle' && a.variant !== 'redact');
export const drawnAnnotations = (annotations) => (Array.isArray(annotations) ? annotations : []).filter(drawn);

// One annotation as a shape in frame pixels; null for what is not drawn.
export function annotationShape(a, frame, look) {
  if (!drawn(a)) return null;
  const { width: w, height: h } = frameSize(frame);
  const { radius, stroke, font } = look;
  if (a.type === 'callout') {
    return { kind: 'callout', cx: px(a.x, w), cy: px(a.y, h), r: radius, ring: 0.8 * stroke, font, text: String(a.number ?? ''), label: a.label ?? '' };
  }
  if (a.type === 'rectangle') {
    return { kind: 'rectangle', x: px(a.x, w), y: px(a.y, h), width: px(a.width, w), height: px(a.height, h), corner: 2 * stroke, stroke, label: a.label ?? '' };
  }
  const x1 = px(a.x1, w);
  const y1 = px(a.y1, h);
  const x2 = px(a.x2, w);
  const y2 = px(a.y2, h);
  const length = Math.hypot(x2 - x1, y2 - y1);
  const ux = length > 0 ? (x2 - x1) / length : 1;
  const uy = length > 0 ? (y2 - y1) / length : 0;
  // The head is never longer than the arrow, so it never reaches behind the start.
  const head = Math.min(6 * stroke, length);
  const half = 3 * stroke;
  const bx = x2 - ux * head;
  const by = y2 - uy * head;
  return {
    kind: 'arrow',
    // The line stops where the head starts, so its round end never shows past the tip.
    line: { x1, y1, x2: bx, y2: by },
    tip: { x: x2, y: y2 },
    head: [
      [x2, y2],
      [bx - uy * half, by + ux * half],
      [bx + uy * half, by - ux * half],
    ],
    stroke,
    label: a.label ?? '',
  };
}

export const annotationShapes = (annotations, frame, look) => drawnAnnotations(annotations).map((a) => annotationShape(a, frame, look));

// How wide the invisible areas that take a press on a line or an outline are (1.2 percent of
// the frame's pixel width), and a callout's radius of them.
export const lineHitWidth = (frame) => frameSize(frame).width * 0.012;
export const calloutHitRadius = (look) => look.radius * 1.5;

// The ring's distance from the control, in screen points of a picture shown `perPoint` screen
// points per frame point (the viewer's bubble keeps clear of it).
export const ringMargin = (perPoint) => Math.max(3, 10 * perPoint);

// The outline around the clicked control, else the marker at the click point; neither for a key
// step or one without either. Its line grows and shrinks with the shown width ÷ the frame's
// width in points.
export function targetMark(step, look) {
  if (!step || step.action === 'key') return null;
  const frame = frameSize(step.frame);
  const { d, perPoint } = look;
  const stroke = Math.max(1.5, 2.5 * perPoint) * d;
  const r = step.targetRect;
  if (r && [r.x, r.y, r.width, r.height].every(Number.isFinite) && r.width > 0 && r.height > 0) {
    const margin = ringMargin(perPoint) * d;
    return {
      kind: 'outline',
      x: px(r.x, frame.width) - margin,
      y: px(r.y, frame.height) - margin,
      width: px(r.width, frame.width) + 2 * margin,
      height: px(r.height, frame.height) + 2 * margin,
      corner: Math.max(4, 6 * perPoint) * d,
      stroke,
    };
  }
  if (Number.isFinite(step.clickX) && Number.isFinite(step.clickY)) {
    return { kind: 'marker', cx: px(step.clickX, frame.width), cy: px(step.clickY, frame.height), r: Math.max(7, 14 * perPoint) * d, stroke };
  }
  return null;
}

// The frame's covered areas, in frame pixels.
export const coveredBoxes = (frame) => {
  const { width: w, height: h } = frameSize(frame);
  return (Array.isArray(frame?.boxes) ? frame.boxes : []).map((b) => ({ x: px(b.x, w), y: px(b.y, h), width: px(b.width, w), height: px(b.height, h) }));
};
