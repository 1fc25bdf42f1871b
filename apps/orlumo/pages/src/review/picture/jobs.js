// The picture-job queue: covering, reshaping, uncovering and zooming change the frame file, so
// they run one at a time, never beside an edit, each against the frame URL its step has when it
// runs. A job picked on a frame that has since changed is dropped rather than applied to the
// wrong picture. The page store holds what the tools show: the pending jobs, the progress of a
// covering run over several steps, and whether a text search runs.
import { refusalProblem, reuseSteps } from '../model.js';

export function pictureJobs(store, shell, { alive = () => true, editRunning = () => false } = {}) {
  let queue = [];
  let active = false;
  let nextId = 1;
  // Bumped when the queue is emptied: answers of jobs sent before then change nothing.
  let generation = 0;
  let drainWaiters = [];
  let searchWaiters = [];
  let searching = false;

  const settle = () => {
    if (queue.length > 0 || active) return;
    const waiting = drainWaiters;
    drainWaiters = [];
    for (const resolve of waiting) resolve();
  };

  function finish(job) {
    store.set((s) => {
      let progress = s.progress;
      if (job.run && progress) {
        const done = progress.done + 1;
        progress = done >= progress.total ? null : { ...progress, done };
      }
      return { pending: s.pending.filter((p) => p.id !== job.id), progress };
    });
  }

  async function runNext() {
    if (active || queue.length === 0 || editRunning()) return settle();
    const job = queue.shift();
    const gen = generation;
    active = true;
    try {
      const step = store.get().steps.find((s) => s.seq === job.seq);
      if (!step) {
        store.set({ problem: { key: 'review.refused.noSuchStep' } });
      } else if (job.picked !== null && step.frame?.url !== job.picked) {
        store.set({ problem: { key: 'review.refused.noSuchBox' } });
      } else {
        try {
          const steps = await shell.invoke(job.command, job.args(step.frame?.url ?? ''));
          if (alive() && gen === generation)
            store.set((s) => ({
              steps: reuseSteps(s.steps, Array.isArray(steps) ? steps : []),
              about: { ...s.about, recaptured: null },
            }));
        } catch (refusal) {
          if (alive() && gen === generation) store.set({ problem: refusalProblem(refusal) });
        }
      }
    } finally {
      active = false;
      if (gen === generation && alive()) finish(job);
    }
    runNext();
  }

  // Queues jobs [{ seq, picked, command, args(url), area, zoom }]; `run` counts them in the
  // progress of a covering run.
  function add(jobs, { run = false } = {}) {
    if (jobs.length === 0) return;
    const made = jobs.map((j) => ({ picked: null, area: null, zoom: false, ...j, id: nextId++, run }));
    queue.push(...made);
    store.set((s) => ({
      pending: [...s.pending, ...made.map(({ id, seq, area, zoom }) => ({ id, seq, area, zoom }))],
      progress: run ? { done: s.progress?.done ?? 0, total: (s.progress?.total ?? 0) + made.length } : s.progress,
    }));
    runNext();
  }

  const coverJob = (seq, area) => ({ seq, area, command: 'cover_step', args: (url) => ({ url, area }) });

  async function findText(url, at) {
    if (searching) return;
    searching = true;
    store.set({ searching: true });
    try {
      const places = await shell.invoke('find_text_everywhere', { url, at });
      if (!alive()) return;
      const list = Array.isArray(places) ? places.filter((p) => p && p.area) : [];
      if (list.length === 0) store.set({ problem: { key: 'review.nothingElse' } });
      else add(list.map((p) => coverJob(p.seq, p.area)), { run: true });
    } catch (refusal) {
      if (alive()) store.set({ problem: refusalProblem(refusal) });
    } finally {
      searching = false;
      if (alive()) store.set({ searching: false });
      const waiting = searchWaiters;
      searchWaiters = [];
      for (const resolve of waiting) resolve();
    }
  }

  return {
    cover: (seq, area) => add([coverJob(seq, area)]),
    // The same area on every other step, as one covering run.
    coverOthers(seq, area) {
      const others = store.get().steps.filter((s) => s.seq !== seq);
      add(others.map((s) => coverJob(s.seq, area)), { run: true });
    },
    reshape: (seq, picked, at, area) =>
      add([{ seq, picked, area, command: 'reshape_box', args: (url) => ({ url, at, area }) }]),
    uncover: (seq, picked, at) => add([{ seq, picked, command: 'uncover_step', args: (url) => ({ url, at }) }]),
    zoom: (seq, area) => add([{ seq, area, zoom: true, command: 'zoom_step', args: (url) => ({ url, area }) }]),
    findText,
    running: () => active,
    searching: () => searching,
    startNext: () => runNext(),
    // After a discard: nothing queued, nothing pending, no progress.
    clear() {
      generation += 1;
      queue = [];
      store.set({ pending: [], progress: null });
      settle();
    },
    // Resolves once no job is queued or running.
    drained() {
      return new Promise((resolve) => {
        drainWaiters.push(resolve);
        settle();
      });
    },
    // Resolves once no text search runs.
    searched() {
      if (!searching) return Promise.resolve();
      return new Promise((resolve) => searchWaiters.push(resolve));
    },
  };
}

// While a covering job or a text search is pending the recording is being covered: saving and
// adding wait, and their buttons say so.
export const isCovering = (s) => s.searching || s.pending.some((p) => !p.zoom);

// The zoom area the tools show for a step: the latest pending zoom job's, else the step's own.
export function shownZoom(step, pending) {
  const jobs = pending.filter((p) => p.zoom && p.seq === step.seq);
  if (jobs.length > 0) return jobs[jobs.length - 1].area ?? null;
  return step.zoom === true && step.zoomRegion ? step.zoomRegion : null;
}
