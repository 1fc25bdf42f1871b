// The target chooser's state: open and closing, the side, the offer (or the remembered one
// while a new one loads), the previews, the problem, one pick at a time and side switches one
// after another. Answers are matched to their opening by the generation and to their switch
// by its number; nothing changes once `stop` was called.
import { EMPTY_OFFER, offerOf, sideOf, withoutTitles } from './target.js';

export const CLOSING_MS = 100;

export function createChooser({ shell, page, setTimer = (f, ms) => setTimeout(f, ms), clearTimer = (t) => clearTimeout(t) }) {
  const watchers = new Set();
  let state = {
    open: false,
    closing: null, // what the chooser showed as it closed, drawn inert for 100 ms
    side: 'screen',
    offer: null,
    remembered: false,
    previews: {}, // window id -> picture URL
    pictures: {}, // display key -> { display, url, tile }
    problem: null, // null, "unread" or "unpicked"
    generation: 0,
    loadedGeneration: 0,
    picking: false,
    focusButton: 0, // bumped when the target button is to take the focus
  };
  let rememberedOffer = null;
  let asked = { window: 0, screen: 0 }; // the generation each side's previews were asked in
  let switchNumber = 0;
  let switches = Promise.resolve();
  let closingTimer = null;
  let alive = true;

  function set(patch) {
    if (!alive) return;
    state = { ...state, ...patch };
    for (const w of [...watchers]) w(state);
  }

  const current = (generation) => alive && state.open && state.generation === generation;

  function askPreviews() {
    const { open, side, offer, generation, loadedGeneration } = state;
    if (!open || loadedGeneration !== generation || !offer) return;
    const channel = (take) => {
      try {
        return new shell.Channel((message) => current(generation) && take(message));
      } catch {
        return null;
      }
    };
    if (side === 'window' && offer.windows.length > 0 && asked.window !== generation) {
      asked.window = generation;
      const onPicture = channel((m) => set({ previews: { ...state.previews, [m.id]: m.url } }));
      if (onPicture)
        shell.invoke('window_previews', { windows: offer.windows.map((w) => w.id), onPicture }).catch(() => {});
    }
    if (side === 'screen' && offer.displays.length > 0 && asked.screen !== generation) {
      asked.screen = generation;
      const onPicture = channel((m) => set({ pictures: { ...state.pictures, [m.display]: m } }));
      if (onPicture) shell.invoke('display_previews', { onPicture }).catch(() => {});
    }
  }

  // Opens on `kind`, else the target's side; when open already, asks a fresh offer.
  function openOn(kind) {
    const side = kind ?? sideOf(page.target());
    const generation = state.generation + 1;
    const patch = { side, open: true, loadedGeneration: 0, problem: null, generation };
    if (!state.open) {
      if (closingTimer !== null) clearTimer(closingTimer);
      closingTimer = null;
      Object.assign(patch, {
        closing: null,
        offer: rememberedOffer,
        remembered: rememberedOffer !== null,
        previews: {},
        pictures: {},
      });
    }
    set(patch);
    shell.invoke('recording_targets').then(
      (answer) => {
        if (!current(generation)) return;
        const offer = offerOf(answer);
        rememberedOffer = withoutTitles(offer);
        set({ offer, remembered: false, loadedGeneration: generation });
        askPreviews();
      },
      () => current(generation) && set({ offer: EMPTY_OFFER, remembered: false, problem: 'unread' }),
    );
  }

  // Closes; with `refocus`, the target button takes the focus.
  function close({ refocus = false } = {}) {
    if (!state.open) return;
    const { side, offer, remembered, previews, pictures, problem } = state;
    set({
      focusButton: state.focusButton + (refocus ? 1 : 0),
      open: false,
      closing: { side, offer, remembered, previews, pictures, problem },
      generation: state.generation + 1,
      offer: null,
      remembered: false,
      loadedGeneration: 0,
      previews: {},
      pictures: {},
    });
    closingTimer = setTimer(() => {
      closingTimer = null;
      set({ closing: null });
    }, CLOSING_MS);
  }

  function pick(choice) {
    if (state.picking) return Promise.resolve();
    set({ picking: true });
    return shell.invoke('choose_target', { pick: choice }).then(
      (target) => {
        if (!alive) return;
        page.setTarget(target);
        page.clearNote();
        close({ refocus: true });
        set({ picking: false });
      },
      (refusal) => {
        set({ picking: false });
        if (!state.open) return;
        if (refusal === 'gone') openOn(state.side);
        else set({ problem: 'unpicked' });
      },
    );
  }

  function chooseSide(kind) {
    set({ side: kind });
    askPreviews();
    const number = ++switchNumber;
    const latest = () => alive && number === switchNumber && state.open;
    switches = switches.then(() =>
      shell.invoke('switch_target', { kind }).then(
        (target) => {
          if (!alive) return;
          page.setTarget(target);
          if (target?.kind === kind) page.clearNote();
          if (!latest()) return;
          if (target?.kind !== kind) set({ side: sideOf(target) });
          else if (state.problem === 'unpicked') set({ problem: null });
          askPreviews();
        },
        () => {
          if (!latest()) return;
          set({ side: sideOf(page.target()), problem: 'unpicked' });
          askPreviews();
        },
      ),
    );
    return switches;
  }

  return {
    get: () => state,
    subscribe(watcher) {
      watchers.add(watcher);
      return () => watchers.delete(watcher);
    },
    openOn,
    close,
    // The target button: opens on the target's side, or closes.
    toggle: () => (state.open ? close() : openOn(null)),
    pick,
    chooseSide,
    stop() {
      alive = false;
      if (closingTimer !== null) clearTimer(closingTimer);
    },
  };
}
