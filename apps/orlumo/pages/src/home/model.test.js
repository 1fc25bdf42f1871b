import { describe, expect, it } from 'vitest';
import { wordsIn } from '../shared/words.js';
import { ageWords, faceOf, lastRecordingLine, newestCapture, recapturedTitle } from './model.js';

const en = wordsIn('en');
const READY = { status: 'ready', missing: [] };

const snap = (phase, stepCount = 0, { state, ...over } = {}) => ({ ...over, state: { phase, stepCount, ...state } });
const held = (over) => ({ snapshot: snap('idle'), readiness: READY, note: null, stepsSeen: 0, restartProblem: null, againArmed: false, ...over });

describe('the record button\u2019s face', () => {
  const armed = (recapturing) => ({ armed: true, place: { number: 3, total: 7 }, recapturing });
  const cases = [
    ['recording, nothing yet', { snapshot: snap('recording', 0) }, ['finish', 'Finish recording', 'No steps yet', false]],
    ['recording, more steps seen than counted', { snapshot: snap('recording', 1), stepsSeen: 3 }, ['finish', 'Finish recording', '3 steps', false]],
    ['recording, the count ahead of the steps seen', { snapshot: snap('recording', 1), stepsSeen: 0 }, ['finish', 'Finish recording', '1 step', false]],
    ['paused', { snapshot: snap('recording', 2, { state: { paused: true } }) }, ['finish', 'Finish recording', 'Paused, 2 steps', false]],
    ['paused with no steps', { snapshot: snap('recording', 0, { state: { paused: true } }) }, ['finish', 'Finish recording', 'Paused, No steps yet', false]],
    ['recording while a grant is missing', { snapshot: snap('recording', 0), readiness: { status: 'blocked', missing: ['screenRecording'] } }, ['finish', 'Finish recording', 'No steps yet', false]],
    ['blocked, nothing listed', { readiness: { status: 'blocked', missing: [] } }, ['allow', 'Allow Screen Recording', null, false]],
    ['blocked on Accessibility', { readiness: { status: 'blocked', missing: ['accessibility', 'screenRecording'] }, note: 'kept' }, ['allow', 'Allow Accessibility', null, false]],
    ['restart needed, with its problem', { readiness: { status: 'needsRestart', missing: [] }, restartProblem: 'Stop the recording first.' }, ['restart', 'Restart to finish setup', 'Stop the recording first.', false]],
    ['regrant', { readiness: { status: 'needsRegrant', missing: [] } }, ['regrant', 'Turn Screen Recording off and on', null, false]],
    ['a recapture armed', { snapshot: snap('stopped', 7, armed(12)) }, ['recapture', 'Recapture step 3', 'After the countdown, your next click takes the new screenshot.', true]],
    ['a recapture armed, with a note', { snapshot: snap('stopped', 7, armed(12)), note: 'Refused.' }, ['recapture', 'Recapture step 3', 'Refused.', true]],
    ['a step armed at a place', { snapshot: snap('stopped', 7, armed(null)) }, ['add', 'Record step 3', 'After the countdown, do the step you want to record.', true]],
    ['armed without a place', { snapshot: snap('stopped', 2, { armed: true, place: null, recapturing: 1 }) }, ['again', 'Record again', null, true]],
    ['stopped', { snapshot: snap('stopped', 5), note: 'Last words.' }, ['again', 'Record again', 'Last words.', true]],
    ['stopped, Record again armed', { snapshot: snap('stopped', 5), note: 'Last words.', againArmed: true }, ['again', 'Record again', 'Press again to discard the last recording', true]],
    ['idle', { note: null }, ['start', 'Start recording', null, true]],
    ['idle with a refusal', { note: 'There is no room.' }, ['start', 'Start recording', 'There is no room.', true]],
    ['nothing known yet', { snapshot: null, readiness: null }, ['start', 'Start recording', null, true]],
  ];
  it.each(cases)('%s', (_meaning, over, [face, label, note, showsTarget]) => {
    expect(faceOf(en, held(over))).toMatchObject({ face, label, note, showsTarget });
  });
});

describe('ages', () => {
  const at = 1_700_000_000_000;
  it.each([
    ['the clock behind', -5_000, 'just now'],
    ['at once', 0, 'just now'],
    ['59 s', 59_999, 'just now'],
    ['2 min 59 s', 179_000, '2m ago'],
    ['59 min', 3_599_999, '59m ago'],
    ['5 h 59 min', 5 * 3_600_000 + 3_599_000, '5h ago'],
    ['one day', 86_400_000, '1d ago'],
    ['3 days 23 h', 3 * 86_400_000 + 23 * 3_600_000, '3d ago'],
  ])('%s', (_meaning, since, want) => {
    expect(ageWords(en, at, at + since)).toBe(want);
  });

  it('counts days by the language\u2019s plural', () => {
    expect(ageWords(wordsIn('de'), 0, 86_400_000)).toBe('vor 1 Tag');
    expect(ageWords(wordsIn('de'), 0, 3 * 86_400_000)).toBe('vor 3 Tagen');
  });
});

describe('the Last recording row', () => {
  const cases = [
    ['five steps, just captured', snap('stopped', 5), 1000, 1000, '5 steps · just now'],
    ['one step, no capture time', snap('stopped', 1), null, 1000, '1 step'],
    ['damaged', snap('stopped', 0, { damaged: 'unreadable' }), null, 0, 'Could not be opened'],
    ['no steps', snap('stopped', 0), 1000, 1000, null],
    ['idle', snap('idle', 0), 1000, 1000, null],
    ['recording', snap('recording', 2), 1000, 1000, null],
    ['an attempt waiting', snap('stopped', 5, { armed: true, place: { number: 6, total: 6 } }), 1000, 1000, null],
  ];
  it.each(cases)('%s', (_meaning, snapshot, lastCaptureAt, now, want) => {
    expect(lastRecordingLine(en, { snapshot, lastCaptureAt, now })).toBe(want);
  });
});

describe('what the recording\u2019s steps give', () => {
  const steps = [
    { seq: 4, capturedAtMs: 3000, title: 'Click Save', nameOverride: null },
    { seq: 9, capturedAtMs: 9000, title: 'Click Send', nameOverride: 'Send the order' },
    { seq: 2, capturedAtMs: 5000, title: 'Type a name', nameOverride: '' },
  ];
  it('takes the newest capture', () => {
    expect(newestCapture(steps)).toBe(9000);
    expect(newestCapture([])).toBe(null);
  });
  it.each([
    [9, 'Send the order'],
    [2, 'Type a name'],
    [5, ''],
  ])('titles the recaptured step %i', (seq, want) => {
    expect(recapturedTitle(steps, seq)).toBe(want);
  });
});
