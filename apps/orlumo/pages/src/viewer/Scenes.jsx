import { useLayoutEffect, useRef, useState } from 'preact/hooks';
import { useWords } from '@travoline/recorder-ui/words-context';
import { StepPicture } from '@travoline/recorder-ui/step-picture';
import { Icon } from './Icons.jsx';
import { stepTitleCaps } from '@travoline/recorder-ui/shortcut-keys';
import { calloutLegend, shownDescription, shownTitle, stepsCountText } from './slides.js';
import { camera, keyBubble, stepBubble } from './stage.js';

// An app's icon, or the generic glyph when it has none or it does not load.
export function AppIcon({ icon }) {
  const [failed, setFailed] = useState(null);
  if (!icon || failed === icon) return <Icon name="app" class="qv-app-icon" />;
  return <img class="qv-app-icon" src={icon} alt="" draggable={false} onError={() => setFailed(icon)} />;
}

function Backdrop({ frame }) {
  const [failed, setFailed] = useState(null);
  const url = frame?.url;
  return (
    <div class="qv-backdrop" aria-hidden="true">
      {url && failed !== url && <img src={url} alt="" draggable={false} onError={() => setFailed(url)} />}
      <div class="qv-scrim" />
    </div>
  );
}

export function Cover({ viewer, s, frame, apps, disabled }) {
  const words = useWords();
  const { t } = words;
  return (
    <div class="qv-scene qv-cover">
      <Backdrop frame={frame} />
      <div class="qv-cover-card">
        <h2 class="qv-cover-title">{s.guide.title}</h2>
        <p class="qv-cover-count">{stepsCountText(words, s.slides.length)}</p>
        {apps.length > 0 && (
          <ul class="qv-chips">
            {apps.map((app) => (
              <li key={app.key} class="qv-chip" title={t('orlumoViewer.recordedIn', { name: app.name })}>
                <AppIcon icon={app.icon} />
                <span>{app.name}</span>
              </li>
            ))}
          </ul>
        )}
        <button type="button" class="qv-button qv-primary qv-start" disabled={disabled} onClick={() => viewer.start()}>
          <Icon name="play" />
          {t('orlumoViewer.start')}
        </button>
      </div>
    </div>
  );
}

export function EndScreen({ viewer, s, frame, disabled }) {
  const words = useWords();
  const { t } = words;
  return (
    <div class="qv-scene qv-end">
      <Backdrop frame={frame} />
      <div class="qv-cover-card">
        <span class="qv-check">
          <Icon name="check" />
        </span>
        <p class="qv-end-title">{t('orlumoViewer.endTitle')}</p>
        <h2 class="qv-cover-title">{s.guide.title}</h2>
        <p class="qv-cover-count">{stepsCountText(words, s.slides.length)}</p>
        <div class="qv-end-actions">
          <button type="button" class="qv-button" disabled={disabled} onClick={() => viewer.start()}>
            {t('orlumoViewer.replay')}
          </button>
          <button type="button" class="qv-button qv-primary" disabled={disabled} onClick={() => viewer.close()}>
            {t('common.close')}
          </button>
        </div>
      </div>
    </div>
  );
}

function Notes({ notes }) {
  const { t } = useWords();
  const list = Array.isArray(notes) ? notes.filter((n) => n && typeof n.text === 'string' && n.text !== '') : [];
  if (list.length === 0) return null;
  return (
    <ul class="qv-notes">
      {list.map((note, i) => (
        <li key={i} class={`qv-note qv-note-${note.kind === 'warning' ? 'warning' : 'tip'}`}>
          <Icon name={note.kind === 'warning' ? 'warning' : 'tip'} />
          <span>
            <b>{t(note.kind === 'warning' ? 'orlumoViewer.warning' : 'orlumoViewer.tip')}</b> {note.text}
          </span>
        </li>
      ))}
    </ul>
  );
}

function BubbleContent({ step, shortcutWord }) {
  const caps = step.action === 'key' ? stepTitleCaps(step.title) : [];
  const description = shownDescription(step);
  const legend = calloutLegend(step);
  return (
    <>
      {caps.length > 0 && (
        <p class="qv-caps">
          {caps.map((cap, i) => (
            <kbd key={i}>{cap === 'Space' ? shortcutWord : cap}</kbd>
          ))}
        </p>
      )}
      <p class="qv-bubble-title">{shownTitle(step)}</p>
      {description && <p class="qv-bubble-text">{description}</p>}
      <Notes notes={step.notes} />
      {legend.length > 0 && (
        <ol class="qv-legend">
          {legend.map((item, i) => (
            <li key={i}>
              <span class="qv-legend-number">{item.number}</span>
              <span>{item.label}</span>
            </li>
          ))}
        </ol>
      )}
    </>
  );
}

// The bubble beside the step, laid out hidden until its height is known.
function Bubble({ step, box, cam }) {
  const { t } = useWords();
  const ref = useRef(null);
  const [height, setHeight] = useState(null);
  useLayoutEffect(() => {
    const el = ref.current;
    if (!el) return undefined;
    const measure = () => setHeight(el.offsetHeight);
    measure();
    if (typeof ResizeObserver !== 'function') return undefined;
    const watch = new ResizeObserver(measure);
    watch.observe(el);
    return () => watch.disconnect();
  }, [step.seq]);
  const b = height ?? 0;
  const place = step.action === 'key' ? keyBubble(box, b) : stepBubble({ step, box, cam, height: b });
  return (
    <div
      ref={ref}
      class={`qv-bubble ${place.arrow ? `qv-arrow-${place.arrow.edge}` : ''}`}
      role="note"
      style={{ left: `${place.left}px`, top: `${place.top}px`, width: `${place.width}px`, visibility: height === null ? 'hidden' : 'visible', '--arrow-x': place.arrow ? `${place.arrow.x}px` : undefined }}
    >
      <BubbleContent step={step} shortcutWord={t('shortcuts.space')} />
    </div>
  );
}

const cameraStyle = (cam) => ({ transform: `translate(${cam.tx}px, ${cam.ty}px) scale(${cam.scale})` });

export function StepSlide({ slide, under, zoomEnabled, box }) {
  const { step } = slide;
  const cam = camera(step, zoomEnabled, box);
  return (
    <div class="qv-scene qv-step" data-seq={step.seq}>
      <div class="qv-camera" style={cameraStyle(cam)}>
        {under && under.seq !== step.seq && <StepPicture key={`under-${under.seq}`} step={under} bare class="qv-shot qv-under" />}
        <StepPicture key={`shot-${step.seq}`} step={step} alt={shownTitle(step)} class={`qv-shot ${under && under.seq !== step.seq ? 'qv-entering' : ''}`} />
      </div>
      <Bubble key={step.seq} step={step} box={box} cam={cam} />
    </div>
  );
}

export function TextSlide({ viewer, slide, disabled }) {
  const { text, step } = slide;
  const description = typeof text.description === 'string' && text.description !== '' ? text.description : null;
  const link = text.link && typeof text.link.url === 'string' ? text.link : null;
  return (
    <div class="qv-scene qv-text" data-seq={text.seq}>
      <Backdrop frame={step.frame} />
      <div class="qv-text-card">
        <h2 class="qv-text-title">{text.title}</h2>
        {description && <p class="qv-text-description">{description}</p>}
        <Notes notes={text.notes} />
        {link && (
          <button type="button" class="qv-button qv-link" disabled={disabled} onClick={() => viewer.openLink(text.seq)}>
            <span>{link.label || link.url}</span>
            <Icon name="outward" />
          </button>
        )}
      </div>
    </div>
  );
}

// The app of the slide, at the frame's top right; "Now in …" where the guide moves into it.
export function AppBadge({ app, entered }) {
  const { t } = useWords();
  if (!app) return null;
  return (
    <div key={`${app.key}-${entered}`} class={`qv-badge ${entered ? 'qv-badge-entered' : ''}`}>
      <AppIcon icon={app.icon} />
      <span>{entered ? t('orlumoViewer.nowIn', { name: app.name }) : app.name}</span>
    </div>
  );
}
