// The save panel's side of the page: the save state and the places it can go to, the title and
// zoom requests, saving into the library or onto a guide, the saved card, the add dialog's
// rows, and what follows a discard.
import { phaseOf, refusalProblem, reuseSteps } from '../model.js';
import { collapse } from '../detail.js';
import { keptPlace, offeredPlaces } from '../../shared/place-picker.jsx';

const NOTHING_TO_SAVE = ['nothingToSave', 'recordingOnHand', 'changesOnHand'];

export function saveFailureKey(refusal) {
  const code = typeof refusal === 'string' ? refusal : refusal?.code;
  if (NOTHING_TO_SAVE.includes(code)) return 'review.saveNothing';
  if (code === 'noSuchGuide') return 'review.saveNoSuchGuide';
  if (code === 'libraryAway') return 'review.saveLibraryAway';
  return 'review.saveFailed';
}

function saveStateOf(answer) {
  if (!answer || typeof answer !== 'object') return null;
  return {
    title: String(answer.title ?? ''),
    zoomEnabled: answer.zoomEnabled !== false,
    steps: Number(answer.steps) || 0,
    editing: answer.editing === true,
  };
}

export const rowKey = (row) => `${row.library}:${row.id}`;

// The add dialog's rows: readable guides, newest first.
export function guideRows(answer) {
  const rows = Array.isArray(answer) ? answer.filter((r) => r && typeof r === 'object' && r.unreadable !== true) : [];
  return rows
    .map((r) => ({ ...r, title: String(r.title ?? ''), steps: Number(r.steps) || 0, savedAt: Number(r.savedAt) || 0 }))
    .sort((a, b) => b.savedAt - a.savedAt);
}

// The rows whose title holds the trimmed query, letter case aside.
export function matchingRows(rows, query) {
  const q = String(query ?? '').trim().toLocaleLowerCase();
  if (q === '') return rows;
  return rows.filter((r) => r.title.toLocaleLowerCase().includes(q));
}

export function saveController(store, shell, { alive = () => true, jobs } = {}) {
  const inFlight = new Set();
  let running = false;
  // A save that ended with the guide edited in place keeps its saving face until the next
  // session state.
  let waitingForState = false;
  const unlisten = [];

  const remember = (promise) => {
    inFlight.add(promise);
    promise.finally(() => inFlight.delete(promise));
    return promise;
  };
  // Resolves once the title and zoom requests sent so far have answered.
  const requests = () => Promise.allSettled([...inFlight]);

  async function readState() {
    try {
      const answer = await shell.invoke('save_state');
      if (alive()) store.set({ saveState: saveStateOf(answer) });
    } catch {
      // The panel keeps what it knew.
    }
  }

  async function readPlaces() {
    try {
      const views = await shell.invoke('libraries_view');
      if (!alive()) return;
      const places = offeredPlaces(views);
      store.set((s) => ({ places, place: keptPlace(s.place, places) }));
    } catch {
      // The places stay as they were.
    }
  }

  async function readSteps() {
    try {
      const steps = await shell.invoke('session_steps');
      if (alive() && Array.isArray(steps)) store.set((s) => ({ steps: reuseSteps(s.steps, steps) }));
    } catch {
      // The old list stays.
    }
  }

  // A request whose answer is the new save state; its refusal is the page's problem.
  function request(command, args) {
    const sent = shell.invoke(command, args).then(
      (answer) => alive() && store.set({ saveState: saveStateOf(answer) }),
      (refusal) => alive() && store.set({ problem: refusalProblem(refusal) }),
    );
    return remember(sent);
  }

  function rename(typed) {
    const title = collapse(typed);
    if (title === store.get().saveState?.title) return null;
    return request('name_guide', { title });
  }

  const setZoom = (enabled) => request('set_guide_zoom', { enabled });

  const leave = () => shell.invoke('close_review').catch(() => {});
  const openLibrary = async () => {
    await shell.invoke('open_library').catch(() => {});
    await leave();
  };

  // Saves into the chosen place, or onto `guide` ({ library, id }) from the add dialog.
  async function save(guide = null) {
    if (running) return;
    running = true;
    let stays = false;
    store.set({ saving: true, saveFailure: null, adding: null });
    try {
      await requests();
      await jobs.searched();
      await jobs.drained();
      if (!alive()) return;
      const place = store.get().place;
      const answer = guide
        ? await shell.invoke('add_to_library_guide', { library: guide.library, id: guide.id })
        : await shell.invoke('save_to_library', { library: place?.library ?? null, collection: place?.collection ?? null });
      if (!alive()) return;
      if (answer?.edited === true) {
        // The guide went back over itself: the library takes over; this page waits, saving,
        // for the next session state.
        stays = true;
        waitingForState = true;
        await openLibrary();
        return;
      }
      store.set({
        savedCard: {
          title: guide ? 'review.addedTitle' : 'review.savedTitle',
          guide: String(answer?.title ?? ''),
          steps: Number(answer?.steps) || 0,
        },
      });
    } catch (refusal) {
      if (!alive()) return;
      store.set({ saveFailure: saveFailureKey(refusal) });
      readSteps();
      readState();
    } finally {
      if (!stays) {
        running = false;
        if (alive()) store.set({ saving: false });
      }
    }
  }

  function onState(snapshot) {
    if (phaseOf(snapshot) !== 'idle') store.set({ savedCard: null });
    if (waitingForState) {
      waitingForState = false;
      running = false;
      store.set({ saving: false });
    }
    readState();
  }

  async function openAdding() {
    const token = {};
    store.set({ adding: { token, rows: null, query: '', chosen: null } });
    try {
      const answer = await shell.invoke('library_guides');
      if (!alive() || store.get().adding?.token !== token) return;
      store.set((s) => ({ adding: { ...s.adding, rows: guideRows(answer) } }));
    } catch {
      if (alive() && store.get().adding?.token === token) store.set({ adding: null });
    }
  }

  const on = (event, handler) => {
    try {
      unlisten.push(shell.listen(event, (p) => alive() && handler(p)));
    } catch {
      // No shell: nothing to follow.
    }
  };
  on('session://state', onState);
  on('library://changed', readPlaces);
  readState();
  readPlaces();

  return {
    rename,
    setZoom,
    requests,
    save,
    choosePlace: (place) => store.set({ place }),
    openAdding,
    closeAdding: () => store.set({ adding: null }),
    setAdding: (patch) => store.set((s) => (s.adding ? { adding: { ...s.adding, ...patch } } : {})),
    openLibrary,
    done: leave,
    // After a discard: nothing to save, no failure; a discarded copy of a library guide sends
    // the user back to the library.
    discarded({ editing = false } = {}) {
      store.set({ saveState: null, saveFailure: null });
      if (editing) openLibrary();
    },
    stop() {
      for (const u of unlisten) u();
    },
  };
}
