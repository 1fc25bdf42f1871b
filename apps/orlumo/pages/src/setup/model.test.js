import { describe, expect, it } from 'vitest';
import { stepsOf } from './model.js';

const ready = (change = {}) => ({
  status: 'ready',
  granted: { screenRecording: false, accessibility: false },
  restartPending: false,
  regrantPending: false,
  trips: {},
  unlisted: {},
  stuck: null,
  restartProblem: null,
  resetProblem: null,
  ...change,
});
// The shared state's reading of a grant.
const grantStatus = (grant, s) => {
  if (grant === 'screenRecording' && s.restartPending) return 'needsRestart';
  if (grant === 'screenRecording' && s.regrantPending) return 'needsRegrant';
  return s.granted[grant] ? 'granted' : 'off';
};
const both = { screenRecording: true, accessibility: true };
// Each step as "kind title", with the active one's line and buttons.
const shown = (state, extra) =>
  stepsOf(state, grantStatus, extra).map((s) =>
    [
      `${s.kind} ${s.title}`,
      s.line ? `${s.line.problem ? '!' : ''}${s.line.word}${s.line.values ? JSON.stringify(s.line.values) : ''}` : null,
      ...s.buttons.map((b) => `${b.primary ? '*' : ''}${b.action}:${b.word}`),
    ].filter((x) => x !== null),
  );

describe('setup\u2019s steps', () => {
  it.each([
    ['nothing granted: Accessibility first', ready(), {},
      [['active setup.accessibility', 'setup.accessibilityBenefit', '*open:setup.openSystemSettings'],
        ['upcoming setup.screenRecording'], ['upcoming setup.finishTitle']]],
    ['Accessibility done: Screen Recording', ready({ granted: { screenRecording: false, accessibility: true } }), {},
      [['done setup.accessibilityDone'],
        ['active setup.screenRecording', 'setup.screenRecordingBenefit', '*open:setup.openSystemSettings'],
        ['upcoming setup.finishTitle']]],
    ['Screen Recording alone granted: Accessibility is still first', ready({ granted: { screenRecording: true, accessibility: false } }), {},
      [['active setup.accessibility', 'setup.accessibilityBenefit', '*open:setup.openSystemSettings'],
        ['done setup.screenSeen'], ['upcoming setup.finishTitle']]],
    ['both granted: Finish', ready({ granted: both }), {},
      [['done setup.accessibilityDone'], ['done setup.screenSeen'],
        ['active setup.finishTitle', 'setup.restartLine', '*finish:setup.finish']]],
    ['a restart pending: Screen Recording is allowed, Restart instead of Finish',
      ready({ granted: both, restartPending: true }), {},
      [['done setup.accessibilityDone'], ['done setup.screenAllowed'],
        ['active setup.restartTitle', 'setup.restartLine', '*restart:setup.restartApp']]],
    ['finish refused for a restart', ready({ granted: both }), { finish: { refusedRestart: true } },
      [['done setup.accessibilityDone'], ['done setup.screenSeen'],
        ['active setup.restartTitle', 'setup.restartLine', '*restart:setup.restartApp']]],
    ['a failed finish', ready({ granted: both }), { finish: { failed: true } },
      [['done setup.accessibilityDone'], ['done setup.screenSeen'],
        ['active setup.finishTitle', '!setup.finishFailed', '*finish:setup.finish']]],
    ['a failed restart', ready({ granted: both, restartPending: true, restartProblem: 'setup.stopRecordingFirst' }), {},
      [['done setup.accessibilityDone'], ['done setup.screenAllowed'],
        ['active setup.restartTitle', '!setup.stopRecordingFirst', '*restart:setup.restartApp']]],
    ['turned off and on: the regrant line with the name', ready({ granted: both, regrantPending: true }),
      { appName: 'Travoline Orlumo' },
      [['done setup.accessibilityDone'],
        ['active setup.screenRecording', 'setup.regrant{"name":"Travoline Orlumo"}', '*open:setup.openSystemSettings'],
        ['upcoming setup.finishTitle']]],
    ['turned off and on without a name: the benefit', ready({ granted: both, regrantPending: true }), {},
      [['done setup.accessibilityDone'],
        ['active setup.screenRecording', 'setup.screenRecordingBenefit', '*open:setup.openSystemSettings'],
        ['upcoming setup.finishTitle']]],
    ['unlisted: restart instead', ready({ unlisted: { accessibility: true } }), {},
      [['active setup.accessibility', 'setup.accessibilityBenefit', '*restart:setup.restartApp'],
        ['upcoming setup.screenRecording'], ['upcoming setup.finishTitle']]],
    ['unlisted after a failed restart', ready({ unlisted: { accessibility: true }, restartProblem: 'setup.restartFailed' }), {},
      [['active setup.accessibility', '!setup.restartFailed', '*restart:setup.restartApp'],
        ['upcoming setup.screenRecording'], ['upcoming setup.finishTitle']]],
    ['unlisted while a trip runs: the trip', ready({ unlisted: { accessibility: true }, trips: { accessibility: { opening: true } } }), {},
      [['active setup.accessibility', 'setup.accessibilityBenefit', '*open:setup.opening'],
        ['upcoming setup.screenRecording'], ['upcoming setup.finishTitle']]],
    ['stuck, refused', ready({ stuck: { grant: 'accessibility', sign: 'refused' } }), {},
      [['active setup.accessibility', 'setup.accessibilityBenefit', 'open:setup.openSystemSettings', '*reset:setup.resetAndRetry'],
        ['upcoming setup.screenRecording'], ['upcoming setup.finishTitle']]],
    ['stuck, returned', ready({ stuck: { grant: 'accessibility', sign: 'returned' } }), {},
      [['active setup.accessibility', 'setup.accessibilityBenefit', 'reset:setup.resetAndRetry', '*open:setup.openSystemSettings'],
        ['upcoming setup.screenRecording'], ['upcoming setup.finishTitle']]],
    ['stuck for the other grant', ready({ stuck: { grant: 'screenRecording', sign: 'refused' } }), {},
      [['active setup.accessibility', 'setup.accessibilityBenefit', '*open:setup.openSystemSettings'],
        ['upcoming setup.screenRecording'], ['upcoming setup.finishTitle']]],
    ['a reset problem', ready({ resetProblem: 'setup.resetFailed' }), {},
      [['active setup.accessibility', '!setup.resetFailed', '*open:setup.openSystemSettings'],
        ['upcoming setup.screenRecording'], ['upcoming setup.finishTitle']]],
  ])('%s', (_meaning, state, extra, want) => {
    expect(shown(state, extra)).toEqual(want);
  });
});
