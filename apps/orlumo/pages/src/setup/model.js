// What first-run setup shows: its three steps (Accessibility, Screen Recording, then finishing)
// from the shared permission state and how the last finish went.

export const STEP_GRANTS = ['accessibility', 'screenRecording'];

const TITLES = { accessibility: 'setup.accessibility', screenRecording: 'setup.screenRecording' };
const BENEFITS = { accessibility: 'setup.accessibilityBenefit', screenRecording: 'setup.screenRecordingBenefit' };

const isDone = (grant, status) => status === 'granted' || (grant === 'screenRecording' && status === 'needsRestart');

function doneText(grant, status) {
  if (grant === 'accessibility') return 'setup.accessibilityDone';
  return status === 'needsRestart' ? 'setup.screenAllowed' : 'setup.screenSeen';
}

// The line of an active grant step without a restart to offer.
function grantLine(grant, status, state, appName) {
  if (state.resetProblem) return { word: state.resetProblem, problem: true };
  if (status === 'needsRegrant' && appName) return { word: 'setup.regrant', values: { name: appName } };
  return { word: BENEFITS[grant] };
}

function activeGrant(grant, status, state, appName) {
  const trip = state.trips[grant];
  const open = { action: 'open', word: trip?.opening ? 'setup.opening' : 'setup.openSystemSettings' };
  const reset = { action: 'reset', word: 'setup.resetAndRetry' };
  const line = grantLine(grant, status, state, appName);
  if (state.unlisted[grant] && !trip) {
    return {
      line: state.restartProblem ? { word: state.restartProblem, problem: true } : line,
      buttons: [{ action: 'restart', word: 'setup.restartApp', primary: true }],
    };
  }
  const stuck = !trip && state.stuck?.grant === grant ? state.stuck.sign : null;
  if (stuck === 'refused') return { line, buttons: [open, { ...reset, primary: true }] };
  if (stuck === 'returned') return { line, buttons: [reset, { ...open, primary: true }] };
  return { line, buttons: [{ ...open, primary: true }] };
}

// The steps in order, each { id, kind: 'done' | 'active' | 'upcoming', title, line?, buttons }.
// `finish` is how the last finish went: { refusedRestart, failed }.
export function stepsOf(state, grantStatus, { finish = {}, appName = null } = {}) {
  const statuses = Object.fromEntries(STEP_GRANTS.map((g) => [g, grantStatus(g, state)]));
  const active = STEP_GRANTS.find((g) => !isDone(g, statuses[g])) ?? 'final';
  const steps = STEP_GRANTS.map((grant) => {
    const status = statuses[grant];
    if (isDone(grant, status)) return { id: grant, kind: 'done', title: doneText(grant, status), buttons: [] };
    if (grant !== active) return { id: grant, kind: 'upcoming', title: TITLES[grant], buttons: [] };
    return { id: grant, kind: 'active', title: TITLES[grant], ...activeGrant(grant, status, state, appName) };
  });
  const restart = state.restartPending || !!finish.refusedRestart;
  const final = { id: 'final', kind: active === 'final' ? 'active' : 'upcoming', title: restart ? 'setup.restartTitle' : 'setup.finishTitle', buttons: [] };
  if (final.kind === 'active') {
    if (restart) {
      final.buttons = [{ action: 'restart', word: 'setup.restartApp', primary: true }];
      final.line = state.restartProblem ? { word: state.restartProblem, problem: true } : { word: 'setup.restartLine' };
    } else {
      final.buttons = [{ action: 'finish', word: 'setup.finish', primary: true }];
      final.line = finish.failed ? { word: 'setup.finishFailed', problem: true } : { word: 'setup.restartLine' };
    }
  }
  steps.push(final);
  return steps;
}
