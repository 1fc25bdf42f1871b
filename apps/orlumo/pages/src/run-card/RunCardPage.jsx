// The run card page: the veil and the halo around the step's control, markers on look-alikes,
// the card beside the control, the dock, the tooltip and the lightbox. It reads the run's view
// on every "run://card", sends presses with "run_press" and reports where it takes presses with
// "run_hit_areas"; the native side lets every other press through.
import { useEffect, useLayoutEffect, useMemo, useRef, useState } from 'preact/hooks';
import { useWords } from '@travoline/recorder-ui/words-context';
import * as realShell from '@travoline/recorder-ui/shell';
import { contentOf } from './content.js';
import { grow, pageOf } from './geometry.js';
import { RunCardState } from './state.js';
import { CompletionCard, StepCard } from './Card.jsx';
import { Dock } from './Dock.jsx';
import { Lightbox } from './Lightbox.jsx';

export const HOVER_MARK = 'qx-hover';
const CLOSE_AFTER_MS = 2600;
const TIP_GAP = 8;
const MARGIN = 8;

const px = (r) => ({ left: `${r.x}px`, top: `${r.y}px`, width: `${r.width}px`, height: `${r.height}px` });

function pointerEvent(type) {
  return typeof PointerEvent === 'function' ? new PointerEvent(type, { bubbles: false }) : new Event(type);
}

// Where a tooltip of `size` stands for a button at `anchor`: above it when there is room, else
// below, kept inside the page.
export function tipPlace(anchor, size, page) {
  const above = anchor.y - TIP_GAP - size.height;
  const y = above >= MARGIN ? above : anchor.y + anchor.height + TIP_GAP;
  const x = Math.min(Math.max(anchor.x + anchor.width / 2 - size.width / 2, MARGIN), page.width - MARGIN - size.width);
  return { x: Math.round(x), y: Math.round(Math.max(MARGIN, Math.min(y, page.height - MARGIN - size.height))) };
}

export function RunCardPage({ shell = realShell, win = window }) {
  const { t } = useWords();
  const state = useMemo(() => new RunCardState(), []);
  const [, setDrawn] = useState(0);
  const redraw = () => setDrawn((n) => n + 1);
  const root = useRef(null);
  const card = useRef(null);
  const dock = useRef(null);
  const tipBox = useRef(null);
  const frame = useRef(null);
  const asked = useRef(0);
  const hovered = useRef([]);
  const [tipOf, setTipOf] = useState(null);

  const reduced = () => Boolean(win.matchMedia?.('(prefers-reduced-motion: reduce)').matches);
  const page = () => pageOf(state.view, { width: win.innerWidth, height: win.innerHeight });

  const animate = () => {
    if (frame.current != null) return;
    frame.current = win.requestAnimationFrame((now) => {
      frame.current = null;
      const moving = state.frame(now, page(), reduced());
      redraw();
      if (moving) animate();
      else state.lastFrame = null;
    });
  };
  const stop = () => {
    if (frame.current != null) win.cancelAnimationFrame(frame.current);
    frame.current = null;
  };

  const press = (which) => {
    shell.invoke('run_press', { press: which }).catch(() => {});
  };
  const closeShot = () => {
    if (!state.lightbox) return;
    state.lightbox = false;
    redraw();
  };
  const openShot = () => {
    state.lightbox = true;
    setTipOf(null);
    redraw();
  };
  const tip = useMemo(
    () => ({ open: (anchor, content) => setTipOf({ anchor, content }), close: () => setTipOf(null) }),
    [],
  );

  // The synthetic hover: the window takes no pointer movement while it lets presses through.
  const pointer = (x, y) => {
    const shadow = root.current?.getRootNode();
    const chain = [];
    if (x != null && y != null && shadow?.elementFromPoint) {
      for (let el = shadow.elementFromPoint(x, y); el && shadow.contains(el) && el !== shadow.host; el = el.parentElement)
        chain.push(el);
    }
    const before = hovered.current;
    for (const el of before)
      if (!chain.includes(el)) {
        el.removeAttribute(HOVER_MARK);
        el.dispatchEvent(pointerEvent('pointerleave'));
      }
    for (const el of [...chain].reverse())
      if (!before.includes(el)) {
        el.setAttribute(HOVER_MARK, '');
        el.dispatchEvent(pointerEvent('pointerenter'));
      }
    hovered.current = chain;
  };

  // A view is placed at once; the glide to later places runs frame by frame.
  const show = (view) => {
    const now = win.performance?.now?.() ?? Date.now();
    if (!view) {
      stop();
      setTipOf(null);
    }
    state.show(view, now);
    if (view && state.frame(now, page(), reduced())) animate();
    else state.lastFrame = null;
    redraw();
  };

  useEffect(() => {
    win.__qxRunPointer = pointer;
    win.__qxRunCloseShot = closeShot;
    // Only the answer to the latest request is shown.
    const request = () => {
      const mine = ++asked.current;
      shell.invoke('run_card').then(
        (view) => {
          if (mine === asked.current) show(view ?? null);
        },
        () => {},
      );
    };
    request();
    const unlisten = shell.listen('run://card', request);
    const resized = () => animate();
    win.addEventListener('resize', resized);
    return () => {
      unlisten();
      stop();
      win.removeEventListener('resize', resized);
      delete win.__qxRunPointer;
      delete win.__qxRunCloseShot;
    };
  }, []);

  // The completion card closes itself, once.
  const completion = state.completion;
  useEffect(() => {
    if (!completion) return undefined;
    const timer = win.setTimeout(() => press('close'), CLOSE_AFTER_MS);
    return () => win.clearTimeout(timer);
  }, [completion]);

  // After every change: measure, keep moving when a size changed, report the hit areas.
  useLayoutEffect(() => {
    // The layout box: no transform stands on the card or the dock themselves.
    const sizeOf = (el) => {
      const r = el?.getBoundingClientRect();
      return r && { width: r.width, height: r.height };
    };
    if (state.measured({ card: state.completion ? null : sizeOf(card.current), dock: sizeOf(dock.current) })) animate();
    const report = state.answered ? state.report(page()) : null;
    if (report) shell.invoke('run_hit_areas', report).catch(() => {});
  });

  useLayoutEffect(() => {
    const box = tipBox.current;
    if (!tipOf || !box) return;
    // Its button went with a rebuilt card.
    if (!tipOf.anchor.isConnected) {
      setTipOf(null);
      return;
    }
    const r = tipOf.anchor.getBoundingClientRect();
    const at = tipPlace({ x: r.left, y: r.top, width: r.width, height: r.height },
      { width: box.offsetWidth, height: box.offsetHeight }, page());
    box.style.left = `${at.x}px`;
    box.style.top = `${at.y}px`;
  });

  const view = state.view;
  const content = state.completion ? null : contentOf(view, t);
  const compact = Boolean(view && view.step != null && (state.minimized || state.unplaceable));
  const cardOpen = state.cardShown;
  const cardAt = state.cardAt ?? { x: -10000, y: 0 };
  return (
    <div class="run-card" ref={root} data-lightbox={state.lightbox ? '' : undefined}>
      <div class="veil" data-on={state.veil ? '' : undefined} style={state.veil ? px(state.veil) : undefined} />
      <div class="halo" data-shown={state.haloShown && state.haloAt ? '' : undefined}
        style={state.haloAt ? px(state.haloAt) : undefined} />
      {state.markers.map((r, i) => (
        <div key={i} class="look-alike" style={px(grow(r, 4))} />
      ))}
      <section class="card" ref={card} data-open={cardOpen ? '' : undefined} aria-hidden={cardOpen ? undefined : 'true'}
        data-phase={view?.phase} style={{ left: `${cardAt.x}px`, top: `${cardAt.y}px` }}>
        {state.completion && <CompletionCard t={t} shownAt={state.completion.shownAt} />}
        {content && (
          <StepCard view={view} content={content} contentKey={state.key} t={t} tip={tip} onPress={press}
            onMinimize={() => {
              state.minimized = true;
              setTipOf(null);
              redraw();
              animate();
            }}
            onOpenShot={openShot} />
        )}
      </section>
      <nav class="dock" ref={dock} role="toolbar" aria-label={t('panels.journeyControls')}
        data-shown={state.dockShown && view ? '' : undefined} data-side={state.dockSide} data-compact={compact ? '' : undefined}
        style={state.dockShown && view ? (({ x, y }) => ({ left: `${x}px`, top: `${y}px` }))(state.dockAt(page())) : undefined}>
        {view && (
          <div class="dock-inner" key={state.dockSwaps}>
            <Dock view={view} compact={compact} minimized={state.minimized && state.hasCard} t={t} tip={tip} onPress={press}
              onShowStep={() => {
                state.minimized = false;
                redraw();
                animate();
              }} />
          </div>
        )}
      </nav>
      <div class="tooltip" role="tooltip" ref={tipBox} data-shown={tipOf ? '' : undefined}>
        {tipOf?.content}
      </div>
      {state.lightbox && view?.shot && <Lightbox view={view} t={t} onClose={closeShot} />}
    </div>
  );
}
