// Where a step's marks sit on its frame, in the frame's own pixels: the annotations, the outline
// of the clicked control, the click marker and the covered areas. Marks keep one size on screen
// whatever the frame's resolution, so their sizes come from the size the picture is shown at.

export const MARK_COLOUR = '#0f766e';

const clamp = (v, low, high) => Math.max(low, Math.min(high, v));
const positive = (v) => Number.isFinite(v) && v > 0;

// The frame's pixel size and its pixels per point (a scale not above 0 counts as 1).
export function frameSize(frame) {
  const width = Number(frame?.pixelWidth);
  const height = Number(frame?.pixelHeight);
  const scale = Number(frame?.scale);
  return {
    width: positive(width) ? width : 0,
    height: positive(height) ? height : 0,
    scale: positive(scale) ? scale : 1,
  };
}

// Sizes of the annotations in frame pixels for a picture shown `shown` { width, height } big;
// without a shown size the picture counts as shown at its pixel size.
export function markLook(frame, shown) {
  const { width: pw, height: ph } = frameSize(frame);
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
  // Screen points per frame point: the frame is pixelWidth ÷ scale points wide.
  const { scale } = frameSize(frame);
  const perPoint = positive(pw) && positive(sw) ? sw / (pw / scale) : 1;
  return { d, radius: radius * d, stroke: stroke * d, font: font * d, perPoint };
}

const px = (pct, side) => (Number(pct) / 100) * side;

// One annotation as a shape in frame pixels; null for what is not drawn (a redaction is burned
// into the frame already) or not understood.
export function annotationShape(a, frame, look) {
  const { width: w, height: h } = frameSize(frame);
  const { radius, stroke, font } = look;
  if (a?.type === 'callout') {
    return { kind: 'callout', cx: px(a.x, w), cy: px(a.y, h), r: radius, ring: 0.8 * stroke, font, text: String(a.number ?? ''), label: a.label ?? '' };
  }
  if (a?.type === 'rectangle') {
    if (a.variant === 'redact') return null;
    return { kind: 'rectangle', x: px(a.x, w), y: px(a.y, h), width: px(a.width, w), height: px(a.height, h), corner: 2 * stroke, stroke, label: a.label ?? '' };
  }
  if (a?.type === 'arrow') {
    const x1 = px(a.x1, w);
    const y1 = px(a.y1, h);
    const x2 = px(a.x2, w);
    const y2 = px(a.y2, h);
    const length = Math.hypot(x2 - x1, y2 - y1) || 1;
    const ux = (x2 - x1) / length;
    const uy = (y2 - y1) / length;
    const head = 6 * stroke;
    const half = 3 * stroke;
    const bx = x2 - ux * head;
    const by = y2 - uy * head;
    return {
      kind: 'arrow',
      // The line stops where the head starts, so its round end never shows past the tip.
      line: { x1, y1, x2: bx, y2: by },
      head: [
        [x2, y2],
        [bx - uy * half, by + ux * half],
        [bx + uy * half, by - ux * half],
      ],
      stroke,
      label: a.label ?? '',
    };
  }
  return null;
}

export const annotationShapes = (annotations, frame, look) =>
  (Array.isArray(annotations) ? annotations : []).map((a) => annotationShape(a, frame, look)).filter(Boolean);

// The ring's distance from the control, in screen points of a picture shown `perPoint` screen
// points per frame point (the viewer's bubble keeps clear of it).
export const ringMargin = (perPoint) => Math.max(3, 10 * perPoint);

// The outline around the clicked control, else the marker at the click point; neither for a key
// step or one without either.
export function targetMark(step, look) {
  if (!step || step.action === 'key') return null;
  const frame = frameSize(step.frame);
  const { d, perPoint } = look;
  const stroke = Math.max(1.5, 2.5 * perPoint) * d;
  const r = step.targetRect;
  if (r && [r.x, r.y, r.width, r.height].every(Number.isFinite)) {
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
