import * as realShell from '@travoline/recorder-ui/shell';
import { PENDING_MS, afterDeletion, attemptUnderWay, isRecording, merged, stepCountOf, upsert } from './model.js';

// The flyout's state from the session's own commands and events: the steps shown, whose
// pictures are ready, the deletion asked and in flight, and the attempt's views.
export function createFlyoutStore({
  shell = realShell,
  setTimer = (f, ms) => setTimeout(f, ms),
  clearTimer = (t) => clearTimeout(t),
} = {}) {
  let state = {
    snapshot: null,
    steps: [],
    ready: new Set(),
    deleting: new Set(),
    busy: false,
    asked: null,
    recapture: null,
    adding: false,
    place: null,
  };
  const subscribers = new Set();
  const timers = new Map();
  let stopped = false;

  function set(change) {
    const next = { ...state, ...change };
    // The question goes with its step and with the recording.
    if (next.asked != null && (!isRecording(next.snapshot) || !next.steps.some((s) => s.seq === next.asked)))
      next.asked = null;
    state = next;
    for (const fn of subscribers) fn(state);
  }

  function markReady(seq) {
    const timer = timers.get(seq);
    if (timer !== undefined) clearTimer(timer);
    timers.delete(seq);
    if (state.ready.has(seq)) return;
    const ready = new Set(state.ready);
    ready.add(seq);
    set({ ready });
  }

  function readyAll(steps) {
    const ready = new Set(state.ready);
    for (const s of steps) ready.add(s.seq);
    return ready;
  }

  function watchPicture(step) {
    if (state.ready.has(step.seq) || timers.has(step.seq)) return;
    if (!step.frame?.url) return markReady(step.seq);
    timers.set(
      step.seq,
      setTimer(() => markReady(step.seq), PENDING_MS),
    );
  }

  function showRecapture(seq) {
    shell.invoke('session_steps').then(
      (list) => {
        if (stopped || state.snapshot?.recapturing !== seq) return;
        const step = (list ?? []).find((s) => s.seq === seq);
        set({ recapture: step ? { step, count: list.length } : null });
      },
      () => {},
    );
  }

  function applySnapshot(snapshot) {
    if (!snapshot) return;
    const change = { snapshot, adding: snapshot.adding === true, place: snapshot.place ?? null };
    if (attemptUnderWay(snapshot) || stepCountOf(snapshot) === 0) {
      change.steps = [];
      change.deleting = new Set();
    }
    if (snapshot.recapturing == null) change.recapture = null;
    set(change);
    if (typeof snapshot.recapturing === 'number') showRecapture(snapshot.recapturing);
  }

  function stepArrived(step) {
    if (!step || attemptUnderWay(state.snapshot) || state.deleting.has(step.seq)) return;
    const { steps, added } = upsert(state.steps, step);
    set({ steps });
    if (added) watchPicture(step);
  }

  async function start() {
    const unlisten = [
      shell.listen('session://step', (payload) => stepArrived(payload?.step)),
      shell.listen('session://state', (snapshot) => applySnapshot(snapshot)),
      shell.listen('panel://steps', (payload) => {
        if (payload?.open === false) set({ asked: null });
      }),
    ];
    const stop = () => {
      stopped = true;
      for (const u of unlisten) u();
      for (const t of timers.values()) clearTimer(t);
      timers.clear();
    };
    try {
      const snapshot = await shell.invoke('session_state');
      if (stopped) return stop;
      applySnapshot(snapshot);
      if (stepCountOf(snapshot) === 0 || attemptUnderWay(snapshot)) return stop;
      const fetched = (await shell.invoke('session_steps')) ?? [];
      if (stopped || attemptUnderWay(state.snapshot)) return stop;
      set({ steps: merged(fetched, state.steps), ready: readyAll(fetched) });
    } catch {
      // A page command that fails leaves the flyout as it is.
    }
    return stop;
  }

  function ask() {
    const newest = state.steps.at(-1);
    if (!newest || !isRecording(state.snapshot)) return;
    set({ asked: newest.seq });
  }

  function cancel() {
    set({ asked: null });
  }

  async function confirm() {
    const seq = state.asked;
    if (state.busy || seq == null) return;
    set({ busy: true, deleting: new Set([...state.deleting, seq]) });
    try {
      const returned = (await shell.invoke('remove_step_while_recording', { seq })) ?? [];
      const steps = afterDeletion(state.steps, returned, seq);
      set({ steps, ready: readyAll(returned), asked: null });
    } catch {
      const deleting = new Set(state.deleting);
      deleting.delete(seq);
      set({ deleting });
    } finally {
      set({ busy: false });
    }
  }

  function openReview(index) {
    shell.invoke('open_review', { index }).catch(() => {});
  }

  function stopAttempt() {
    shell.invoke('stop_session').catch(() => {});
  }

  return {
    get: () => state,
    subscribe(fn) {
      subscribers.add(fn);
      return () => subscribers.delete(fn);
    },
    start,
    markReady,
    ask,
    cancel,
    confirm,
    openReview,
    stopAttempt,
  };
}
