// The words of a guided run's answer or refusal, shown wherever a run is started.

const ANSWERS = {
  accessibility: 'orlumoLibrary.runAccessibility',
  recording: 'orlumoLibrary.runRecording',
  running: 'orlumoLibrary.runRunning',
  unsupported: 'orlumoLibrary.runUnsupported',
  gone: 'orlumoLibrary.runFailed',
};
const REFUSALS = {
  notRunnable: 'orlumoLibrary.runNoSteps',
  noSuchGuide: 'orlumoLibrary.noSuchGuide',
  recordedElsewhere: 'orlumoLibrary.runElsewhere',
};

// The run line of an answer ("started" has none) or of a refusal; `pressed` is the button the
// words send the user back to.
export function runLine({ t }, { answer, refusal }, pressed) {
  const known = (table, code) => (typeof code === 'string' && Object.hasOwn(table, code) ? table[code] : null);
  if (refusal !== undefined) return t(known(REFUSALS, refusal) ?? 'orlumoLibrary.runFailed');
  if (answer === 'started') return null;
  return t(known(ANSWERS, answer) ?? 'orlumoLibrary.runFailed', { pressed });
}
