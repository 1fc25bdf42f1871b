import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createShellMock } from '@travoline/recorder-ui/shell-mock';
import { NONE, createViewer } from './state.js';
import { presented, viewStep, viewText } from './fixtures.js';

const flush = async () => {
  for (let i = 0; i < 6; i++) await Promise.resolve();
};

let shell;
let world;
let viewer;
let win;
let doc;
let preloaded;

// A native side whose answers the test sets through `world`; a held command waits for release.
function nativeSide() {
  shell = createShellMock();
  world = { guide: presented(), held: {}, fullScreen: false, edit: null };
  const answer = (name, fn) =>
    shell.handle(name, (args) => {
      if (!world.held[name]) return fn(args);
      return new Promise((resolve) => world.held[name].push((value) => resolve(value === undefined ? fn(args) : value)));
    });
  answer('presented_guide', () => (typeof world.guide === 'string' ? shell.refuse(world.guide) : world.guide));
  answer('set_viewer_fullscreen', ({ on }) => (world.fullScreen = on));
  answer('close_viewer', () => null);
  answer('open_step_link', () => true);
  answer('open_guide', () => (world.edit ? shell.refuse(world.edit) : null));
}
const hold = (name) => (world.held[name] = []);
const release = (name, value) => world.held[name].shift()(value);
const listenOf = (mock) => (event, handler) => {
  let stop = null;
  mock.transport.listen(event, (m) => handler(m.payload)).then((u) => (stop = u));
  return () => stop?.();
};
const sent = (name) => shell.calls.filter((c) => c.name === name).map((c) => c.body);

async function open() {
  win = new EventTarget();
  doc = { title: 'Travoline Orlumo' };
  preloaded = [];
  viewer = createViewer({
    shell: { invoke: (name, args) => shell.transport.invoke(name, args ?? {}), listen: listenOf(shell) },
    win,
    doc,
    preload: (url) => preloaded.push(url),
  });
  viewer.begin();
  await flush();
  return viewer;
}
const s = () => viewer.get();
const press = async (key, over = {}) => {
  const taken = viewer.key({ key, ...over }, { inField: over.inField });
  await flush();
  return taken;
};

beforeEach(() => {
  vi.useFakeTimers();
  nativeSide();
});
afterEach(() => {
  viewer?.stop();
  vi.useRealTimers();
});

// Three steps, the first followed by two text steps: five slides.
const fiveSlides = () =>
  presented([viewStep(1, { after: [viewText(4, 'Check the total'), viewText(5, 'Then wait')] }), viewStep(2), viewStep(3)]);

describe('slides and moving between them', () => {
  it('puts text steps after their step, keyed by seq, and starts at the cover', async () => {
    world.guide = fiveSlides();
    await open();
    expect(s().slides.map((x) => [x.kind, x.key])).toEqual([
      ['step', 1],
      ['text', 4],
      ['text', 5],
      ['step', 2],
      ['step', 3],
    ]);
    expect(s().slides[1].step.seq).toBe(1);
    expect(s().at).toBe(-1);
    expect(doc.title).toBe('Send the monthly report');
  });

  it.each([
    ['End goes to the last slide, not the end screen', -1, 'End', 4],
    ['Home goes to the cover', 3, 'Home', -1],
    ['Next on the end screen does nothing', 5, 'ArrowRight', 5],
    ['Previous on the cover does nothing', -1, 'ArrowLeft', -1],
    ['Next on the last slide reaches the end screen', 4, 'ArrowDown', 5],
    ['Up is previous', 2, 'ArrowUp', 1],
  ])('%s', async (_, from, key, to) => {
    world.guide = fiveSlides();
    await open();
    viewer.goTo(from);
    const turn = s().turn;
    expect(await press(key)).toBe(true);
    expect(s().at).toBe(to);
    expect(s().turn).toBe(from === to ? turn : turn + 1);
  });

  it('starts an empty guide straight into the end screen', async () => {
    world.guide = presented([]);
    await open();
    expect(s().slides).toEqual([]);
    viewer.start();
    expect(s().at).toBe(0);
    expect(s().playing).toBe(false);
  });
});

describe('the playback timer', () => {
  beforeEach(() => {
    world.guide = fiveSlides();
  });

  it('continues a paused slide with the time it had left', async () => {
    await open();
    viewer.start();
    vi.advanceTimersByTime(2000);
    viewer.pause();
    expect(s().pausedTurn).toBe(s().turn);
    vi.advanceTimersByTime(10_000);
    expect(s().at).toBe(0);
    viewer.play();
    vi.advanceTimersByTime(1999);
    expect(s().at).toBe(0);
    vi.advanceTimersByTime(1);
    expect(s().at).toBe(1);
    expect(s().playing).toBe(true);
  });

  it('gives a slide moved to the full time', async () => {
    await open();
    viewer.start();
    vi.advanceTimersByTime(3000);
    viewer.step(1);
    vi.advanceTimersByTime(3999);
    expect(s().at).toBe(1);
    vi.advanceTimersByTime(1);
    expect(s().at).toBe(2);
  });

  it.each([
    ['faster', 4000, 1000, 2000, 1000],
    ['slower', 2000, 1500, 8000, 6500],
    ['faster than the time spent', 8000, 5000, 2000, 0],
  ])('restarts with the new speed less the time spent (%s)', async (_, from, after, to, left) => {
    await open();
    viewer.setSpeed(from);
    viewer.start();
    vi.advanceTimersByTime(after);
    viewer.setSpeed(to);
    expect(s().speed).toBe(to);
    if (left > 0) {
      vi.advanceTimersByTime(left - 1);
      expect(s().at).toBe(0);
    }
    vi.advanceTimersByTime(1);
    expect(s().at).toBe(1);
  });

  it('stops at the end screen, where Space plays from the first slide', async () => {
    await open();
    viewer.goTo(4);
    viewer.play();
    vi.advanceTimersByTime(4000);
    expect(s().at).toBe(5);
    expect(s().playing).toBe(false);
    vi.advanceTimersByTime(20_000);
    expect(s().at).toBe(5);
    await press(' ');
    expect(s().at).toBe(0);
    expect(s().playing).toBe(true);
  });

  it('stops when closed and when a load comes', async () => {
    await open();
    viewer.start();
    viewer.close();
    expect(s().playing).toBe(false);
    viewer.start();
    shell.emit('viewer://present', null);
    await flush();
    expect(s()).toMatchObject({ playing: false, at: -1 });
    vi.advanceTimersByTime(10_000);
    expect(s().at).toBe(-1);
  });
});

describe('keys', () => {
  it.each([
    ['Command', { metaKey: true }],
    ['Control', { ctrlKey: true }],
    ['Option', { altKey: true }],
    ['focus in a field', { inField: true }],
  ])('are left alone with %s', async (_, over) => {
    await open();
    for (const key of [' ', 'ArrowRight', 'End', 'f', 'Escape']) expect(await press(key, over)).toBe(false);
    expect(s()).toMatchObject({ at: -1, playing: false, fullScreen: false });
    expect(sent('close_viewer')).toEqual([]);
  });

  it('plays and pauses with Space', async () => {
    await open();
    await press(' ');
    expect(s()).toMatchObject({ at: 0, playing: true });
    await press(' ');
    expect(s().playing).toBe(false);
  });

  it('toggles full screen with f and F; Escape leaves it, a second Escape closes', async () => {
    await open();
    await press('f');
    expect(s().fullScreen).toBe(true);
    await press('F');
    expect(s().fullScreen).toBe(false);
    await press('f');
    await press('Escape');
    expect(s().fullScreen).toBe(false);
    expect(sent('close_viewer')).toEqual([]);
    await press('Escape');
    expect(sent('close_viewer')).toHaveLength(1);
    expect(sent('set_viewer_fullscreen')).toEqual([{ on: true }, { on: false }, { on: true }, { on: false }]);
  });

  it('takes the full-screen state the native side answers', async () => {
    shell.handle('set_viewer_fullscreen', () => false);
    await open();
    await press('f');
    expect(s().fullScreen).toBe(false);
    shell.handle('set_viewer_fullscreen', () => shell.refuse('broken'));
    await press('f');
    expect(s().fullScreen).toBe(false);
  });
});

describe('loads', () => {
  it.each([
    ['null', null, { guide: NONE, away: false }],
    ['libraryAway', 'libraryAway', { guide: NONE, away: true }],
    ['another refusal', 'other', { guide: NONE, away: false }],
  ])('%s shows the gone screen', async (_, answer, want) => {
    await open();
    expect(doc.title).toBe('Send the monthly report');
    world.guide = answer;
    shell.emit('viewer://present', null);
    await flush();
    expect(s()).toMatchObject(want);
    expect(doc.title).toBe('Travoline Orlumo');
  });

  it('reloads on a library change only while away', async () => {
    world.guide = 'libraryAway';
    await open();
    shell.emit('library://changed', null);
    await flush();
    expect(sent('presented_guide')).toHaveLength(2);
    world.guide = presented();
    shell.emit('library://changed', null);
    await flush();
    expect(s().away).toBe(false);
    expect(s().guide.title).toBe('Send the monthly report');
    shell.emit('library://changed', null);
    await flush();
    expect(sent('presented_guide')).toHaveLength(3);
    expect(shell.listenerCount('library://changed')).toBe(0);
  });

  it('takes only the latest load, whichever answer comes last', async () => {
    await open();
    hold('presented_guide');
    shell.emit('viewer://present', null);
    shell.emit('viewer://present', null);
    await flush();
    release('presented_guide', presented([viewStep(1)], { title: 'Left behind' }));
    release('presented_guide', presented([viewStep(1)], { title: 'Presented last' }));
    await flush();
    expect(s().guide.title).toBe('Presented last');
    // Answered the other way round, the newer one still wins.
    shell.emit('viewer://present', null);
    shell.emit('viewer://present', null);
    await flush();
    const [older] = world.held.presented_guide.splice(0, 1);
    release('presented_guide', presented([], { title: 'Newest' }));
    await flush();
    older(presented([], { title: 'Older' }));
    await flush();
    expect(s().guide.title).toBe('Newest');
    expect(doc.title).toBe('Newest');
  });

  it('changes nothing after the page is gone', async () => {
    await open();
    hold('presented_guide');
    shell.emit('viewer://present', null);
    await flush();
    const before = s();
    viewer.stop();
    release('presented_guide', presented([], { title: 'Too late' }));
    await flush();
    expect(s()).toBe(before);
  });

  it('leaves full screen when a new guide loads into a full-screen window', async () => {
    await open();
    await press('f');
    shell.emit('viewer://present', null);
    await flush();
    expect(s().fullScreen).toBe(false);
    expect(sent('set_viewer_fullscreen').at(-1)).toEqual({ on: false });
  });
});

describe('Edit', () => {
  it.each([
    ['recordingOnHand', 'orlumoViewer.editRefused'],
    ['libraryAway', 'orlumoLibrary.awayTitle'],
    ['noSuchGuide', 'orlumoViewer.goneTitle'],
    ['Command open_guide not found', 'orlumoViewer.goneTitle'],
  ])('refused with %s shows the words at once', async (code, key) => {
    await open();
    world.edit = code;
    await viewer.edit();
    await flush();
    expect(s().problem).toBe(key);
    expect(sent('open_guide')).toEqual([{ library: 'local', id: 'a'.repeat(32) }]);
    expect(sent('close_viewer')).toEqual([]);
  });

  it('refused for unsaved changes waits for the next focus, once', async () => {
    await open();
    world.edit = 'changesOnHand';
    await viewer.edit();
    await flush();
    expect(s().problem).toBe(null);
    win.dispatchEvent(new Event('focus'));
    expect(s().problem).toBe('orlumoViewer.editChangesRefused');
    viewer.dismissProblem();
    win.dispatchEvent(new Event('focus'));
    expect(s().problem).toBe(null);
  });

  it('drops the waiting problem for a newer one', async () => {
    await open();
    world.edit = 'changesOnHand';
    await viewer.edit();
    world.edit = 'recordingOnHand';
    await viewer.edit();
    await flush();
    win.dispatchEvent(new Event('focus'));
    expect(s().problem).toBe('orlumoViewer.editRefused');
  });

  it('closes the viewer once the guide opens in Review', async () => {
    await open();
    viewer.start();
    await viewer.edit();
    await flush();
    expect(sent('close_viewer')).toHaveLength(1);
    expect(s().playing).toBe(false);
  });
});

describe('pictures ahead', () => {
  it('fetches the next two slides once per guide, a text slide taking its step’s frame', async () => {
    world.guide = fiveSlides();
    await open();
    const url = (seq) => `qxlib://localhost/${String(seq).padStart(32, '0')}`;
    expect(preloaded).toEqual([url(1)]);
    viewer.goTo(1);
    expect(preloaded).toEqual([url(1), url(2)]);
    viewer.goTo(3);
    viewer.goTo(0);
    expect(preloaded).toEqual([url(1), url(2), url(3)]);
    shell.emit('viewer://present', null);
    await flush();
    expect(preloaded).toEqual([url(1), url(2), url(3), url(1)]);
  });
});

it('opens a text step’s link by its seq', async () => {
  await open();
  viewer.openLink(4);
  await flush();
  expect(sent('open_step_link')).toEqual([{ seq: 4 }]);
});
