import { describe, expect, it } from 'vitest';
import { createShellMock } from '@travoline/recorder-ui/shell-mock';
import { createStore } from './store.js';
import { follow } from './follower.js';
import { settle, snapshot, step } from './fixtures.js';

const seqs = (store) => store.get().steps.map((s) => s.seq);

// A shell whose session holds `steps`, and a follower started over it.
async function followed({ state = snapshot('recording', 3), steps = [step(0), step(1), step(2)] } = {}) {
  const shell = createShellMock();
  const api = {
    invoke: (n, a) => shell.transport.invoke(n, a ?? {}),
    listen: (e, h) => {
      let off = null;
      shell.transport.listen(e, (m) => h(m.payload)).then((u) => (off = u));
      return () => off?.();
    },
  };
  shell.handle('session_state', () => state);
  shell.handle('session_steps', () => steps);
  const store = createStore();
  const follower = follow(store, api);
  await follower.loaded;
  return { shell, store, follower, setSteps: (s) => (steps = s) };
}

describe('the follower', () => {
  it('loads the snapshot and the steps of a recording under way', async () => {
    const { store, shell } = await followed();
    expect(store.get().phase).toBe('recording');
    expect(seqs(store)).toEqual([0, 1, 2]);
    expect(store.get().about.folder).toBe('/data/sessions/one');
    expect(shell.calls.map((c) => c.name)).toEqual(['session_state', 'session_steps']);
  });

  it.each([
    ['idle', snapshot('idle', 0)],
    ['stopped with no steps', snapshot('stopped', 0)],
  ])('fetches no steps when %s', async (_, state) => {
    const { store, shell } = await followed({ state });
    expect(shell.calls.map((c) => c.name)).toEqual(['session_state']);
    expect(store.get().steps).toEqual([]);
  });

  it('words a snapshot that cannot be read', async () => {
    const shell = createShellMock();
    const store = createStore();
    await follow(store, { invoke: (n) => shell.transport.invoke(n, {}), listen: () => () => {} }).loaded;
    expect(store.get().problem).toEqual({ key: 'review.unreadRecording' });
  });

  it.each([
    ['index 3 with 3 held appends', 3, snapshot('recording', 3), [0, 1, 2, 9]],
    ['index 1 replaces step 1', 1, snapshot('recording', 3), [0, 9, 2]],
    ['none while a recapture is recorded', 3, snapshot('recording', 3, { recapturing: 1 }), [0, 1, 2]],
    ['none while an added step is recorded', 3, snapshot('recording', 3, { adding: true }), [0, 1, 2]],
  ])('a recorded step at %s', async (_, index, state, want) => {
    const { store, shell } = await followed({ state });
    shell.emit('session://step', { step: { ...step(9), index, nameOverride: 'kept?', descriptionOverride: 'x' } });
    expect(seqs(store)).toEqual(want);
    const live = store.get().steps.find((s) => s.seq === 9);
    if (live) expect([live.nameOverride, live.descriptionOverride]).toEqual([null, null]);
  });

  it('keeps the list when a step it holds comes again unchanged', async () => {
    const { store, shell } = await followed();
    const held = store.get().steps;
    shell.emit('session://step', { step: held[1] });
    expect(store.get().steps).toBe(held);
  });

  it('follows the state events', async () => {
    const { store, shell, setSteps } = await followed();
    store.set({ problem: { key: 'review.editFailed' } });
    setSteps([step(0), step(1)]);
    shell.emit('session://state', snapshot('stopped', 2, { editing: true }));
    await settle();
    expect(seqs(store)).toEqual([0, 1]);
    expect(store.get().phase).toBe('stopped');
    expect(store.get().about.editing).toBe(true);
    // A stopped recording keeps its problem; any other phase clears it.
    expect(store.get().problem).toEqual({ key: 'review.editFailed' });

    shell.emit('session://state', snapshot('stopped', 0));
    expect(store.get().steps).toEqual([]);
    shell.emit('session://state', snapshot('idle', 0));
    expect(store.get().problem).toBe(null);
    expect(store.get().phase).toBe('idle');
  });

  it('keeps the old list when a fetch after an event fails', async () => {
    const { store, shell } = await followed();
    shell.handle('session_steps', () => shell.refuse('nothingToEdit'));
    shell.emit('session://state', snapshot('stopped', 3));
    await settle();
    expect(seqs(store)).toEqual([0, 1, 2]);
  });

  it('keeps the objects of steps that did not change', async () => {
    const { store, shell, setSteps } = await followed();
    const [first, , third] = store.get().steps;
    setSteps([step(0), step(1, { nameOverride: 'Changed' }), step(2)]);
    shell.emit('session://state', snapshot('stopped', 3));
    await settle();
    const after = store.get().steps;
    expect(after[0]).toBe(first);
    expect(after[2]).toBe(third);
    expect(after[1].nameOverride).toBe('Changed');
  });

  it('chooses the step a review event names, clamped, and ignores null', async () => {
    const { store, shell } = await followed();
    shell.emit('session://review', { at: 1 });
    expect(store.get().chosen).toBe(1);
    shell.emit('session://review', { at: null });
    expect(store.get().chosen).toBe(1);
    shell.emit('session://review', { at: 40 });
    expect(store.get().chosen).toBe(2);
  });

  it('changes nothing once stopped', async () => {
    const { store, shell, follower } = await followed();
    let answer;
    shell.handle('session_steps', () => new Promise((r) => (answer = r)));
    shell.emit('session://state', snapshot('stopped', 1));
    follower.stop();
    answer([step(5)]);
    await settle();
    shell.emit('session://step', { step: { ...step(8), index: 0 } });
    expect(seqs(store)).toEqual([0, 1, 2]);
    expect(shell.listenerCount('session://step')).toBe(0);
  });
});
