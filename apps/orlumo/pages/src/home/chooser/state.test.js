import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installShellMock } from '@travoline/recorder-ui/shell-mock';
import * as shellModule from '@travoline/recorder-ui/shell';
import { createChooser } from './state.js';

const settle = () => new Promise((r) => setTimeout(r, 0));

// Answers a command later, by hand, in the order asked.
function later(shell, name) {
  const asked = [];
  shell.handle(name, (body) => new Promise((resolve, reject) => asked.push({ body, resolve, reject })));
  return asked;
}

const offer = (over = {}) => ({
  displays: [{ key: 1, name: 'Built-in', sub: null, place: { x: 0, y: 0, width: 1, height: 1 } }],
  apps: [{ pid: 20, name: 'Orders', icon: null }],
  windows: [{ id: 5, pid: 20, app: 'Orders', title: 'Invoice 7' }],
  ...over,
});

let shell;
let page;
let chooser;

beforeEach(() => {
  shell = installShellMock();
  page = {
    held: { kind: 'screen', displays: 1, display: null },
    target() {
      return this.held;
    },
    setTarget: vi.fn(function (t) {
      page.held = t;
    }),
    clearNote: vi.fn(),
  };
  chooser = createChooser({ shell: shellModule, page });
});
afterEach(() => chooser.stop());

const sent = (name) => shell.calls.filter((c) => c.name === name).map((c) => c.body);

describe('opening and the offer', () => {
  it('drops the offer of an older opening', async () => {
    const targets = later(shell, 'recording_targets');
    chooser.openOn('window');
    chooser.close();
    chooser.openOn('window');
    targets[0].resolve(offer({ windows: [{ id: 99, pid: 1, app: 'Old', title: 'Old' }] }));
    await settle();
    expect(chooser.get().offer).toBe(null);
    targets[1].resolve(offer());
    await settle();
    expect(chooser.get().offer.windows.map((w) => w.id)).toEqual([5]);
    expect(chooser.get().loadedGeneration).toBe(chooser.get().generation);
  });

  it('shows the last opening\u2019s offer with null titles while the next loads', async () => {
    const targets = later(shell, 'recording_targets');
    chooser.openOn('window');
    expect(chooser.get()).toMatchObject({ offer: null, remembered: false });
    targets[0].resolve(offer());
    await settle();
    chooser.close();
    chooser.openOn('window');
    expect(chooser.get().remembered).toBe(true);
    expect(chooser.get().offer.windows).toEqual([{ id: 5, pid: 20, app: 'Orders', title: null }]);
    targets[1].resolve(offer({ windows: [{ id: 6, pid: 20, app: 'Orders', title: 'Invoice 8' }] }));
    await settle();
    expect(chooser.get()).toMatchObject({ remembered: false });
    expect(chooser.get().offer.windows[0].title).toBe('Invoice 8');
  });

  it('shows an empty offer and the problem when the offer cannot be read', async () => {
    chooser.openOn('app');
    await settle();
    expect(chooser.get()).toMatchObject({ offer: { displays: [], apps: [], windows: [] }, problem: 'unread' });
  });

  it.each([
    ['the asked side', 'window', { kind: 'app' }, 'window'],
    ['the target\u2019s side', null, { kind: 'app' }, 'app'],
    ['the screen with no target', null, null, 'screen'],
  ])('opens on %s', (_meaning, kind, target, side) => {
    page.held = target;
    chooser.openOn(kind);
    expect(chooser.get()).toMatchObject({ open: true, side });
  });

  it('stays inert for 100 ms after closing, then goes', () => {
    vi.useFakeTimers();
    try {
      chooser.openOn('screen');
      chooser.close();
      expect(chooser.get()).toMatchObject({ open: false, closing: { side: 'screen' }, offer: null });
      vi.advanceTimersByTime(99);
      expect(chooser.get().closing).not.toBe(null);
      vi.advanceTimersByTime(1);
      expect(chooser.get().closing).toBe(null);
    } finally {
      vi.useRealTimers();
    }
  });
});

describe('previews', () => {
  it('asks once per opening for the side shown and drops an older opening\u2019s pictures', async () => {
    shell.handle('recording_targets', () => offer());
    const windows = later(shell, 'window_previews');
    const displays = later(shell, 'display_previews');
    chooser.openOn('window');
    await settle();
    expect(windows.map((w) => w.body.windows)).toEqual([[5]]);
    expect(displays).toEqual([]);
    const old = windows[0].body.onPicture.__channel__;
    chooser.chooseSide('app');
    chooser.chooseSide('window');
    expect(windows.length).toBe(1);
    chooser.chooseSide('screen');
    expect(displays.length).toBe(1);
    shell.send(displays[0].body.onPicture.__channel__, { display: 1, url: 'qxthumb://localhost/d1', tile: 'qxthumb://localhost/t1' });
    expect(chooser.get().pictures[1].tile).toBe('qxthumb://localhost/t1');

    chooser.close();
    chooser.openOn('window');
    await settle();
    shell.send(old, { id: 5, url: 'qxthumb://localhost/old' });
    expect(chooser.get().previews).toEqual({});
    expect(windows.length).toBe(2);
    shell.send(windows[1].body.onPicture.__channel__, { id: 5, url: 'qxthumb://localhost/new' });
    expect(chooser.get().previews).toEqual({ 5: 'qxthumb://localhost/new' });
  });

  it('asks nothing for a side with nothing offered', async () => {
    shell.handle('recording_targets', () => offer({ windows: [], displays: [] }));
    chooser.openOn('window');
    await settle();
    chooser.chooseSide('screen');
    expect(sent('window_previews')).toEqual([]);
    expect(sent('display_previews')).toEqual([]);
  });
});

describe('picking', () => {
  beforeEach(() => shell.handle('recording_targets', () => offer()));

  it('keeps the answered target, clears the note, closes and gives the button the focus', async () => {
    shell.handle('choose_target', ({ pick }) => ({ kind: 'window', window: pick.window, name: 'Invoice 7' }));
    chooser.openOn('window');
    await settle();
    const before = chooser.get().focusButton;
    await chooser.pick({ kind: 'window', window: 5 });
    expect(page.setTarget).toHaveBeenCalledWith({ kind: 'window', window: 5, name: 'Invoice 7' });
    expect(page.clearNote).toHaveBeenCalled();
    expect(chooser.get()).toMatchObject({ open: false, picking: false, focusButton: before + 1 });
  });

  it('reloads the offer when the pick is gone, and says a failed pick', async () => {
    const picks = later(shell, 'choose_target');
    chooser.openOn('window');
    await settle();
    const generation = chooser.get().generation;
    chooser.pick({ kind: 'window', window: 5 });
    chooser.pick({ kind: 'window', window: 5 });
    expect(picks.length).toBe(1);
    picks[0].reject('gone');
    await settle();
    expect(chooser.get()).toMatchObject({ open: true, side: 'window', problem: null });
    expect(chooser.get().generation).toBe(generation + 1);
    expect(sent('recording_targets').length).toBe(2);

    chooser.pick({ kind: 'window', window: 5 });
    picks[1].reject('underWay');
    await settle();
    expect(chooser.get()).toMatchObject({ open: true, problem: 'unpicked' });
    expect(page.setTarget).not.toHaveBeenCalled();
  });
});

describe('choosing a side', () => {
  beforeEach(() => shell.handle('recording_targets', () => offer()));

  it('shows the side the core answered', async () => {
    shell.handle('switch_target', () => ({ kind: 'app', pid: 20 }));
    chooser.openOn('screen');
    await chooser.chooseSide('window');
    expect(chooser.get().side).toBe('app');
    expect(page.clearNote).not.toHaveBeenCalled();
    expect(page.held).toEqual({ kind: 'app', pid: 20 });
  });

  it('sends switches one after another, and only the latest moves the side', async () => {
    const switches = later(shell, 'switch_target');
    chooser.openOn('screen');
    chooser.chooseSide('app');
    const last = chooser.chooseSide('window');
    await settle();
    expect(switches.map((s) => s.body.kind)).toEqual(['app']);
    switches[0].resolve({ kind: 'app' });
    await settle();
    expect(switches.map((s) => s.body.kind)).toEqual(['app', 'window']);
    expect(chooser.get().side).toBe('window');
    switches[1].resolve({ kind: 'window' });
    await last;
    expect(chooser.get().side).toBe('window');
    expect(page.clearNote).toHaveBeenCalledTimes(2);
  });

  it('returns to the target\u2019s side with the problem when the latest switch fails, and clears it after', async () => {
    const switches = later(shell, 'switch_target');
    page.held = { kind: 'app', pid: 20 };
    chooser.openOn(null);
    const failed = chooser.chooseSide('window');
    await settle();
    switches[0].reject('Command switch_target not found');
    await failed;
    expect(chooser.get()).toMatchObject({ side: 'app', problem: 'unpicked' });
    const next = chooser.chooseSide('screen');
    await settle();
    switches[1].resolve({ kind: 'screen' });
    await next;
    expect(chooser.get()).toMatchObject({ side: 'screen', problem: null });
  });

  it('keeps a closed chooser\u2019s side when its switch fails', async () => {
    const switches = later(shell, 'switch_target');
    chooser.openOn('screen');
    const failed = chooser.chooseSide('window');
    chooser.close();
    await settle();
    switches[0].reject('no');
    await failed;
    expect(chooser.get()).toMatchObject({ open: false, problem: null });
  });
});
