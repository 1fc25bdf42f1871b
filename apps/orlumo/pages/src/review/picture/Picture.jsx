// The chosen step's picture with its tools: fit or actual size, the covering boxes and the zoom
// area over it, and the annotation editor in the frame's own pixel space.
import { useEffect, useLayoutEffect, useMemo, useRef, useState } from 'preact/hooks';
import { useWords } from '@travoline/recorder-ui/words-context';
import { StepPicture } from '@travoline/recorder-ui/step-picture';
import { MARK_COLOUR, annotationShape, calloutHitRadius, drawnAnnotations, frameSize, lineHitWidth, markLook } from '@travoline/recorder-ui/annotation-geometry';
import { CORNERS, blurMenuPlace, matchingBox, percentIn, startsPress } from './areas.js';
import { LABEL_MAX, PANEL_GAP_PX, cleanLabel, panelSide, removeKey, sameAnnotations, withReplaced, withoutAnnotation } from './annotations.js';
import { isAnnotationTool, movedTo, pressOn, released, shapeOf } from './gestures.js';
import { actualSize, boxesWhileLoading, centringScroll, fittedSize } from './view.js';
import { isCovering, shownZoom } from './jobs.js';

// The frame shown now: a new URL is decoded before it takes the old one's place, so the
// picture never blanks; meanwhile the new frame's boxes are drawn over the old picture.
function useShownFrame(frame) {
  const url = frame?.url ?? null;
  const [shown, setShown] = useState({ url, boxes: frame?.boxes ?? [] });
  const wanted = useRef(url);
  useEffect(() => {
    wanted.current = url;
    if (url === shown.url) {
      if ((frame?.boxes ?? []) !== shown.boxes) setShown({ url, boxes: frame?.boxes ?? [] });
      return;
    }
    if (!url || !shown.url) {
      setShown({ url, boxes: frame?.boxes ?? [] });
      return;
    }
    const boxes = frame?.boxes ?? [];
    const img = new Image();
    img.src = url;
    const swap = () => wanted.current === url && setShown({ url, boxes });
    (typeof img.decode === 'function' ? img.decode() : Promise.resolve()).then(swap, swap);
  }, [url, frame?.boxes]);
  return { ...shown, loading: url !== shown.url };
}

function useSize(ref) {
  const [size, setSize] = useState({ width: 0, height: 0 });
  useLayoutEffect(() => {
    const el = ref.current;
    if (!el) return undefined;
    const read = () => setSize((s) => (s.width === el.clientWidth && s.height === el.clientHeight ? s : { width: el.clientWidth, height: el.clientHeight }));
    read();
    if (typeof ResizeObserver === 'undefined') return undefined;
    const watch = new ResizeObserver(read);
    watch.observe(el);
    return () => watch.disconnect();
  }, []);
  return size;
}

const pct = (v) => `${v}%`;
const boxStyle = (r) => `left:${pct(r.x)};top:${pct(r.y)};width:${pct(r.width)};height:${pct(r.height)}`;

function Handles({ of, rect, at, id, ends }) {
  if (ends)
    return ['start', 'end'].map((h) => (
      <span
        key={h}
        class="picture-handle"
        data-target="handle"
        data-of={of}
        data-handle={h}
        data-id={id}
        style={`left:${pct(h === 'start' ? ends.x1 : ends.x2)};top:${pct(h === 'start' ? ends.y1 : ends.y2)}`}
      />
    ));
  return CORNERS.map((c) => (
    <span
      key={c}
      class={`picture-handle picture-handle-${c}`}
      data-target="handle"
      data-of={of}
      data-handle={c}
      data-at={at}
      data-id={id}
      style={`left:${pct(c.includes('w') ? rect.x : rect.x + rect.width)};top:${pct(c.includes('n') ? rect.y : rect.y + rect.height)}`}
    />
  ));
}

// The annotations as drawn, in frame pixels; a selected one gets a halo. The step picture under
// them draws the frame and the target's outline or click marker.
function Marks({ annotations, frame, look, selectedId }) {
  const halo = (child) => (
    <g class="picture-halo" stroke="white" stroke-opacity="0.75" fill="none" stroke-width={look.stroke * 4}>
      {child}
    </g>
  );
  return (
    <g>
      {drawnAnnotations(annotations).map((a) => {
        const selected = a.id === selectedId;
        const s = annotationShape(a, frame, look);
        if (s.kind === 'rectangle')
          return (
            <g key={a.id}>
              {selected && halo(<rect x={s.x} y={s.y} width={s.width} height={s.height} rx={s.corner} />)}
              <RectangleMark shape={s} />
            </g>
          );
        if (s.kind === 'arrow')
          return (
            <g key={a.id}>
              {selected && halo(<line x1={s.line.x1} y1={s.line.y1} x2={s.tip.x} y2={s.tip.y} />)}
              <ArrowMark shape={s} />
            </g>
          );
        return (
          <g key={a.id}>
            {selected && halo(<circle cx={s.cx} cy={s.cy} r={s.r} />)}
            <circle cx={s.cx} cy={s.cy} r={s.r} fill={MARK_COLOUR} stroke="white" stroke-width={s.ring} />
            <text x={s.cx} y={s.cy} fill="white" font-weight="bold" font-size={s.font} text-anchor="middle" dominant-baseline="central">
              {s.text}
            </text>
          </g>
        );
      })}
    </g>
  );
}

const RectangleMark = ({ shape: s }) => (
  <rect x={s.x} y={s.y} width={s.width} height={s.height} rx={s.corner} fill={MARK_COLOUR} fill-opacity="0.08" stroke={MARK_COLOUR} stroke-width={s.stroke} />
);

const ArrowMark = ({ shape: s }) => (
  <g>
    <line {...s.line} stroke={MARK_COLOUR} stroke-width={s.stroke} stroke-linecap="round" />
    <polygon points={s.head.map((p) => p.join(',')).join(' ')} fill={MARK_COLOUR} />
  </g>
);

// The invisible areas that take presses, Enter and Space on the marks.
function HitAreas({ annotations, frame, look, onSelect }) {
  const { t } = useWords();
  const width = lineHitWidth(frame);
  return drawnAnnotations(annotations).map((a) => {
    const common = {
      key: a.id,
      class: 'picture-hit',
      tabIndex: 0,
      role: 'button',
      'data-target': 'annotation',
      'data-id': a.id,
      onKeyDown: (e) => {
        if ((e.key === 'Enter' || e.key === ' ') && !e.altKey && !e.ctrlKey && !e.metaKey) {
          e.preventDefault();
          onSelect(a.id);
        }
      },
    };
    const s = annotationShape(a, frame, look);
    if (s.kind === 'callout') {
      return <circle {...common} aria-label={t('review.marker', { number: a.number })} cx={s.cx} cy={s.cy} r={calloutHitRadius(look)} fill="transparent" />;
    }
    if (s.kind === 'arrow') {
      return <line {...common} aria-label={t('review.toolArrow')} x1={s.line.x1} y1={s.line.y1} x2={s.tip.x} y2={s.tip.y} stroke="transparent" stroke-width={width} />;
    }
    return <rect {...common} aria-label={t('review.toolBox')} x={s.x} y={s.y} width={s.width} height={s.height} fill="none" stroke="transparent" stroke-width={width} />;
  });
}

// A marker just drawn opens with its label field focused, so its label can be typed at once; one
// chosen later leaves the focus where it is, so Delete still removes it.
function CalloutPanel({ callout, fresh, onFocused, onLabel, onRemove }) {
  const { t } = useWords();
  const field = useRef(null);
  useEffect(() => {
    if (!fresh) return;
    field.current?.focus({ preventScroll: true });
    onFocused();
  }, [callout.id, fresh]);
  const side = panelSide(callout);
  const style =
    side === 'right'
      ? `left:calc(${pct(callout.x)} + ${PANEL_GAP_PX}px);top:${pct(callout.y)}`
      : `right:calc(${pct(100 - callout.x)} + ${PANEL_GAP_PX}px);top:${pct(callout.y)}`;
  const commit = (e) => onLabel(cleanLabel(e.currentTarget.value));
  return (
    <div class={`picture-panel picture-panel-${side}`} style={style} role="group" aria-label={t('review.marker', { number: callout.number })}>
      <strong>{t('review.marker', { number: callout.number })}</strong>
      <input
        key={callout.id}
        ref={field}
        type="text"
        defaultValue={callout.label}
        maxLength={LABEL_MAX}
        placeholder={t('review.whatToDo')}
        aria-label={t('review.marker', { number: callout.number })}
        onBlur={commit}
        onKeyDown={(e) => {
          if (e.key === 'Enter' && !e.isComposing) {
            e.preventDefault();
            commit(e);
          }
        }}
      />
      <span class="picture-panel-hint">{t('review.shownBeside')}</span>
      <button type="button" onClick={onRemove}>
        {t('common.remove')}
      </button>
    </div>
  );
}

function BlurMenu({ box, frameBox, single, searching, onSame, onText }) {
  const { t } = useWords();
  const menu = useRef(null);
  const [place, setPlace] = useState(null);
  useLayoutEffect(() => {
    const el = menu.current;
    if (!el) return;
    const px = {
      left: (box.x / 100) * frameBox.width,
      top: (box.y / 100) * frameBox.height,
      bottom: ((box.y + box.height) / 100) * frameBox.height,
    };
    setPlace(blurMenuPlace({ box: px, menu: { width: el.offsetWidth, height: el.offsetHeight }, stage: frameBox }));
  }, [box.x, box.y, box.width, box.height, frameBox.width, frameBox.height]);
  const onKeyDown = (e) => {
    if (e.key !== 'ArrowDown' && e.key !== 'ArrowUp') return;
    e.preventDefault();
    const items = [...menu.current.querySelectorAll('[role=menuitem]:not([disabled])')];
    if (items.length === 0) return;
    const at = items.indexOf(document.activeElement);
    const next = at < 0 ? 0 : (at + (e.key === 'ArrowDown' ? 1 : -1) + items.length) % items.length;
    items[next].focus();
  };
  return (
    <div
      ref={menu}
      class="picture-blur-menu"
      role="menu"
      aria-label={t('review.blurEverywhere')}
      style={place ? `left:${place.left}px;top:${place.top}px` : 'visibility:hidden'}
      onKeyDown={onKeyDown}
    >
      <span class="picture-blur-title">{t('review.blurEverywhere')}</span>
      {!single && (
        <button type="button" role="menuitem" title={t('review.samePlaceHint')} onClick={onSame}>
          {t('review.samePlace')}
        </button>
      )}
      <button type="button" role="menuitem" title={t('review.thisTextHint')} disabled={searching} onClick={onText}>
        {t('review.thisText')}
      </button>
    </div>
  );
}

const targetOf = (el) => {
  const t = el?.closest?.('[data-target]');
  if (!t) return { kind: 'free' };
  const d = t.dataset;
  if (d.target === 'handle') return { kind: 'handle', of: d.of, handle: d.handle, at: d.at === undefined ? undefined : Number(d.at), id: d.id };
  if (d.target === 'box') return { kind: 'box', at: Number(d.at) };
  if (d.target === 'annotation') return { kind: 'annotation', id: d.id };
  if (d.target === 'zoom') return { kind: 'zoom' };
  return { kind: 'free' };
};

const inTextField = (el) => !!el?.closest?.('input, textarea, select, [contenteditable="true"]');

// props: the step and its place, whether it is editable, the tool, the page's pending jobs and
// search, the queue, and `annotate(list)` that shows and sends a new annotation list.
export function Picture({ step, number, single, editable, tool, setTool, pending, searching, jobs, annotate }) {
  const { t } = useWords();
  const stage = useRef(null);
  const frameEl = useRef(null);
  const stageSize = useSize(stage);
  const shownFrame = useShownFrame(step.frame);
  const [actual, setActual] = useState(false);
  const [selection, setSelection] = useState(null);
  const [drag, setDrag] = useState(null);
  const dragRef = useRef(null);
  const drawn = useRef(null);
  const freshCallout = useRef(null);
  const frame = step.frame ?? {};
  const size = frameSize(frame);

  const shown = actual ? actualSize(frame) : fittedSize(frame, stageSize);
  const look = markLook(frame, shown);
  // The step as the picture under the editor draws it: the frame shown now, no annotations.
  const pictured = useMemo(() => ({ ...step, frame: { ...frame, url: shownFrame.url, boxes: shownFrame.boxes } }), [step, shownFrame.url, shownFrame.boxes]);
  const boxes = frame.boxes ?? [];
  const annotations = step.annotations ?? [];
  const zoom = shownZoom(step, pending);
  const covering = pending.some((p) => p.seq === step.seq && !p.zoom);
  const tools = editable ? tool : null;

  // A new step starts at fit with nothing selected.
  useEffect(() => {
    setSelection(null);
    dragRef.current = null;
    setDrag(null);
  }, [step.seq]);
  useEffect(() => {
    if (!actual && stage.current) stage.current.scrollTo?.(0, 0);
  }, [actual, step.seq]);
  useLayoutEffect(() => {
    const el = stage.current;
    if (!actual || !el) return;
    const to = centringScroll(step, el);
    el.scrollTo?.(to.left, to.top);
  }, [actual, step.seq]);
  useEffect(() => {
    if (!editable) setSelection(null);
  }, [editable]);

  // The box just drawn is selected once the frame shows it.
  useEffect(() => {
    const d = drawn.current;
    if (!d || d.seq !== step.seq || d.boxes === boxes || isCovering({ pending, searching })) return;
    drawn.current = null;
    const at = matchingBox(boxes, d.rect);
    if (at !== null) setSelection({ kind: 'box', at });
  }, [boxes, pending]);

  // A selection that is gone from the step is let go.
  const selected =
    selection?.kind === 'box'
      ? boxes[selection.at] ? selection : null
      : selection?.kind === 'annotation'
        ? annotations.some((a) => a.id === selection.id) ? selection : null
        : selection?.kind === 'zoom' && zoom ? selection : null;

  const frameBox = () => frameEl.current?.getBoundingClientRect() ?? { left: 0, top: 0, width: 0, height: 0 };
  const ctx = () => ({ tool: tools, boxes, zoom, annotations, selection: selected });

  const commitAnnotations = (list) => {
    if (!sameAnnotations(list, annotations)) annotate(list);
  };

  function apply(outcome) {
    if (outcome.remember) drawn.current = { seq: step.seq, rect: outcome.remember, boxes };
    if (outcome.cover) jobs.cover(step.seq, outcome.cover);
    if (outcome.reshape) jobs.reshape(step.seq, frame.url, outcome.reshape.at, outcome.reshape.area);
    if (outcome.zoom) jobs.zoom(step.seq, outcome.zoom);
    if (outcome.annotations) commitAnnotations(outcome.annotations);
    const made = outcome.select?.kind === 'annotation' && !annotations.some((a) => a.id === outcome.select.id);
    freshCallout.current = made ? outcome.select.id : null;
    if (outcome.select) setSelection(outcome.select);
    if (outcome.clear) setSelection(null);
    if ('tool' in outcome) setTool(outcome.tool);
    if (outcome.toggleSize) setActual((a) => !a);
  }

  function removeSelected() {
    if (!selected) return;
    if (selected.kind === 'box') jobs.uncover(step.seq, frame.url, selected.at);
    else if (selected.kind === 'zoom') jobs.zoom(step.seq, null);
    else commitAnnotations(withoutAnnotation(annotations, selected.id));
    setSelection(null);
  }

  // The press follows the pointer on the document, so leaving the picture does not lose it.
  useEffect(() => {
    const at = (e) => {
      const box = frameBox();
      return percentIn(box, e.clientX, e.clientY);
    };
    const move = (e) => {
      const d = dragRef.current;
      if (!d) return;
      const next = movedTo(d, at(e), frameBox());
      dragRef.current = next;
      if (next.started) {
        e.preventDefault();
        setDrag(next);
      }
    };
    const up = (e) => {
      const d = dragRef.current;
      if (!d) return;
      dragRef.current = null;
      setDrag(null);
      const box = frameBox();
      apply(released(movedTo(d, at(e), box), ctx(), box));
    };
    const outside = (e) => {
      if (stage.current && !stage.current.contains(e.target)) setSelection(null);
    };
    document.addEventListener('pointermove', move);
    document.addEventListener('pointerup', up);
    document.addEventListener('pointercancel', up);
    document.addEventListener('pointerdown', outside, true);
    return () => {
      document.removeEventListener('pointermove', move);
      document.removeEventListener('pointerup', up);
      document.removeEventListener('pointercancel', up);
      document.removeEventListener('pointerdown', outside, true);
    };
  });

  const onPointerDown = (e) => {
    if (!startsPress(e)) return;
    const target = targetOf(e.target);
    if (target.kind === 'free' && e.target.closest?.('.picture-panel, .picture-blur-menu, .picture-remove')) return;
    if (!editable && target.kind !== 'free') return;
    const box = frameBox();
    const d = pressOn(target, percentIn(box, e.clientX, e.clientY), ctx());
    if (!d) return;
    if (d.kind !== 'free') e.preventDefault();
    stage.current?.focus({ preventScroll: true });
    dragRef.current = d;
  };

  // Escape: a drag first, then the selection, then the tool.
  const onKeyDown = (e) => {
    if (e.key === 'Escape') {
      if (dragRef.current) {
        dragRef.current = null;
        setDrag(null);
      } else if (selected) setSelection(null);
      else if (tool) setTool(null);
      else return;
      e.preventDefault();
      e.stopPropagation();
    } else if ((e.key === 'Delete' || e.key === 'Backspace') && selected && editable && !inTextField(e.target)) {
      e.preventDefault();
      removeSelected();
    }
  };

  const shape = drag ? shapeOf(drag, frameBox()) : null;
  const moving = (kind, test) => drag && drag.kind === kind && test(drag);
  const shownBoxes = boxes.map((b, i) => (shape?.rect && moving('moveBox', (d) => d.index === i)) || (shape?.rect && moving('resize', (d) => d.of === 'box' && d.index === i)) ? { ...b, ...shape.rect } : b);
  const zoomNow = shape?.rect && drag && (drag.kind === 'moveZoom' || drag.kind === 'drawZoom' || (drag.kind === 'resize' && drag.of === 'zoom')) ? shape.rect : zoom;
  const zoomShows = editable && zoomNow && (tool === 'zoom' || selected?.kind === 'zoom' || drag?.kind === 'drawZoom');
  const liveAnnotations = shape?.annotation ? withReplaced(annotations, shape.annotation) : annotations;
  const editing = editable && (tool === null || isAnnotationTool(tool));
  const boxesLive = editable && (tool === null || tool === 'redact');
  const selectedAnnotation = selected?.kind === 'annotation' ? liveAnnotations.find((a) => a.id === selected.id) : null;
  const loadingBoxes = shownFrame.loading ? boxesWhileLoading(shownFrame.boxes, boxes) : [];
  const pendingBoxes = pending.filter((p) => p.seq === step.seq && !p.zoom && p.area);
  const label = actual ? t('review.fitToWindow') : t('review.actualSize');
  const frameStyle = `width:${shown.width}px;height:${shown.height}px`;

  return (
    <div
      class={`review-picture ${actual ? 'review-actual' : 'review-fit'} ${tools ? `picture-tool-${tools}` : ''}`}
      ref={stage}
      tabIndex={-1}
      onKeyDown={onKeyDown}
    >
      <div class="picture-frame" ref={frameEl} style={frameStyle} title={tools ? undefined : label} onPointerDown={onPointerDown}>
        <StepPicture step={pictured} annotated={false} alt={t('review.pictureAlt', { number })} />
        {loadingBoxes.map((b, i) => (
          <span key={`l${i}`} class="picture-loading-box" style={boxStyle(b)} />
        ))}
        <svg class="picture-marks" viewBox={`0 0 ${size.width || 1} ${size.height || 1}`} preserveAspectRatio="none" aria-hidden={editing ? undefined : 'true'}>
          <Marks annotations={liveAnnotations} frame={frame} look={look} selectedId={selected?.kind === 'annotation' ? selected.id : null} />
          {shape?.mark && <DrawnMark shape={shape} frame={frame} look={look} />}
          {editing && <HitAreas annotations={liveAnnotations} frame={frame} look={look} onSelect={(id) => setSelection({ kind: 'annotation', id })} />}
        </svg>
        {pendingBoxes.map((p) => (
          <span key={`p${p.id}`} class="picture-pending-box" style={boxStyle(p.area)} />
        ))}
        {shownBoxes.map((b, i) => (
          <button
            key={`b${i}`}
            type="button"
            class={`picture-box ${selected?.kind === 'box' && selected.at === i ? 'picture-selected' : ''}`}
            style={boxStyle(b)}
            data-target="box"
            data-at={i}
            aria-label={t('review.coveredArea', { number: i + 1 })}
            disabled={!boxesLive || covering}
            onClick={() => setSelection({ kind: 'box', at: i })}
          />
        ))}
        {drag?.kind === 'drawBox' && shape?.rect && <span class="picture-drawing" style={boxStyle(shape.rect)} />}
        {zoomShows && (
          <div class={`picture-zoom ${selected?.kind === 'zoom' ? 'picture-selected' : ''}`} style={boxStyle(zoomNow)} data-target="zoom" aria-label={t('review.zoomArea')} />
        )}
        {editable && selected?.kind === 'box' && boxes[selected.at] && !covering && (
          <>
            <Handles of="box" rect={shownBoxes[selected.at]} at={selected.at} />
            <RemoveButton rect={shownBoxes[selected.at]} label={t('review.removeBox')} onClick={removeSelected} />
            {!drag && (
              <BlurMenu
                box={boxes[selected.at]}
                frameBox={shown}
                single={single}
                searching={searching}
                onSame={() => jobs.coverOthers(step.seq, boxes[selected.at])}
                onText={() => jobs.findText(frame.url, selected.at)}
              />
            )}
          </>
        )}
        {editable && selected?.kind === 'zoom' && zoomNow && (
          <>
            <Handles of="zoom" rect={zoomNow} />
            <RemoveButton rect={zoomNow} label={t('review.removeZoom')} onClick={removeSelected} />
          </>
        )}
        {editable && selectedAnnotation && selectedAnnotation.type !== 'callout' && (
          <>
            {selectedAnnotation.type === 'rectangle' ? (
              <Handles of="annotation" rect={selectedAnnotation} id={selectedAnnotation.id} />
            ) : (
              <Handles of="annotation" ends={selectedAnnotation} id={selectedAnnotation.id} />
            )}
            <RemoveButton rect={boundsOf(selectedAnnotation)} label={t(removeKey(selectedAnnotation))} onClick={removeSelected} />
          </>
        )}
        {editable && selectedAnnotation?.type === 'callout' && !drag && (
          <CalloutPanel
            callout={selectedAnnotation}
            fresh={freshCallout.current === selectedAnnotation.id}
            onFocused={() => (freshCallout.current = null)}
            onLabel={(text) => text !== selectedAnnotation.label && commitAnnotations(withReplaced(annotations, { ...selectedAnnotation, label: text }))}
            onRemove={removeSelected}
          />
        )}
      </div>
    </div>
  );
}

function boundsOf(a) {
  if (a.type === 'rectangle') return a;
  const x = Math.min(a.x1, a.x2);
  const y = Math.min(a.y1, a.y2);
  return { x, y, width: Math.max(a.x1, a.x2) - x, height: Math.max(a.y1, a.y2) - y };
}

function RemoveButton({ rect, label, onClick }) {
  return (
    <button type="button" class="picture-remove" style={`left:${pct(rect.x + rect.width)};top:${pct(rect.y)}`} aria-label={label} title={label} onClick={onClick}>
      ×
    </button>
  );
}

// A box or an arrow while it is being drawn.
function DrawnMark({ shape, frame, look }) {
  if (shape.mark === 'box') {
    const x = Math.min(shape.from.x, shape.to.x);
    const y = Math.min(shape.from.y, shape.to.y);
    const box = { type: 'rectangle', x, y, width: Math.abs(shape.from.x - shape.to.x), height: Math.abs(shape.from.y - shape.to.y) };
    return <RectangleMark shape={annotationShape(box, frame, look)} />;
  }
  return <ArrowMark shape={annotationShape({ type: 'arrow', x1: shape.from.x, y1: shape.from.y, x2: shape.to.x, y2: shape.to.y }, frame, look)} />;
}
