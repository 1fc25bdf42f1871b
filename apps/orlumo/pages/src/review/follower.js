// Follows the recording session: the snapshot on load, then its three events. Nothing that
// arrives after `stop` changes the page.
import { aboutOf, capturingOf, clampIndex, phaseOf, reuseSteps, stepCountOf } from './model.js';

export function follow(store, shell, { cancelPolish = () => {} } = {}) {
  let alive = true;
  const unlisten = [];

  async function fetchSteps() {
    try {
      const steps = await shell.invoke('session_steps');
      if (!alive || !Array.isArray(steps)) return;
      store.set((s) => ({ steps: reuseSteps(s.steps, steps) }));
    } catch {
      // The old list stays.
    }
  }

  function take(snapshot) {
    store.set({ phase: phaseOf(snapshot), about: aboutOf(snapshot), capturing: capturingOf(snapshot) });
  }

  async function load() {
    let snapshot;
    try {
      snapshot = await shell.invoke('session_state');
    } catch {
      if (alive) store.set({ problem: { key: 'review.unreadRecording' } });
      return;
    }
    if (!alive) return;
    take(snapshot);
    if (phaseOf(snapshot) !== 'idle' && stepCountOf(snapshot) !== 0) await fetchSteps();
  }

  function onState(snapshot) {
    const phase = phaseOf(snapshot);
    if (phase === 'recording') cancelPolish();
    if (phase !== 'stopped') store.set({ problem: null });
    take(snapshot);
    if (phase === 'idle' || stepCountOf(snapshot) === 0) store.set({ steps: [], chosen: 0, chosenText: null });
    else fetchSteps();
  }

  function onStep(payload) {
    const s = store.get();
    const step = payload?.step;
    if (s.capturing || !step || typeof step !== 'object') return;
    const index = Math.trunc(Number(step.index));
    if (!(index >= 0)) return;
    const live = { ...step, nameOverride: null, descriptionOverride: null };
    const held = s.steps[index];
    if (held && JSON.stringify(held) === JSON.stringify(live)) return;
    const steps = s.steps.slice();
    if (index < steps.length) steps[index] = live;
    else steps.push(live);
    store.set({ steps });
  }

  function onReview(payload) {
    const at = payload?.at;
    if (at === null || at === undefined) return;
    store.set((s) => ({ chosen: clampIndex(at, s.steps.length), chosenText: null }));
  }

  const on = (event, handler) => {
    try {
      unlisten.push(shell.listen(event, (p) => alive && handler(p)));
    } catch {
      // No shell to hear from: the snapshot's failure below says so.
    }
  };
  on('session://state', onState);
  on('session://step', onStep);
  on('session://review', onReview);
  const loaded = load();

  return {
    loaded,
    stop() {
      alive = false;
      for (const u of unlisten) u();
    },
    alive: () => alive,
  };
}
