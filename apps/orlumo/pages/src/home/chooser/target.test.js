import { describe, expect, it } from 'vitest';
import { wordsIn } from '../../shared/words.js';
import { appSub, displayPick, isCurrent, targetLabel, targetLines, withoutTitles } from './target.js';

const en = wordsIn('en');

describe('the target button\u2019s line and label', () => {
  const screen = (over) => ({ kind: 'screen', name: null, sub: null, displays: 2, display: null, unready: null, ...over });
  const cases = [
    ['no target yet', null, 'Screen', 'Screen'],
    ['one display', screen({ displays: 1, name: 'Built-in' }), 'Screen', 'Screen'],
    ['two displays, none picked', screen(), 'All displays', 'All displays'],
    ['a display with a sub', screen({ name: 'DELL U2720Q', sub: 'Left' }), 'DELL U2720Q · Left', 'DELL U2720Q, Left'],
    ['a display without a sub', screen({ name: 'DELL U2720Q' }), 'DELL U2720Q', 'DELL U2720Q'],
    ['a display gone', screen({ name: 'DELL U2720Q', unready: 'Not connected' }), 'Choose a display', 'Choose a display'],
    ['an app', { kind: 'app', name: 'Orders', unready: null }, 'Orders', 'Orders'],
    ['an app not open', { kind: 'app', name: 'Orders', unready: 'Not open' }, 'Orders is not open', 'Orders is not open'],
    ['no app', { kind: 'app', name: null, unready: 'No app' }, 'Choose an app', 'Choose an app'],
    ['a window', { kind: 'window', name: 'Invoice 7', app: 'Orders', unready: null }, 'Invoice 7', 'Invoice 7'],
    ['an untitled window', { kind: 'window', name: null, app: 'Orders', unready: null }, 'Orders window', 'Orders window'],
    ['a window of no app', { kind: 'window', name: null, app: null, unready: null }, 'Window', 'Window'],
    ['a window closed', { kind: 'window', name: 'Invoice 7', app: 'Orders', unready: 'Closed' }, 'Choose a window', 'Choose a window'],
  ];
  it.each(cases)('%s', (_meaning, target, short, long) => {
    expect(targetLines(en, target)).toEqual({ short, long });
    expect(targetLabel(en, target)).toBe(`What to record: ${long}`);
  });
});

describe('what the panes make of an offer', () => {
  const offer = {
    displays: [{ key: 7, name: 'A', sub: null, place: { x: 0, y: 0, width: 1, height: 1 } }],
    apps: [
      { pid: 10, name: 'Terminal', icon: null },
      { pid: 11, name: 'Terminal', icon: null },
      { pid: 12, name: 'Terminal', icon: null },
      { pid: 20, name: 'Orders', icon: null },
    ],
    windows: [
      { id: 1, pid: 10, app: 'Terminal', title: null },
      { id: 2, pid: 10, app: 'Terminal', title: '~/src' },
      { id: 3, pid: 11, app: 'Terminal', title: null },
      { id: 4, pid: 11, app: 'Terminal', title: null },
      { id: 5, pid: 20, app: 'Orders', title: 'Orders' },
    ],
  };
  it.each([
    ['a twin with a titled window', 10, '~/src'],
    ['a twin whose windows have no title', 11, '2 windows'],
    ['a twin with no window', 12, '0 windows'],
    ['an app of its own name', 20, null],
  ])('the sub line of %s', (_meaning, pid, want) => {
    expect(appSub(en, offer, offer.apps.find((a) => a.pid === pid))).toBe(want);
  });

  it('picks the only display as no display, one of two by its key', () => {
    expect(displayPick(offer, 7)).toEqual({ kind: 'screen', display: null });
    const two = { ...offer, displays: [...offer.displays, { key: 9, name: 'B' }] };
    expect(displayPick(two, 9)).toEqual({ kind: 'screen', display: 9 });
  });

  it('remembers an offer without its titles', () => {
    const remembered = withoutTitles(offer);
    expect(remembered.windows.map((w) => w.title)).toEqual([null, null, null, null, null]);
    expect(remembered.windows.map((w) => w.id)).toEqual([1, 2, 3, 4, 5]);
    expect(offer.windows[1].title).toBe('~/src');
  });

  it.each([
    ['all displays for a screen target with none picked', { kind: 'screen', display: null }, 'screen', 'all', {}, true],
    ['not all displays when the target is unready', { kind: 'screen', display: null, unready: 'x' }, 'screen', 'all', {}, false],
    ['the only display', { kind: 'screen', display: null }, 'screen', 'display', { key: 7, only: true }, true],
    ['the picked display', { kind: 'screen', display: 9 }, 'screen', 'display', { key: 9 }, true],
    ['another display', { kind: 'screen', display: 9 }, 'screen', 'display', { key: 7 }, false],
    ['a display while the side is not the target\u2019s', { kind: 'app', pid: 1 }, 'screen', 'display', { key: 7, only: true }, false],
    ['the app by its process', { kind: 'app', pid: 11 }, 'app', 'app', { pid: 11 }, true],
    ['a twin app', { kind: 'app', pid: 11 }, 'app', 'app', { pid: 10 }, false],
    ['the window', { kind: 'window', window: 5 }, 'window', 'window', { id: 5 }, true],
    ['no target', null, 'screen', 'all', {}, false],
  ])('current: %s', (_meaning, target, side, pane, item, want) => {
    expect(isCurrent(target, side, pane, item)).toBe(want);
  });
});
