import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installShellMock } from '@travoline/recorder-ui/shell-mock';
import * as shellModule from '@travoline/recorder-ui/shell';
import { wordsIn } from '../shared/words.js';
import { createHome } from './state.js';
import { lastRecordingLine } from './model.js';

const en = wordsIn('en');
const READY = { status: 'ready', missing: [] };
const snap = (phase, stepCount = 0, over = {}) => ({ state: { phase, stepCount }, armed: false, place: null, recapturing: null, damaged: null, ...over });
const flush = async () => {
  for (let i = 0; i < 50; i++) await Promise.resolve();
};

let shell;
let home;

// A native side with a stopped recording of two steps, ready to record the screen.
function native(over = {}) {
  shell = installShellMock();
  const answers = {
    session_state: () => snap('stopped', 2),
    session_steps: () => [
      { index: 0, seq: 0, capturedAtMs: 1000, title: 'Click A', nameOverride: null },
      { index: 1, seq: 1, capturedAtMs: 2000, title: 'Click B', nameOverride: null },
    ],
    capture_readiness: () => READY,
    current_target: () => ({ kind: 'screen', displays: 1, display: null, unready: null }),
    discard_session: () => ({ session: snap('idle'), problem: null }),
    start_session: () => ({ outcome: 'started', session: snap('recording', 0) }),
    stop_session: () => snap('stopped', 1),
    hide_home: () => null,
    ...over,
  };
  for (const [name, fn] of Object.entries(answers)) shell.handle(name, fn);
}

async function open(over) {
  home = null;
  native(over);
  home = createHome({ shell: shellModule, words: en });
  await home.loaded;
  await flush();
  return home;
}

// Answers `first` until the page has loaded, then `then`.
const afterLoad = (first, then) => () => (home ? then : first);

const sent = (name) => shell.calls.filter((c) => c.name === name);
const names = () => shell.calls.map((c) => c.name);

afterEach(() => {
  home?.stop();
  vi.useRealTimers();
});

describe('Record again', () => {
  beforeEach(() => vi.useFakeTimers({ now: 1_700_000_000_000 }));

  it.each([
    ['a second press 200 ms after the first is ignored, one at 400 ms goes on', [0, 200, 400], ['armed', 'armed', 'go']],
    ['a press at 3,100 ms finds the arming lapsed and arms again', [0, 3100], ['armed', 'armed']],
  ])('%s', async (_meaning, at, seen) => {
    await open();
    let last = 0;
    const states = [];
    for (const t of at) {
      await vi.advanceTimersByTimeAsync(t - last);
      last = t;
      home.press();
      await flush();
      states.push(sent('start_session').length ? 'go' : home.get().againArmed ? 'armed' : 'disarmed');
    }
    expect(states).toEqual(seen);
  });

  it('is disarmed by a click elsewhere in the document', async () => {
    await open();
    const button = document.createElement('button');
    const elsewhere = document.createElement('div');
    document.body.append(button, elsewhere);
    home.setRecordButton(button);
    home.press();
    expect(home.face()).toMatchObject({ note: 'Press again to discard the last recording' });
    button.click();
    expect(home.get().againArmed).toBe(true);
    elsewhere.click();
    expect(home.get().againArmed).toBe(false);
    await vi.advanceTimersByTimeAsync(500);
    home.press();
    expect(home.get().againArmed).toBe(true);
    button.remove();
    elsewhere.remove();
  });

  const twice = async () => {
    home.press();
    await vi.advanceTimersByTimeAsync(400);
    home.press();
    await flush();
  };

  it.each([
    [
      'not ready: the face asks for the grant',
      { capture_readiness: afterLoad(READY, { status: 'blocked', missing: ['accessibility'] }) },
      { face: 'allow', label: 'Allow Accessibility', note: null },
      ['capture_readiness'],
    ],
    [
      'the target unready: its words',
      { current_target: afterLoad({ kind: 'app', name: 'Orders', unready: null }, { kind: 'app', name: 'Orders', unready: 'Orders is not open.' }) },
      { face: 'again', note: 'Orders is not open.' },
      ['capture_readiness', 'current_target'],
    ],
    [
      'the screenshots not deleted',
      { discard_session: () => ({ session: snap('idle'), problem: 'EACCES' }) },
      { face: 'start', note: 'The screenshots could not be deleted. They are still on this Mac.' },
      ['capture_readiness', 'current_target', 'discard_session'],
    ],
    [
      'a failed discard: its text',
      { discard_session: () => shell.refuse('noSession') },
      { face: 'again', note: 'noSession' },
      ['capture_readiness', 'current_target', 'discard_session'],
    ],
    [
      'all well: a new recording',
      {},
      { face: 'finish', note: 'No steps yet' },
      ['capture_readiness', 'current_target', 'discard_session', 'start_session'],
    ],
  ])('stops at the first failing check (%s)', async (_meaning, over, face, chain) => {
    await open(over);
    shell.calls.length = 0;
    await twice();
    expect(home.face()).toMatchObject(face);
    expect(names()).toEqual(chain);
    expect(home.get().busy).toBe(false);
  });

  it('does nothing while a press is under way', async () => {
    let answer;
    await open({ start_session: () => new Promise((r) => (answer = r)) });
    await twice();
    home.press();
    home.press();
    await flush();
    expect(sent('discard_session').length).toBe(1);
    answer({ outcome: 'started', session: snap('recording', 0) });
    await flush();
    expect(home.get().busy).toBe(false);
  });
});

describe('the answer of a start', () => {
  const outcomes = [
    ['started', { outcome: 'started', session: snap('recording', 0) }, { face: 'finish', note: 'No steps yet' }],
    ['not ready', { outcome: 'notReady', readiness: { status: 'needsRegrant', missing: [] } }, { face: 'regrant', note: null }],
    ['refused', { outcome: 'refused', message: 'There is not enough room on this Mac.' }, { face: 'start', note: 'There is not enough room on this Mac.' }],
  ];

  it.each(outcomes)('from the button: %s', async (_meaning, outcome, face) => {
    await open({ session_state: () => snap('idle'), start_session: () => outcome });
    await home.press();
    await flush();
    expect(home.face()).toMatchObject(face);
  });

  it.each(outcomes)('from the record shortcut: %s', async (_meaning, outcome, face) => {
    await open({ session_state: () => snap('idle') });
    shell.emit('home://start-answered', { outcome: 'refused', message: 'Earlier words.' });
    shell.emit('home://start-answered', outcome);
    await flush();
    expect(home.face()).toMatchObject(face);
  });

  it('shows a failed start\u2019s text and lets the next press through', async () => {
    await open({
      session_state: () => snap('idle'),
      start_session: () => {
        throw new Error('the shell went away');
      },
    });
    await home.press();
    expect(home.face()).toMatchObject({ face: 'start', note: 'the shell went away' });
    expect(home.get().busy).toBe(false);
  });
});

describe('the session as it goes', () => {
  it('counts the steps seen while recording and clears the note', async () => {
    await open({ session_state: () => snap('idle') });
    shell.emit('home://start-answered', { outcome: 'refused', message: 'No.' });
    shell.emit('session://state', snap('recording', 0));
    expect(home.face()).toMatchObject({ face: 'finish', note: 'No steps yet' });
    shell.emit('session://step', { step: { index: 0, seq: 0, capturedAtMs: 5 } });
    expect(home.face().note).toBe('1 step');
    shell.emit('session://state', snap('recording', 1, { state: { phase: 'recording', stepCount: 1, paused: true } }));
    expect(home.face().note).toBe('Paused, 1 step');
  });

  it('reads the recaptured step\u2019s title when a recapture begins to wait', async () => {
    await open();
    shell.emit('session://state', snap('stopped', 2, { armed: true, place: { number: 2, total: 2 }, recapturing: 1 }));
    await flush();
    expect(home.get()).toMatchObject({ recapturedTitle: 'Click B', tab: 'record' });
    expect(home.face().label).toBe('Recapture step 2');
  });

  it.each([
    ['Finish', { session_state: () => snap('recording', 1) }, ['stop_session'], [{}]],
    [
      'Allow',
      { session_state: () => snap('idle'), capture_readiness: () => ({ status: 'blocked', missing: ['screenRecording'] }) },
      ['hide_home', 'open_setup'],
      [{}, { section: 'permissions' }],
    ],
  ])('%s sends its commands in order', async (_meaning, over, commands, bodies) => {
    await open(over);
    shell.handle(commands.at(-1), () => null);
    shell.calls.length = 0;
    await home.press();
    await flush();
    expect(shell.calls.filter((c) => commands.includes(c.name)).map((c) => [c.name, c.body])).toEqual(
      commands.map((c, i) => [c, bodies[i]]),
    );
  });

  it.each([
    ['refused while recording', () => shell.refuse('recordingUnderWay'), 'Stop the recording first.'],
    ['refused otherwise', () => shell.refuse('other'), 'Could not restart. Choose "Quit Travoline Orlumo", then open it again.'],
  ])('restart %s', async (_meaning, answer, note) => {
    await open({ session_state: () => snap('idle'), capture_readiness: () => ({ status: 'needsRestart', missing: [] }), restart_app: answer });
    await home.press();
    expect(home.face()).toMatchObject({ face: 'restart', note });
  });
});

describe('the Last recording row\u2019s age', () => {
  it('reads just now, then 2m after two minutes, refreshed every 30 s', async () => {
    vi.useFakeTimers({ now: 10_000 });
    await open({ session_state: () => snap('stopped', 5), session_steps: () => [{ index: 0, seq: 0, capturedAtMs: 10_000 }] });
    const line = () => lastRecordingLine(en, home.get());
    expect(line()).toBe('5 steps · just now');
    await vi.advanceTimersByTimeAsync(119_999);
    expect(line()).toBe('5 steps · 1m ago');
    await vi.advanceTimersByTimeAsync(1);
    expect(line()).toBe('5 steps · 2m ago');
  });

  it('stops refreshing once the session is idle', async () => {
    vi.useFakeTimers({ now: 10_000 });
    await open();
    expect(vi.getTimerCount()).toBe(1);
    shell.emit('session://state', snap('idle'));
    await flush();
    expect(home.get().lastCaptureAt).toBe(null);
    expect(vi.getTimerCount()).toBe(0);
  });
});

describe('journeys', () => {
  it('keeps only the newest request\u2019s answer, and an empty list for a failed one', async () => {
    await open();
    const asked = [];
    shell.handle('library_journeys', () => new Promise((resolve, reject) => asked.push({ resolve, reject })));
    home.setTab('journeys');
    shell.emit('library://changed', null);
    asked[1].resolve([{ library: 'local', id: 'n', title: 'New', apps: [], stepCount: 1 }]);
    await flush();
    asked[0].resolve([{ library: 'local', id: 'o', title: 'Old', apps: [], stepCount: 1 }]);
    await flush();
    expect(home.get().journeys.map((j) => j.id)).toEqual(['n']);
    home.shown();
    asked[2].reject('Command library_journeys not found');
    await flush();
    expect(home.get().journeys).toEqual([]);
  });

  it.each([
    ['started', () => 'started', { runLine: null, armedJourney: null }, []],
    ['accessibility', () => 'accessibility', { runLine: 'Allow Accessibility, then choose "Start journey" again.', armedJourney: 'local:a' }, [{ section: 'permissions' }]],
    ['refused', () => shell.refuse('recordedElsewhere'), { runLine: 'This guide was recorded on another system, so it runs only there.' }, []],
    ['not found', undefined, { runLine: 'That guide could not be run. Try again.' }, []],
  ])('starts a journey: %s', async (_meaning, answer, want, setup) => {
    await open({ library_journeys: () => [{ library: 'local', id: 'a', title: 'Send mail', apps: ['Mail'], stepCount: 2 }] });
    if (answer) shell.handle('run_guide', answer);
    shell.handle('open_setup', () => null);
    home.setTab('journeys');
    await flush();
    home.armJourney('local:a');
    await home.startJourney();
    expect(home.get()).toMatchObject({ starting: false, ...want });
    expect(sent('run_guide').map((c) => c.body)).toEqual([{ library: 'local', id: 'a' }]);
    expect(sent('open_setup').map((c) => c.body)).toEqual(setup);
  });
});

describe('a page taken down', () => {
  it('hears nothing and takes no answer', async () => {
    let answer;
    await open({ session_state: () => snap('idle'), start_session: () => new Promise((r) => (answer = r)) });
    home.press();
    home.stop();
    answer({ outcome: 'refused', message: 'late' });
    shell.emit('session://state', snap('recording', 3));
    await flush();
    expect(home.face()).toMatchObject({ face: 'start', note: null });
    expect(shell.listenerCount('session://state')).toBe(0);
  });
});
