import { describe, expect, it } from 'vitest';
import { createShellMock } from '@travoline/recorder-ui/shell-mock';
import { createStore, initialState } from './store.js';
import { editChannel } from './edits.js';
import { aboutOf } from './model.js';
import { snapshot, step } from './fixtures.js';

function channel({ jobs, cancelPolish, state = {} } = {}) {
  const shell = createShellMock();
  const store = createStore({ ...initialState(), phase: 'stopped', steps: [step(0), step(1), step(2)], ...state });
  const api = { invoke: (n, a) => shell.transport.invoke(n, a ?? {}) };
  return { shell, store, edits: editChannel(store, api, { jobs, cancelPolish }) };
}

describe('the edit channel', () => {
  it('runs one edit at a time and drops the one asked for meanwhile', async () => {
    const { shell, store, edits } = channel();
    let answer;
    shell.handle('rename_step', () => new Promise((r) => (answer = r)));
    const first = edits.edit('rename_step', { index: 0, name: 'A' });
    expect(store.get().busy).toBe(true);
    expect(await edits.edit('rename_step', { index: 1, name: 'B' })).toBe(false);
    expect(await edits.discard()).toBe(false);
    answer([step(0, { nameOverride: 'A' }), step(1), step(2)]);
    expect(await first).toBe(true);
    expect(shell.calls.map((c) => c.body)).toEqual([{ index: 0, name: 'A' }]);
    expect(store.get().busy).toBe(false);
  });

  it('runs none beside a picture job, and starts the next job after a success', async () => {
    let running = true;
    let started = 0;
    const jobs = { running: () => running, startNext: () => (started += 1), clear: () => {} };
    const { shell, edits } = channel({ jobs });
    shell.handle('move_step', () => [step(1), step(0), step(2)]);
    expect(await edits.move(0, 1)).toBe(false);
    running = false;
    expect(await edits.move(0, 1)).toBe(true);
    expect(started).toBe(1);
  });

  it('replaces the list, clears the recaptured mark and runs its follow-up on success', async () => {
    const { shell, store, edits } = channel({ state: { about: aboutOf(snapshot('stopped', 3, { recaptured: 1 })), problem: { key: 'x' } } });
    shell.handle('move_step', ({ from, to }) => (expect([from, to]).toEqual([2, 0]), [step(2), step(0), step(1)]));
    await edits.move(2, 0);
    expect(store.get().steps.map((s) => s.seq)).toEqual([2, 0, 1]);
    expect(store.get().chosen).toBe(0);
    expect(store.get().about.recaptured).toBe(null);
    expect(store.get().problem).toBe(null);
  });

  it.each([
    ['the same index', 1, [step(0), step(2)], 1],
    ['the new last step after the last one goes', 2, [step(0), step(1)], 1],
  ])('chooses %s after a removal', async (_, index, left, want) => {
    const { shell, store, edits } = channel();
    shell.handle('remove_step', () => left);
    await edits.remove(index);
    expect(store.get().chosen).toBe(want);
  });

  it('words a refusal and leaves the list as it was', async () => {
    const { shell, store, edits } = channel();
    shell.handle('merge_step', () => shell.refuse('frameNotDeleted'));
    const before = store.get().steps;
    expect(await edits.merge(0)).toBe(false);
    expect(store.get().problem).toEqual({ key: 'review.refused.frameNotDeleted' });
    expect(store.get().steps).toBe(before);
    expect(store.get().busy).toBe(false);
  });

  it.each([
    ['a refusal shows the core\u2019s own message', { outcome: 'refused', message: 'Screen <b>Recording</b> is off.' }, { text: 'Screen <b>Recording</b> is off.' }],
    ['not ready', { outcome: 'notReady', readiness: {} }, { key: 'review.notReady' }],
    ['a start says nothing', { outcome: 'started', session: snapshot('recording', 3) }, null],
  ])('a recording command: %s', async (_, outcome, problem) => {
    const { shell, store, edits } = channel({ state: { problem: { key: 'old' } } });
    shell.handle('recapture_step', () => outcome);
    await edits.record('recapture_step', { index: 0 });
    expect(store.get().problem).toEqual(problem);
  });

  it('words a recording command that fails', async () => {
    const { store, edits } = channel();
    await edits.record('record_text_step', { seq: 4 });
    expect(store.get().problem).toEqual({ key: 'review.editFailed' });
  });

  it.each([
    ['a clean discard', () => ({ session: snapshot('idle', 0), problem: null }), { problem: null, phase: 'idle', steps: [] }],
    ['screenshots left behind', () => ({ session: snapshot('idle', 0), problem: 'busy' }), { problem: { key: 'review.notDeleted' }, phase: 'idle', steps: [] }],
  ])('%s', async (_, answer, want) => {
    let cleared = 0;
    let cancelled = 0;
    const { shell, store, edits } = channel({
      jobs: { running: () => false, startNext() {}, clear: () => (cleared += 1) },
      cancelPolish: () => (cancelled += 1),
    });
    shell.handle('discard_session', answer);
    await edits.discard();
    const s = store.get();
    expect({ problem: s.problem, phase: s.phase, steps: s.steps }).toEqual(want);
    expect([cleared, cancelled]).toEqual([1, 1]);
  });

  it('words a discard that fails', async () => {
    const { store, edits } = channel();
    expect(await edits.discard()).toBe(false);
    expect(store.get().problem).toEqual({ key: 'review.notDiscarded' });
    expect(store.get().steps.length).toBe(3);
  });

  it.each([
    ['true', () => true, null],
    ['false', () => false, { key: 'review.folderGone' }],
    ['a failure', null, { key: 'review.folderGone' }],
  ])('reveals the folder: %s', async (_, answer, problem) => {
    const { shell, store, edits } = channel();
    if (answer) shell.handle('reveal_session_folder', answer);
    await edits.reveal();
    expect(store.get().problem).toEqual(problem);
  });
});
