// The update state's words: the window's view by phase, the download fraction and the
// Settings status line.
import { describe, expect, it } from 'vitest';
import { wordsIn } from './words.js';
import { UPDATE_IDLE } from '../settings/testing.js';
import { downloadFraction, isBusy, reasonWord, statusText, windowView } from './update-state.js';

const { t } = wordsIn('en');
const state = (over) => ({ ...UPDATE_IDLE, ...over });
const labels = (view) => view.buttons.map((b) => `${b.label}:${b.action}:${b.variant}`);

describe('the update window by phase', () => {
  const cases = [
    {
      phase: 'available',
      over: { version: '2.0.0', notes: '  Faster steps.\n' },
      heading: 'A new version of Travoline Orlumo is available',
      line: 'Travoline Orlumo 2.0.0 is available. You have 1.5.1.',
      notes: 'Faster steps.',
      progress: null,
      buttons: ['Later:dismiss:secondary', 'Install and restart:install:primary'],
    },
    {
      phase: 'available',
      over: { version: null, notes: ' \n ' },
      heading: 'A new version of Travoline Orlumo is available',
      line: 'Travoline Orlumo  is available. You have 1.5.1.',
      notes: null,
      progress: null,
      buttons: ['Later:dismiss:secondary', 'Install and restart:install:primary'],
    },
    {
      phase: 'downloading',
      over: { version: '2.0.0', downloaded: 25, total: 100 },
      heading: 'Downloading Travoline Orlumo 2.0.0…',
      line: null,
      notes: null,
      progress: 0.25,
      buttons: [],
    },
    { phase: 'installing', over: {}, heading: 'Installing…', line: null, notes: null, progress: 'moving', buttons: [] },
    {
      phase: 'failed',
      over: { version: '2.0.0', reason: 'network' },
      heading: 'Travoline Orlumo could not install the update.',
      line: 'The download did not finish. Check your connection.',
      notes: null,
      progress: null,
      buttons: ['Later:dismiss:secondary', 'Try again:install:primary'],
    },
    {
      phase: 'failed',
      over: { reason: null },
      heading: 'Travoline Orlumo could not install the update.',
      line: null,
      notes: null,
      progress: null,
      buttons: ['Later:dismiss:secondary', 'Try again:install:primary'],
    },
    {
      phase: 'upToDate',
      over: {},
      heading: 'Travoline Orlumo 1.5.1 is the latest version.',
      line: null,
      notes: null,
      progress: null,
      buttons: ['OK:dismiss:primary'],
    },
    {
      phase: 'checkFailed',
      over: { version: '2.0.0' },
      heading: 'Travoline Orlumo could not check for updates.',
      line: null,
      notes: null,
      progress: null,
      buttons: ['OK:dismiss:primary'],
    },
    { phase: 'checking', over: {}, heading: 'Checking for updates…', line: null, notes: null, progress: 'moving', buttons: [] },
    { phase: 'idle', over: {}, heading: 'Checking for updates…', line: null, notes: null, progress: 'moving', buttons: [] },
  ];
  it.each(cases.map((c) => [`${c.phase} ${JSON.stringify(c.over)}`, c]))('%s', (_name, c) => {
    const view = windowView(state({ phase: c.phase, ...c.over }), t);
    expect(view.heading).toBe(c.heading);
    expect(view.line).toBe(c.line);
    expect(view.notes).toBe(c.notes);
    expect(view.progress).toBe(c.progress);
    expect(labels(view)).toEqual(c.buttons);
  });

  it('words every reason', () => {
    const words = {
      recording: 'Finish your recording first.',
      review: 'Upload or discard your recording first.',
      upload: 'Wait for the upload to finish.',
      run: 'Stop the guided run first.',
      network: 'The download did not finish. Check your connection.',
      unverified: 'The download could not be verified.',
      notReplaced: 'The installed app could not be replaced.',
    };
    for (const [reason, text] of Object.entries(words)) {
      expect(windowView(state({ phase: 'failed', reason }), t).line).toBe(text);
      expect(t(reasonWord(reason))).toBe(text);
    }
    expect(reasonWord('somethingNew')).toBe(null);
  });
});

describe('the download fraction', () => {
  const cases = [
    ['no total', { downloaded: 10, total: null }, 'moving'],
    ['a total of 0', { downloaded: 10, total: 0 }, 'moving'],
    ['a negative total', { downloaded: 10, total: -5 }, 'moving'],
    ['half', { downloaded: 50, total: 100 }, 0.5],
    ['more than the total', { downloaded: 150, total: 100 }, 1],
    ['nothing yet', { downloaded: 0, total: 100 }, 0],
  ];
  it.each(cases)('%s', (_name, over, fraction) => {
    expect(downloadFraction(state(over))).toBe(fraction);
  });
});

describe('the Settings status', () => {
  const cases = [
    ['no updater', { updater: false, phase: 'available', version: '2.0.0' }, 'This build does not update itself.'],
    ['idle', {}, 'Travoline Orlumo 1.5.1'],
    ['checking', { phase: 'checking' }, 'Checking for updates…'],
    ['a failed check', { phase: 'checkFailed' }, 'Travoline Orlumo could not check for updates.'],
    ['up to date', { phase: 'upToDate' }, 'Travoline Orlumo 1.5.1 is the latest version.'],
    ['available', { phase: 'available', version: '2.0.0' }, 'Travoline Orlumo 2.0.0 is available.'],
    ['downloading', { phase: 'downloading', version: '2.0.0' }, 'Travoline Orlumo 2.0.0 is available.'],
    ['installing', { phase: 'installing', version: '2.0.0' }, 'Travoline Orlumo 2.0.0 is available.'],
    ['failed without a version', { phase: 'failed' }, 'Travoline Orlumo 1.5.1'],
  ];
  it.each(cases)('%s', (_name, over, text) => {
    expect(statusText(state(over), t)).toBe(text);
  });

  it('knows the busy phases', () => {
    expect(['checking', 'downloading', 'installing'].every((phase) => isBusy(state({ phase })))).toBe(true);
    expect(['idle', 'available', 'failed', 'upToDate', 'checkFailed'].some((phase) => isBusy(state({ phase })))).toBe(false);
    expect(isBusy(null)).toBe(false);
  });
});
