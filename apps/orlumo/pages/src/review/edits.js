// The one channel every step edit goes through: one edit at a time and never beside a picture
// job. A request made meanwhile is dropped, not queued.
import { aboutOf, clampIndex, phaseOf, refusalProblem, reuseSteps } from './model.js';

// An answer that came after the page went away.
const GONE = Symbol('gone');

// The picture jobs' queue, as the picture tools fill it: whether one runs, and starting the next.
export function noPictureJobs() {
  return { running: () => false, startNext: () => {}, clear: () => {} };
}

export function editChannel(
  store,
  shell,
  { jobs = noPictureJobs(), alive = () => true, saved = {}, cancelPolish = () => {} } = {},
) {
  let running = false;

  const takeSteps = (steps) =>
    store.set((s) => ({
      steps: reuseSteps(s.steps, Array.isArray(steps) ? steps : []),
      about: { ...s.about, recaptured: null },
    }));

  // Runs `body(send)` as one edit; `send(command, args)` takes each answer's list in turn. A
  // refusal stops the body and is worded; the list as of the last answer stays.
  async function exclusive(body) {
    if (running || jobs.running()) return false;
    running = true;
    store.set({ busy: true, problem: null });
    try {
      const send = async (command, args) => {
        const steps = await shell.invoke(command, args);
        if (!alive()) throw GONE;
        takeSteps(steps);
        return store.get().steps;
      };
      await body(send);
      return alive();
    } catch (refusal) {
      if (refusal !== GONE && alive()) store.set({ problem: refusalProblem(refusal) });
      return false;
    } finally {
      running = false;
      if (alive()) {
        store.set({ busy: false });
        // A job queued meanwhile waited for this edit.
        jobs.startNext();
      }
    }
  }

  // Sends `command`; on success the list replaces the page's and `then(steps)` runs.
  const edit = (command, args, then) =>
    exclusive(async (send) => {
      const steps = await send(command, args);
      then?.(steps);
    });

  // Several commands as one edit: `plan(steps)` gives the next { command, args } for the list
  // as it stands, or null when done; `after(item)` runs once each has gone through.
  const series = (plan, after) =>
    exclusive(async (send) => {
      let steps = store.get().steps;
      for (let item = plan(steps); item; item = plan(steps)) {
        steps = await send(item.command, item.args);
        after?.(item);
      }
    });

  // The recording commands answer a start outcome; the session's events take over on a start.
  async function record(command, args) {
    if (running) return null;
    store.set({ problem: null });
    try {
      const outcome = await shell.invoke(command, args);
      if (!alive()) return null;
      if (outcome?.outcome === 'refused') store.set({ problem: { text: String(outcome.message ?? '') } });
      else if (outcome?.outcome === 'notReady') store.set({ problem: { key: 'review.notReady' } });
      return outcome;
    } catch {
      if (alive()) store.set({ problem: { key: 'review.editFailed' } });
      return null;
    }
  }

  async function discard() {
    if (running) return false;
    running = true;
    store.set({ busy: true, problem: null });
    const editing = store.get().about.editing;
    try {
      const answer = await shell.invoke('discard_session');
      if (!alive()) return false;
      jobs.clear();
      cancelPolish();
      const session = answer?.session ?? {};
      store.set({
        steps: [],
        chosen: 0,
        chosenText: null,
        confirm: null,
        phase: phaseOf(session),
        about: aboutOf(session),
        polishFoundNothing: false,
        problem: answer?.problem != null ? { key: 'review.notDeleted' } : null,
      });
      saved.discarded?.({ editing });
      return true;
    } catch {
      if (alive()) store.set({ problem: { key: 'review.notDiscarded' } });
      return false;
    } finally {
      running = false;
      if (alive()) store.set({ busy: false });
    }
  }

  async function reveal() {
    try {
      if ((await shell.invoke('reveal_session_folder')) === true) return true;
    } catch {
      // Worded below, as a false answer is.
    }
    if (alive()) store.set({ problem: { key: 'review.folderGone' } });
    return false;
  }

  // The edits the rail and its sheet make.
  const choose = (index) => (steps) => store.set({ chosen: clampIndex(index, steps.length), chosenText: null });
  const rail = {
    move: (from, to) => edit('move_step', { from, to }, choose(to)),
    remove: (index) => edit('remove_step', { index }, choose(index)),
    merge: (index) => edit('merge_step', { index }, choose(index)),
    removeText: (seq) => edit('remove_text_step', { seq }, () => store.set({ chosenText: null })),
  };

  return { edit, series, record, discard, reveal, ...rail, running: () => running };
}
