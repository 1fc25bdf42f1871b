import { describe, expect, it } from 'vitest';
import { createShellMock } from '@travoline/recorder-ui/shell-mock';
import { createStore, initialState } from '../store.js';
import { editChannel } from '../edits.js';
import { step, settle } from '../fixtures.js';
import { isCovering, pictureJobs, shownZoom } from './jobs.js';

const area = (x) => ({ x, y: 10, width: 20, height: 10 });
const url = (seq, v) => `qxframe://localhost/${seq}-${v}`;
const framed = (seq, v = 0, boxes = []) => step(seq, { frame: { url: url(seq, v), pixelWidth: 1440, pixelHeight: 900, scale: 1, boxes } });

// A core that changes a step's frame URL on every covering, answering each command once
// `release` is called for it when `hold` is on.
function setUp({ steps = [framed(0), framed(1), framed(2)], hold = false } = {}) {
  const shell = createShellMock();
  const store = createStore({ ...initialState(), phase: 'stopped', steps });
  let list = steps;
  const held = [];
  const change = (args, fn) => {
    const at = list.findIndex((s) => s.frame.url === args.url);
    if (at < 0) throw shell.refuse('noSuchBox');
    const s = list[at];
    const v = Number(s.frame.url.split('-').pop()) + 1;
    list = list.map((x, i) => (i === at ? { ...x, frame: { ...x.frame, url: url(x.seq, v), boxes: fn(x.frame.boxes) } } : x));
    return list;
  };
  const answer = (fn) => (args) => {
    const run = () => change(args, fn);
    if (!hold) return run();
    return new Promise((resolve, reject) =>
      held.push(() => {
        try {
          resolve(run());
        } catch (e) {
          reject(e);
        }
      }),
    );
  };
  shell.handle('cover_step', answer((boxes) => [...boxes, {}]));
  shell.handle('reshape_box', answer((boxes) => boxes));
  shell.handle('uncover_step', answer((boxes) => boxes.slice(1)));
  shell.handle('zoom_step', answer((boxes) => boxes));
  const api = { invoke: (n, a) => shell.transport.invoke(n, a ?? {}) };
  let channel = null;
  const jobs = pictureJobs(store, api, { editRunning: () => channel?.running() ?? false });
  channel = editChannel(store, api, { jobs });
  const release = async () => {
    held.shift()?.();
    await settle();
    await settle();
  };
  return { shell, store, jobs, channel, release, sent: () => shell.calls.map((c) => [c.name, c.body]) };
}

describe('the picture-job queue', () => {
  it('runs jobs one at a time in the order queued, each on its step’s frame URL as it is then', async () => {
    const { jobs, release, sent, store } = setUp({ hold: true });
    jobs.cover(0, area(1));
    jobs.zoom(1, area(2));
    jobs.cover(0, area(3));
    expect(sent()).toEqual([['cover_step', { url: url(0, 0), area: area(1) }]]);
    expect(store.get().pending.map((p) => p.seq)).toEqual([0, 1, 0]);
    await release();
    await release();
    await release();
    expect(sent()).toEqual([
      ['cover_step', { url: url(0, 0), area: area(1) }],
      ['zoom_step', { url: url(1, 0), area: area(2) }],
      ['cover_step', { url: url(0, 1), area: area(3) }],
    ]);
    expect(store.get().pending).toEqual([]);
    expect(store.get().steps[0].frame.url).toBe(url(0, 2));
  });

  it('runs no job beside an edit, starts them after it, and refuses an edit beside a job', async () => {
    const { shell, jobs, channel, release, sent } = setUp({ hold: true });
    let answer;
    shell.handle('rename_step', () => new Promise((r) => (answer = r)));
    const renaming = channel.edit('rename_step', { index: 0, name: 'A' });
    jobs.cover(1, area(1));
    expect(sent().map(([n]) => n)).toEqual(['rename_step']);
    answer([framed(0), framed(1), framed(2)]);
    await renaming;
    await settle();
    expect(sent().map(([n]) => n)).toEqual(['rename_step', 'cover_step']);
    expect(await channel.edit('rename_step', { index: 0, name: 'B' })).toBe(false);
    await release();
    shell.handle('rename_step', () => [framed(0), framed(1), framed(2)]);
    expect(await channel.edit('rename_step', { index: 0, name: 'B' })).toBe(true);
  });

  it('starts the next job after an edit that was refused too', async () => {
    const { shell, jobs, channel, sent } = setUp();
    let refuse;
    shell.handle('rename_step', () => new Promise((_, r) => (refuse = r)));
    const renaming = channel.edit('rename_step', { index: 0, name: 'A' });
    jobs.cover(1, area(1));
    refuse('noSuchStep');
    await renaming;
    await settle();
    expect(sent().map(([n]) => n)).toEqual(['rename_step', 'cover_step']);
  });

  const dropped = [
    {
      meaning: 'a step gone from the list',
      queue: (jobs, store) => {
        jobs.cover(5, area(1));
        return store;
      },
      want: 'review.refused.noSuchStep',
    },
    {
      meaning: 'the second of two reshapes picked on the same frame',
      queue: (jobs) => {
        jobs.reshape(0, url(0, 0), 0, area(1));
        jobs.reshape(0, url(0, 0), 0, area(2));
      },
      want: 'review.refused.noSuchBox',
    },
  ];
  it.each(dropped)('drops $meaning with its words and runs the next job', async ({ queue, want }) => {
    const { jobs, store, sent } = setUp({ steps: [framed(0, 0, [area(0)]), framed(1)] });
    queue(jobs, store);
    jobs.cover(1, area(4));
    await settle();
    await settle();
    expect(store.get().problem).toEqual({ key: want });
    expect(sent().at(-1)).toEqual(['cover_step', { url: url(1, 0), area: area(4) }]);
    expect(store.get().pending).toEqual([]);
  });

  it('words a refusal and goes on with the next job', async () => {
    const { shell, jobs, store, sent } = setUp();
    shell.handle('uncover_step', () => shell.refuse('frameNotCovered'));
    jobs.uncover(0, url(0, 0), 0);
    jobs.cover(1, area(1));
    await settle();
    await settle();
    expect(store.get().problem).toEqual({ key: 'review.refused.frameNotCovered' });
    expect(sent().map(([n]) => n)).toEqual(['uncover_step', 'cover_step']);
  });

  it('counts a covering run over the other steps and ends its progress with its last job', async () => {
    const { jobs, store, release } = setUp({ hold: true });
    jobs.coverOthers(0, area(1));
    expect(store.get().progress).toEqual({ done: 0, total: 2 });
    await release();
    expect(store.get().progress).toEqual({ done: 1, total: 2 });
    await release();
    expect(store.get().progress).toBe(null);
  });

  it('queues the places a text search finds into the run, and words an empty search', async () => {
    const { shell, jobs, store, release } = setUp({ hold: true });
    let found;
    shell.handle('find_text_everywhere', () => new Promise((r) => (found = r)));
    const searching = jobs.findText(url(0, 0), 0);
    expect(isCovering(store.get())).toBe(true);
    jobs.findText(url(0, 0), 0);
    expect(shell.calls.filter((c) => c.name === 'find_text_everywhere')).toHaveLength(1);
    found([
      { seq: 1, area: area(1) },
      { seq: 2, area: area(2) },
    ]);
    await searching;
    expect(store.get().searching).toBe(false);
    expect(store.get().progress).toEqual({ done: 0, total: 2 });
    await release();
    await release();
    shell.handle('find_text_everywhere', () => []);
    await jobs.findText(url(0, 1), 0);
    expect(store.get().problem).toEqual({ key: 'review.nothingElse' });
  });

  it('counts the recording as being covered while a covering job is pending, not a zoom', async () => {
    const { jobs, store, release } = setUp({ hold: true });
    jobs.zoom(0, area(1));
    expect(isCovering(store.get())).toBe(false);
    jobs.cover(1, area(1));
    expect(isCovering(store.get())).toBe(true);
    await release();
    await release();
    expect(isCovering(store.get())).toBe(false);
  });

  it('lets the ones waiting go on once the queue drained, and after a discard empties it', async () => {
    const { jobs, store, release } = setUp({ hold: true });
    jobs.cover(0, area(1));
    jobs.cover(1, area(1));
    let drained = false;
    jobs.drained().then(() => (drained = true));
    await release();
    expect(drained).toBe(false);
    await release();
    expect(drained).toBe(true);
    jobs.cover(2, area(1));
    jobs.cover(2, area(2));
    let after = false;
    jobs.drained().then(() => (after = true));
    jobs.clear();
    expect(store.get().pending).toEqual([]);
    await release();
    expect(after).toBe(true);
    // The answer of the job sent before the discard changed nothing.
    expect(store.get().steps[2].frame.url).toBe(url(2, 0));
  });
});

describe('the zoom area shown', () => {
  const cases = [
    { meaning: 'the step’s own while zoomed', step: { zoom: true, zoomRegion: area(1) }, pending: [], want: area(1) },
    { meaning: 'none while the step does not zoom', step: { zoom: false, zoomRegion: area(1) }, pending: [], want: null },
    { meaning: 'the latest pending zoom job’s', step: { zoom: true, zoomRegion: area(1) }, pending: [{ seq: 0, zoom: true, area: area(2) }, { seq: 0, zoom: true, area: area(3) }], want: area(3) },
    { meaning: 'none while its removal is pending', step: { zoom: true, zoomRegion: area(1) }, pending: [{ seq: 0, zoom: true, area: null }], want: null },
    { meaning: 'another step’s job does not count', step: { zoom: true, zoomRegion: area(1) }, pending: [{ seq: 1, zoom: true, area: area(3) }], want: area(1) },
  ];
  it.each(cases)('$meaning', ({ step: over, pending, want }) => expect(shownZoom(step(0, over), pending)).toEqual(want));
});
