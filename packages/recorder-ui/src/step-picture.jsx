import './step-picture.css';
import { useLayoutEffect, useRef, useState } from 'preact/hooks';
import { MARK_COLOUR, annotationShapes, coveredBoxes, frameSize, markLook, targetMark } from './annotation-geometry.js';

// How big the picture shows inside a box of `box` with `fit` ("contain" or "cover").
function shownSize(frame, box, fit) {
  const { width: pw, height: ph } = frameSize(frame);
  if (!(box?.width > 0) || !(box?.height > 0) || !pw || !ph) return null;
  const f = (fit === 'cover' ? Math.max : Math.min)(box.width / pw, box.height / ph);
  return { width: pw * f, height: ph * f };
}

function Marks({ step, look, covered, bare, annotated }) {
  const shapes = annotated ? annotationShapes(step.annotations, step.frame, look) : [];
  const mark = bare ? null : targetMark(step, look);
  return (
    <>
      {covered.map((b, i) => (
        <rect key={`box-${i}`} class="step-picture-covered" x={b.x} y={b.y} width={b.width} height={b.height} />
      ))}
      {shapes.map((s, i) => {
        if (s.kind === 'callout')
          return (
            <g key={i} class="step-picture-callout">
              {s.label !== '' && <title>{s.label}</title>}
              <circle cx={s.cx} cy={s.cy} r={s.r} fill={MARK_COLOUR} stroke="#ffffff" stroke-width={s.ring} />
              <text x={s.cx} y={s.cy} fill="#ffffff" font-size={s.font} font-weight="700" text-anchor="middle" dominant-baseline="central">
                {s.text}
              </text>
            </g>
          );
        if (s.kind === 'rectangle')
          return (
            <rect
              key={i}
              class="step-picture-rectangle"
              x={s.x}
              y={s.y}
              width={s.width}
              height={s.height}
              rx={s.corner}
              fill={MARK_COLOUR}
              fill-opacity="0.08"
              stroke={MARK_COLOUR}
              stroke-width={s.stroke}
            >
              {s.label !== '' && <title>{s.label}</title>}
            </rect>
          );
        return (
          <g key={i} class="step-picture-arrow">
            {s.label !== '' && <title>{s.label}</title>}
            <line {...s.line} stroke={MARK_COLOUR} stroke-width={s.stroke} stroke-linecap="round" />
            <polygon points={s.head.map((p) => p.join(',')).join(' ')} fill={MARK_COLOUR} />
          </g>
        );
      })}
      {mark?.kind === 'outline' && (
        <rect
          class="step-picture-outline"
          x={mark.x}
          y={mark.y}
          width={mark.width}
          height={mark.height}
          rx={mark.corner}
          fill="none"
          stroke={MARK_COLOUR}
          stroke-width={mark.stroke}
        />
      )}
      {mark?.kind === 'marker' && (
        <circle
          class="step-picture-marker"
          cx={mark.cx}
          cy={mark.cy}
          r={mark.r}
          fill={MARK_COLOUR}
          fill-opacity="0.28"
          stroke={MARK_COLOUR}
          stroke-width={mark.stroke}
        />
      )}
    </>
  );
}

// A step's picture: its frame, the covered areas over it until the frame has loaded, its
// annotations, and the outline of the clicked control or the click marker (none for key steps,
// none in the bare form). The caller sizes the box; `fit` is how the frame fills it. A frame that
// does not load shows nothing. Without `annotated` the caller draws the annotations itself (the
// review's editor, over the picture).
export function StepPicture({ step, bare = false, annotated = true, thumbnail = false, fit = 'contain', alt = '', class: className = '', onLoad, onError }) {
  const box = useRef(null);
  const frame = step?.frame;
  const url = frame?.url || null;
  const [loaded, setLoaded] = useState(null);
  const [failed, setFailed] = useState(null);
  const [size, setSize] = useState(null);

  useLayoutEffect(() => {
    const el = box.current;
    if (!el) return undefined;
    const measure = () => setSize((was) => (was && was.width === el.clientWidth && was.height === el.clientHeight ? was : { width: el.clientWidth, height: el.clientHeight }));
    measure();
    if (typeof ResizeObserver !== 'function') return undefined;
    const watch = new ResizeObserver(measure);
    watch.observe(el);
    return () => watch.disconnect();
  }, [url]);

  const { width: pw, height: ph } = frameSize(frame);
  const aspect = pw && ph ? pw / ph : 16 / 10;
  const classes = `step-picture ${url ? '' : 'step-picture-none'} ${className}`.replace(/\s+/g, ' ').trim();
  if (!url) return <div ref={box} class={classes} style={{ '--step-aspect': aspect }} />;
  const gone = failed === url;
  const look = markLook(frame, shownSize(frame, size, fit));
  return (
    <div ref={box} class={classes} style={{ '--step-aspect': aspect }} data-loaded={loaded === url ? 'true' : 'false'}>
      {!gone && (
        <img
          src={url}
          alt={alt}
          width={pw || undefined}
          height={ph || undefined}
          style={{ objectFit: fit }}
          loading={thumbnail ? 'lazy' : 'eager'}
          decoding="async"
          draggable={false}
          onLoad={(event) => {
            setLoaded(url);
            onLoad?.(event);
          }}
          onError={(event) => {
            setFailed(url);
            onError?.(event);
          }}
        />
      )}
      {!gone && pw > 0 && ph > 0 && (
        <svg class="step-picture-marks" viewBox={`0 0 ${pw} ${ph}`} preserveAspectRatio={fit === 'cover' ? 'xMidYMid slice' : 'xMidYMid meet'} aria-hidden="true">
          <Marks step={step} look={look} covered={loaded === url ? [] : coveredBoxes(frame)} bare={bare} annotated={annotated} />
        </svg>
      )}
    </div>
  );
}
