import './viewer.css';
import { useEffect, useLayoutEffect, useMemo, useRef, useState } from 'preact/hooks';
import { useWords } from '@travoline/recorder-ui/words-context';
import * as realShell from '@travoline/recorder-ui/shell';
import { useStore } from '../shared/use-store.js';
import { Icon } from './Icons.jsx';
import { AppBadge, Cover, EndScreen, StepSlide, TextSlide } from './Scenes.jsx';
import { LOADING, NONE, SPEEDS, createViewer } from './state.js';
import { appTimeline, frameOfSlide, positionLabel, stepCount } from './slides.js';
import { frameBox, innerArea } from './stage.js';

export const SCENE_FADE_MS = 320;

const inField = (el) => !!el && (el.tagName === 'SELECT' || el.tagName === 'INPUT' || el.tagName === 'TEXTAREA');

// Whether the system asks for reduced motion, followed as it changes.
export function useReducedMotion(win = globalThis.window) {
  const query = () => win?.matchMedia?.('(prefers-reduced-motion: reduce)');
  const [reduced, setReduced] = useState(() => !!query()?.matches);
  useEffect(() => {
    const q = query();
    if (!q?.addEventListener) return undefined;
    const changed = () => setReduced(q.matches);
    q.addEventListener('change', changed);
    return () => q.removeEventListener('change', changed);
  }, []);
  return reduced;
}

function useSize(ref) {
  const [size, setSize] = useState({ width: 0, height: 0 });
  useLayoutEffect(() => {
    const el = ref.current;
    if (!el) return undefined;
    const measure = () =>
      setSize((was) => (was.width === el.clientWidth && was.height === el.clientHeight ? was : { width: el.clientWidth, height: el.clientHeight }));
    measure();
    if (typeof ResizeObserver !== 'function') return undefined;
    const watch = new ResizeObserver(measure);
    watch.observe(el);
    return () => watch.disconnect();
  }, []);
  return size;
}

function sceneOf(s) {
  const n = s.slides.length;
  if (s.at < 0) return 'cover';
  if (s.at >= n) return 'end';
  return s.slides[s.at].kind;
}

function Gone({ away }) {
  const { t } = useWords();
  return (
    <div class="qv-viewer qv-gone">
      <header class="qv-titlebar" />
      <div class="qv-gone-body">
        <p class="qv-gone-title">{t(away ? 'orlumoLibrary.awayTitle' : 'orlumoViewer.goneTitle')}</p>
        <p class="qv-gone-hint">{t(away ? 'orlumoLibrary.awayHint' : 'orlumoViewer.goneHint')}</p>
      </div>
    </div>
  );
}

function Problem({ viewer, problem }) {
  const { t } = useWords();
  return (
    <div class="qv-problem" role="alert">
      <Icon name="warning" />
      <p>{t(problem)}</p>
      <button type="button" class="qv-icon-button" aria-label={t('common.close')} title={t('common.close')} onClick={() => viewer.dismissProblem()}>
        <Icon name="close" />
      </button>
    </div>
  );
}

function Scene({ viewer, s, at, box, under, timeline, disabled }) {
  const n = s.slides.length;
  const frame = frameOfSlide(s.slides, at);
  if (at < 0) return <Cover viewer={viewer} s={s} frame={frame} apps={timeline.apps} disabled={disabled} />;
  if (at >= n) return <EndScreen viewer={viewer} s={s} frame={frame} disabled={disabled} />;
  const slide = s.slides[at];
  if (slide.kind === 'text') return <TextSlide viewer={viewer} slide={slide} disabled={disabled} />;
  return <StepSlide slide={slide} under={under} zoomEnabled={s.guide.zoomEnabled} box={box} />;
}

function Stage({ viewer, s, timeline, reduced }) {
  const stage = useRef(null);
  const size = useSize(stage);
  const area = innerArea(size.width, size.height, { fullScreen: s.fullScreen });
  const box = frameBox(area, s.slides.length === 0 ? null : frameOfSlide(s.slides, s.at));
  const kind = sceneOf(s);

  // What was shown before: the step under a new step's shot, and the scene fading out.
  const shown = useRef({ kind, at: s.at, turn: s.turn, step: null });
  const [leaving, setLeaving] = useState(null);
  const [under, setUnder] = useState(null);
  useLayoutEffect(() => {
    const was = shown.current;
    if (was.turn === s.turn) return undefined;
    const current = kind === 'step' ? s.slides[s.at].step : null;
    shown.current = { kind, at: s.at, turn: s.turn, step: current };
    setUnder(was.kind === 'step' && kind === 'step' ? was.step : null);
    if ((was.kind === 'step' && kind === 'step') || reduced || was.at === s.at) {
      setLeaving(null);
      return undefined;
    }
    setLeaving({ at: was.at, turn: was.turn });
    const done = setTimeout(() => setLeaving(null), SCENE_FADE_MS);
    return () => clearTimeout(done);
  }, [s.turn]);

  const n = s.slides.length;
  const inSlides = s.at >= 0 && s.at < n;
  const app = inSlides && timeline.apps.length >= 2 ? timeline.at[s.at] : null;
  const entered = inSlides && timeline.entered.has(s.slides[s.at].key);
  const leavingScene = leaving && leaving.at >= -1 && leaving.at <= n ? leaving : null;
  return (
    <div ref={stage} class="qv-stage">
      <div class="qv-frame" style={{ width: `${box.width}px`, height: `${box.height}px` }}>
        <Scene viewer={viewer} s={s} at={s.at} box={box} under={under} timeline={timeline} />
        {leavingScene && (
          <div key={leavingScene.turn} class="qv-leaving" inert aria-hidden="true">
            <Scene viewer={viewer} s={s} at={leavingScene.at} box={box} under={null} timeline={timeline} disabled />
          </div>
        )}
        <AppBadge app={app} entered={entered} />
      </div>
    </div>
  );
}

function Segment({ viewer, s, i, n, reduced }) {
  const words = useWords();
  const current = i === s.at;
  const filling = current && !reduced && (s.playing || s.pausedTurn === s.turn);
  const lit = i < s.at || (current && !filling);
  return (
    <button
      type="button"
      class={`qv-segment ${lit ? 'qv-lit' : ''}`}
      aria-label={stepCount(words, i + 1, n)}
      aria-current={current ? 'step' : undefined}
      onClick={() => viewer.goTo(i)}
    >
      {filling && (
        <span
          key={`${s.turn}-${s.speed}-${s.spent}`}
          class="qv-fill"
          style={{ animationDuration: `${s.speed}ms`, animationDelay: `${-s.spent}ms`, animationPlayState: s.playing ? 'running' : 'paused' }}
        />
      )}
    </button>
  );
}

function Footer({ viewer, s, reduced }) {
  const words = useWords();
  const { t } = words;
  const n = s.slides.length;
  return (
    <footer class="qv-footer">
      <div class="qv-progress">
        {s.slides.map((slide, i) => (
          <Segment key={slide.key} viewer={viewer} s={s} i={i} n={n} reduced={reduced} />
        ))}
      </div>
      <div class="qv-controls">
        <span class="qv-position" aria-live="polite">
          {positionLabel(words, s.at, n)}
        </span>
        <div class="qv-transport">
          <button type="button" class="qv-icon-button" disabled={s.at < 0} aria-label={t('orlumoViewer.previous')} title={t('orlumoViewer.previous')} onClick={() => viewer.step(-1)}>
            <Icon name="previous" />
          </button>
          <button
            type="button"
            class="qv-icon-button qv-play"
            aria-label={t(s.playing ? 'orlumoViewer.pause' : 'orlumoViewer.play')}
            title={`${t(s.playing ? 'orlumoViewer.pause' : 'orlumoViewer.play')} (${t('shortcuts.space')})`}
            onClick={() => viewer.togglePlay()}
          >
            <Icon name={s.playing ? 'pause' : 'play'} />
          </button>
          <button type="button" class="qv-icon-button" disabled={s.at >= n} aria-label={t('orlumoViewer.next')} title={t('orlumoViewer.next')} onClick={() => viewer.step(1)}>
            <Icon name="next" />
          </button>
        </div>
        <div class="qv-tools">
          <select class="qv-speed" aria-label={t('orlumoViewer.speed')} title={t('orlumoViewer.speed')} value={String(s.speed)} onChange={(e) => viewer.setSpeed(Number(e.currentTarget.value))}>
            {SPEEDS.map(([key, ms]) => (
              <option key={ms} value={String(ms)}>
                {t(key)}
              </option>
            ))}
          </select>
          {!s.fullScreen && (
            <button type="button" class="qv-button qv-edit" onClick={() => viewer.edit()}>
              {t('orlumoViewer.edit')}
            </button>
          )}
          <button
            type="button"
            class="qv-icon-button qv-full-screen"
            aria-label={t(s.fullScreen ? 'orlumoViewer.leaveFullScreen' : 'orlumoViewer.fullScreen')}
            title={t(s.fullScreen ? 'orlumoViewer.leaveFullScreen' : 'orlumoViewer.fullScreen')}
            onClick={() => viewer.toggleFullScreen()}
          >
            <Icon name={s.fullScreen ? 'leaveFullScreen' : 'fullScreen'} />
          </button>
        </div>
      </div>
    </footer>
  );
}

function Player({ viewer, s }) {
  const reduced = useReducedMotion();
  const timeline = useMemo(() => appTimeline(s.slides, s.guide.apps), [s.slides, s.guide]);
  return (
    <div class={`qv-viewer qv-player ${s.fullScreen ? 'qv-full' : ''} ${reduced ? 'qv-still' : ''}`}>
      {!s.fullScreen && (
        <header class="qv-titlebar">
          <h1 class="qv-title">{s.guide.title}</h1>
        </header>
      )}
      {s.problem && <Problem viewer={viewer} problem={s.problem} />}
      <Stage viewer={viewer} s={s} timeline={timeline} reduced={reduced} />
      <Footer viewer={viewer} s={s} reduced={reduced} />
    </div>
  );
}

export function ViewerPage({ shell = realShell }) {
  const viewer = useMemo(() => createViewer({ shell }), []);
  useEffect(() => {
    viewer.begin();
    return () => viewer.stop();
  }, [viewer]);
  const s = useStore(viewer);

  useEffect(() => {
    // A key the viewer takes does nothing else, down or up (Space would press a focused button).
    let taken = null;
    const down = (event) => {
      if (viewer.key(event, { inField: inField(document.activeElement) })) {
        event.preventDefault();
        taken = event.key;
      } else taken = null;
    };
    const up = (event) => {
      if (taken !== null && event.key === taken) event.preventDefault();
      taken = null;
    };
    document.addEventListener('keydown', down);
    document.addEventListener('keyup', up);
    return () => {
      document.removeEventListener('keydown', down);
      document.removeEventListener('keyup', up);
    };
  }, [viewer]);

  if (s.guide === LOADING) return <div class="qv-viewer qv-loading" />;
  if (s.guide === NONE) return <Gone away={s.away} />;
  return <Player viewer={viewer} s={s} />;
}
