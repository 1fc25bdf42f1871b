// A press on the picture, from the button going down to its release, as plain data: what it
// started on, the shape it shows while it moves, and what its release asks for. Points are in
// percent of the frame; `shown` is the picture's size in CSS pixels.
import {
  DRAG_START_PX,
  MIN_ZOOM_PCT,
  bigEnough,
  minimumPct,
  movedRect,
  normalisedZoom,
  rectBetween,
  resizedRect,
  roundedRect,
  sameRect,
} from './areas.js';
import { drawing, movedAnnotation, resizedAnnotation, withAdded, withReplaced } from './annotations.js';

export const ANNOTATION_TOOLS = ['arrow', 'box', 'number'];
export const isAnnotationTool = (tool) => ANNOTATION_TOOLS.includes(tool);

// `target`: { kind: 'free' } | { kind: 'box', at } | { kind: 'zoom' } | { kind: 'annotation', id }
// | { kind: 'handle', of: 'box' | 'zoom' | 'annotation', handle, at?, id? }.
// ctx: { tool, boxes, zoom, annotations }.
export function pressOn(target, from, ctx) {
  const base = { from, at: from, started: false };
  if (target.kind === 'handle') {
    const original =
      target.of === 'box' ? ctx.boxes[target.at] : target.of === 'zoom' ? ctx.zoom : ctx.annotations.find((a) => a.id === target.id);
    if (!original) return null;
    return { ...base, kind: 'resize', of: target.of, handle: target.handle, index: target.at, id: target.id, original };
  }
  if (target.kind === 'box' && ctx.boxes[target.at]) return { ...base, kind: 'moveBox', index: target.at, original: ctx.boxes[target.at] };
  if (target.kind === 'zoom' && ctx.zoom) return { ...base, kind: 'moveZoom', original: ctx.zoom };
  if (target.kind === 'annotation') {
    const original = ctx.annotations.find((a) => a.id === target.id);
    return original ? { ...base, kind: 'moveAnnotation', id: target.id, original } : null;
  }
  if (ctx.tool === 'redact') return { ...base, kind: 'drawBox' };
  if (ctx.tool === 'zoom') return { ...base, kind: 'drawZoom' };
  if (isAnnotationTool(ctx.tool)) return { ...base, kind: 'drawMark', tool: ctx.tool };
  return { ...base, kind: 'free' };
}

// The press after the pointer went to `at`: a drag once it moved 4 pixels from the press.
export function movedTo(drag, at, shown) {
  const dx = ((at.x - drag.from.x) / 100) * shown.width;
  const dy = ((at.y - drag.from.y) / 100) * shown.height;
  return { ...drag, at, started: drag.started || Math.hypot(dx, dy) >= DRAG_START_PX };
}

const ZOOM_MIN = { width: MIN_ZOOM_PCT, height: MIN_ZOOM_PCT };

// The rectangle, zoom area or annotation as the drag has it now; null before it started.
export function shapeOf(drag, shown) {
  if (!drag?.started) return null;
  const dx = drag.at.x - drag.from.x;
  const dy = drag.at.y - drag.from.y;
  switch (drag.kind) {
    case 'drawBox':
    case 'drawZoom':
      return { rect: rectBetween(drag.from, drag.at) };
    case 'drawMark':
      return drag.tool === 'number' ? null : { mark: drag.tool, from: drag.from, to: drag.at };
    case 'moveBox':
      return { rect: movedRect(drag.original, dx, dy) };
    case 'moveZoom':
      return { rect: movedRect(drag.original, dx, dy) };
    case 'moveAnnotation':
      return { annotation: movedAnnotation(drag.original, dx, dy) };
    case 'resize':
      if (drag.of === 'box') return { rect: resizedRect(drag.original, drag.handle, drag.at, minimumPct(shown)) };
      if (drag.of === 'zoom') return { rect: resizedRect(drag.original, drag.handle, drag.at, ZOOM_MIN) };
      return { annotation: resizedAnnotation(drag.original, drag.handle, drag.at, shown) };
    default:
      return null;
  }
}

// What the release asks for, any of: { cover: area, remember: rect } (a new covering),
// { reshape: { at, area } }, { zoom: area }, { annotations: list }, { select }, { tool: null },
// { clear: true } (the selection), { toggleSize: true }.
export function released(drag, ctx, shown) {
  const shape = shapeOf(drag, shown);
  switch (drag.kind) {
    case 'free':
      if (drag.started) return {};
      return ctx.selection ? { clear: true } : { toggleSize: true };
    case 'drawBox': {
      if (!shape) return ctx.selection ? { clear: true } : {};
      if (!bigEnough(shape.rect, minimumPct(shown))) return {};
      return { cover: roundedRect(shape.rect), remember: shape.rect, tool: null };
    }
    case 'drawZoom': {
      if (!shape || !bigEnough(shape.rect, minimumPct(shown))) return {};
      return zoomed(normalisedZoom(shape.rect), ctx.zoom);
    }
    case 'drawMark': {
      if (drag.tool === 'number' ? drag.started : !drag.started) return {};
      const made = drawing(drag.tool, drag.from, drag.at, shown, ctx.annotations);
      if (!made) return {};
      if (made.full) return { tool: null };
      return {
        annotations: withAdded(ctx.annotations, made.annotation),
        select: { kind: 'annotation', id: made.annotation.id },
        tool: null,
      };
    }
    case 'moveBox':
    case 'resize':
      if (drag.kind === 'resize' && drag.of === 'annotation') return annotationDone(drag, shape, ctx);
      if (drag.kind === 'resize' && drag.of === 'zoom') return shape ? zoomed(normalisedZoom(shape.rect), drag.original) : { select: { kind: 'zoom' } };
      if (!shape) return { select: { kind: 'box', at: drag.index } };
      {
        const area = roundedRect(shape.rect);
        const select = { select: { kind: 'box', at: drag.index } };
        if (!bigEnough(area, minimumPct(shown)) || sameRect(area, drag.original)) return select;
        return { ...select, reshape: { at: drag.index, area } };
      }
    case 'moveZoom':
      if (!shape) return { select: { kind: 'zoom' } };
      return zoomed(normalisedZoom(shape.rect), drag.original);
    case 'moveAnnotation':
      return annotationDone(drag, shape, ctx);
    default:
      return {};
  }
}

// A zoom area let go: sent when it moved from where it started; selected either way.
function zoomed(area, start) {
  const rounded = roundedRect(area);
  const out = { select: { kind: 'zoom' } };
  return start && sameRect(rounded, roundedRect(start)) ? out : { ...out, zoom: rounded };
}

function annotationDone(drag, shape, ctx) {
  const select = { select: { kind: 'annotation', id: drag.id } };
  if (!shape) return select;
  return { ...select, annotations: withReplaced(ctx.annotations, shape.annotation) };
}
