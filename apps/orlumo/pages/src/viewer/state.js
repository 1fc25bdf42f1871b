// The viewer page's one state: the presented guide and its slides, where the viewer is, playback
// with the time spent on each turn, full screen, the problem line and whether the library is
// away. Nothing it hears or is answered after `stop` changes it.
import { asking } from '../shared/asking.js';
import { frameOfSlide, slidesOf } from './slides.js';

export const SPEEDS = [
  ['orlumoViewer.speedFast', 2000],
  ['orlumoViewer.speedNormal', 4000],
  ['orlumoViewer.speedRelaxed', 6000],
  ['orlumoViewer.speedSlow', 8000],
];
export const NORMAL_SPEED = 4000;
// The guide when the native side answers that nothing is presented, or refuses.
export const NONE = 'none';
export const LOADING = 'loading';

// Fetches and decodes a picture in the background; failures are nobody's business.
function decodeAhead(url) {
  if (typeof Image !== 'function') return;
  const picture = new Image();
  picture.decoding = 'async';
  picture.src = url;
  picture.decode?.().catch(() => {});
}

const codeOf = (refused) => (typeof refused === 'string' ? refused : String(refused?.message ?? refused));

export function createViewer({ shell, win = globalThis.window, doc = globalThis.document, now = () => Date.now(), preload = decodeAhead }) {
  const watchers = new Set();
  let state = {
    guide: LOADING,
    slides: [],
    at: -1,
    turn: 0,
    playing: false,
    speed: NORMAL_SPEED,
    pausedTurn: null,
    fullScreen: false,
    problem: null,
    away: false,
    // Time already spent on this turn while playing, as of the last change of playback.
    spent: 0,
  };
  let alive = true;
  let loads = 0;
  let timer = null;
  let since = null;
  let waiting = null;
  let preloaded = new Set();
  let awayListener = null;
  const unlisten = [];
  const ownTitle = doc?.title ?? '';

  function set(patch) {
    if (!alive) return;
    state = { ...state, ...patch };
    for (const w of [...watchers]) w(state);
  }

  const asked = asking(shell, () => alive);
  // Refusal codes are read as strings.
  const ask = (name, args) => asked(name, args).then((answer) => (answer && 'refused' in answer ? { refused: codeOf(answer.refused) } : answer));
  const quietly = (name, args) => void ask(name, args);

  const count = () => state.slides.length;
  const presented = () => state.guide !== LOADING && state.guide !== NONE;

  // ---- Playback ---------------------------------------------------------------------

  function clearTimer() {
    if (timer !== null) clearTimeout(timer);
    timer = null;
  }

  // The time spent so far on this turn, counting the running stretch.
  const spentNow = () => state.spent + (since === null ? 0 : now() - since);

  function schedule() {
    clearTimer();
    if (!state.playing) return;
    if (state.at < 0 || state.at >= count()) {
      since = null;
      set({ playing: false });
      return;
    }
    since = now();
    timer = setTimeout(() => {
      timer = null;
      goTo(state.at + 1);
    }, Math.max(0, state.speed - state.spent));
  }

  function goTo(k) {
    const n = count();
    const to = Math.max(-1, Math.min(n, Math.trunc(Number(k))));
    if (!Number.isFinite(to) || to === state.at) return;
    since = null;
    set({ at: to, turn: state.turn + 1, spent: 0, ...(to >= n ? { playing: false } : {}) });
    schedule();
    preloadAhead();
  }

  const step = (d) => goTo(state.at + d);

  function pause() {
    if (!state.playing) return;
    const spent = spentNow();
    clearTimer();
    since = null;
    set({ playing: false, pausedTurn: state.turn, spent });
  }

  function play() {
    if (state.playing) return;
    if (state.at < 0 || state.at >= count()) goTo(0);
    set({ playing: true });
    schedule();
  }

  const togglePlay = () => (state.playing ? pause() : play());
  const start = () => {
    goTo(0);
    play();
  };

  function setSpeed(ms) {
    const speed = SPEEDS.find(([, value]) => value === Number(ms))?.[1];
    if (speed === undefined || speed === state.speed) return;
    if (!state.playing) return set({ speed });
    const spent = spentNow();
    set({ speed, spent });
    return schedule();
  }

  // ---- Pictures ahead ------------------------------------------------------------------

  function preloadAhead() {
    if (!presented()) return;
    for (const at of [state.at + 1, state.at + 2]) {
      if (at < 0 || at >= count()) continue;
      const url = frameOfSlide(state.slides, at)?.url;
      if (!url || preloaded.has(url)) continue;
      preloaded.add(url);
      try {
        preload(url);
      } catch {
        // A picture that cannot be fetched ahead is fetched when shown.
      }
    }
  }

  // ---- Loading ---------------------------------------------------------------------

  function followAway() {
    if (state.away && awayListener === null) awayListener = shell.listen('library://changed', () => load());
    else if (!state.away && awayListener !== null) {
      awayListener();
      awayListener = null;
    }
  }

  // Loads are numbered: only the answer to the latest one is taken, so a guide presented after
  // another never gives way to the first one's late answer.
  function load() {
    const mine = ++loads;
    return ask('presented_guide').then((answer) => {
      if (!answer || mine !== loads) return;
      clearTimer();
      since = null;
      waiting = null;
      preloaded = new Set();
      const wasFull = state.fullScreen;
      const reset = { at: -1, turn: state.turn + 1, playing: false, pausedTurn: null, spent: 0, problem: null, fullScreen: false };
      if ('ok' in answer) {
        const guide = answer.ok && typeof answer.ok === 'object' ? answer.ok : null;
        set({ ...reset, guide: guide ?? NONE, slides: slidesOf(guide), away: false });
        // Without a guide the window goes back to the page's own title.
        if (doc) doc.title = guide ? String(guide.title ?? '') : ownTitle;
      } else {
        set({ ...reset, guide: NONE, slides: [], away: answer.refused === 'libraryAway' });
        if (doc) doc.title = ownTitle;
      }
      // The window may still be in full screen from the guide before.
      if (wasFull) quietly('set_viewer_fullscreen', { on: false });
      followAway();
      preloadAhead();
    });
  }

  // ---- Window ----------------------------------------------------------------------

  function setFullScreen(on) {
    return ask('set_viewer_fullscreen', { on: !!on }).then((answer) => {
      if (answer && 'ok' in answer && typeof answer.ok === 'boolean') set({ fullScreen: answer.ok });
    });
  }
  const toggleFullScreen = () => setFullScreen(!state.fullScreen);

  function close() {
    pause();
    quietly('close_viewer');
  }

  // ---- Problems and Edit -----------------------------------------------------------

  function showProblem(key) {
    waiting = null;
    set({ problem: key });
  }
  const dismissProblem = () => set({ problem: null });

  function onFocus() {
    if (waiting === null) return;
    const key = waiting;
    waiting = null;
    set({ problem: key });
  }

  function edit() {
    if (!presented()) return Promise.resolve();
    waiting = null;
    set({ problem: null });
    const { library, id } = state.guide;
    return ask('open_guide', { library, id }).then((answer) => {
      if (!answer) return;
      if ('ok' in answer) return close();
      if (answer.refused === 'recordingOnHand') return showProblem('orlumoViewer.editRefused');
      // Review holds unsaved changes: told when the user comes back from it.
      if (answer.refused === 'changesOnHand') {
        waiting = 'orlumoViewer.editChangesRefused';
        return;
      }
      if (answer.refused === 'libraryAway') return showProblem('orlumoLibrary.awayTitle');
      return showProblem('orlumoViewer.goneTitle');
    });
  }

  const openLink = (seq) => quietly('open_step_link', { seq });

  // ---- Keys ------------------------------------------------------------------------

  // Whether the key was the viewer's; Command, Control or Option leave every key to the system.
  function key(event, { inField = false } = {}) {
    if (event.metaKey || event.ctrlKey || event.altKey || inField) return false;
    const k = event.key;
    if (k === 'Escape') {
      if (state.fullScreen) setFullScreen(false);
      else close();
      return true;
    }
    if (!presented()) return false;
    if (k === ' ' || k === 'Spacebar') togglePlay();
    else if (k === 'ArrowRight' || k === 'ArrowDown') step(1);
    else if (k === 'ArrowLeft' || k === 'ArrowUp') step(-1);
    else if (k === 'Home') goTo(-1);
    else if (k === 'End') goTo(count() - 1);
    else if (k === 'f' || k === 'F') toggleFullScreen();
    else return false;
    return true;
  }

  // ---- Life ------------------------------------------------------------------------

  function begin() {
    unlisten.push(shell.listen('viewer://present', () => load()));
    if (win) {
      win.addEventListener('focus', onFocus);
      unlisten.push(() => win.removeEventListener('focus', onFocus));
    }
    return load();
  }

  function stop() {
    alive = false;
    clearTimer();
    for (const u of unlisten.splice(0)) u();
    awayListener?.();
    awayListener = null;
  }

  return {
    get: () => state,
    subscribe(w) {
      watchers.add(w);
      return () => watchers.delete(w);
    },
    begin,
    stop,
    load,
    goTo,
    step,
    play,
    pause,
    togglePlay,
    start,
    setSpeed,
    setFullScreen,
    toggleFullScreen,
    close,
    edit,
    openLink,
    onFocus,
    dismissProblem,
    key,
    spentNow,
  };
}
