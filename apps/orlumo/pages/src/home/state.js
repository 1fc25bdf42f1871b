// The home page's one state: the session as it was last heard, readiness, target, the note,
// the presses of the record button (one at a time), the Journeys view, and the chooser. It
// listens to the session's and the panel's events; nothing it hears or is answered after
// `stop` changes it.
import { twoPress } from '@travoline/recorder-ui/arming';
import { errorText, faceOf, newestCapture, phaseOf, recapturedTitle, stepCountOf, waitingOf } from './model.js';
import { journeyKey, runLine } from './journeys.js';
import { createChooser } from './chooser/state.js';

export const REFRESH_MS = 30_000;

export function createHome({ shell, words, now = () => Date.now() }) {
  const watchers = new Set();
  let state = {
    snapshot: null,
    readiness: null,
    target: null,
    note: null,
    restartProblem: null,
    lastCaptureAt: null,
    now: now(),
    stepsSeen: 0,
    busy: false,
    againArmed: false,
    recapturedTitle: '',
    tab: 'record',
    journeys: null,
    search: '',
    armedJourney: null,
    starting: false,
    runLine: null,
  };
  let alive = true;
  let ticker = null;
  let journeysAsked = 0;
  let recordButton = null;
  const unlisten = [];

  function set(patch) {
    if (!alive) return;
    state = { ...state, ...(typeof patch === 'function' ? patch(state) : patch) };
    tick();
    for (const w of [...watchers]) w(state);
  }

  // The age of the last capture is read again every 30 s while there is one.
  function tick() {
    if (state.lastCaptureAt != null && ticker === null) {
      ticker = setInterval(() => set({ now: now() }), REFRESH_MS);
    } else if (state.lastCaptureAt == null && ticker !== null) {
      clearInterval(ticker);
      ticker = null;
    }
  }

  const again = twoPress({
    within: { contains: (node) => !!recordButton?.contains(node) },
    onChange: (armed) => set({ againArmed: armed }),
  });

  const chooser = createChooser({
    shell,
    page: {
      target: () => state.target,
      setTarget: (target) => set({ target }),
      clearNote: () => set({ note: null }),
    },
  });

  // A command whose failure leaves the previous value.
  const ask = (name, args) => shell.invoke(name, args).then((v) => (alive ? v : undefined), () => undefined);

  async function refresh() {
    await Promise.all([
      ask('capture_readiness').then((readiness) => readiness !== undefined && set({ readiness })),
      ask('current_target').then((target) => target !== undefined && set({ target })),
    ]);
  }

  async function readRecapturedTitle(seq) {
    const steps = await ask('session_steps');
    if (steps === undefined || waitingOf(state.snapshot)?.recapturing !== seq) return;
    set({ recapturedTitle: recapturedTitle(steps, seq) });
  }

  // Keeps a snapshot, and asks for the recaptured step's title when a recapture begins to wait.
  function keep(snapshot) {
    const before = waitingOf(state.snapshot)?.recapturing ?? null;
    const waiting = waitingOf(snapshot);
    set({
      snapshot,
      ...(waiting ? { tab: 'record' } : {}),
      ...(waiting?.recapturing != null && waiting.recapturing !== before ? { recapturedTitle: '' } : {}),
      ...(phaseOf(snapshot) === 'idle' ? { lastCaptureAt: null } : {}),
    });
    if (waiting?.recapturing != null && waiting.recapturing !== before) readRecapturedTitle(waiting.recapturing);
  }

  async function load() {
    const [snapshot] = await Promise.all([ask('session_state'), refresh()]);
    if (snapshot === undefined) return;
    keep(snapshot);
    if (phaseOf(snapshot) === 'stopped' && stepCountOf(snapshot) >= 1) {
      const steps = await ask('session_steps');
      const newest = steps === undefined ? null : newestCapture(steps);
      if (newest !== null && state.lastCaptureAt == null) set({ lastCaptureAt: newest, now: now() });
    }
  }

  function onState(snapshot) {
    again.disarm();
    const recording = phaseOf(snapshot) === 'recording';
    keep(snapshot);
    set({
      stepsSeen: recording ? stepCountOf(snapshot) : 0,
      ...(recording || snapshot?.armed ? { note: null } : {}),
    });
    refresh();
  }

  function onStep(payload) {
    const step = payload?.step;
    if (!step || typeof step !== 'object') return;
    const index = Math.trunc(Number(step.index));
    const at = Number(step.capturedAtMs);
    set((s) => ({
      ...(Number.isFinite(at) ? { lastCaptureAt: at, now: now() } : {}),
      ...(index >= 0 ? { stepsSeen: Math.max(s.stepsSeen, index + 1) } : {}),
    }));
  }

  // The answer of a start, from the button or from the record shortcut.
  function answered(outcome) {
    if (!alive || !outcome || typeof outcome !== 'object') return;
    if (outcome.outcome === 'started') {
      if (outcome.session) keep(outcome.session);
    } else if (outcome.outcome === 'notReady') {
      set({ readiness: outcome.readiness ?? state.readiness, note: null });
    } else {
      set({ note: typeof outcome.message === 'string' ? outcome.message : null });
    }
  }

  // Runs one press of the record button; a press while one runs does nothing.
  async function busy(work) {
    if (state.busy) return;
    set({ busy: true });
    try {
      await work();
    } catch (error) {
      set({ note: errorText(error) });
    } finally {
      set({ busy: false });
    }
  }

  const start = () => busy(async () => answered(await shell.invoke('start_session')));

  const finish = () =>
    busy(async () => {
      set({ note: null });
      const snapshot = await shell.invoke('stop_session');
      if (snapshot) keep(snapshot);
    });

  function recordAgain() {
    if (state.busy || again.press() !== 'go') return Promise.resolve();
    return busy(async () => {
      set({ note: null });
      const readiness = await shell.invoke('capture_readiness');
      if (readiness?.status !== 'ready') return answered({ outcome: 'notReady', readiness });
      set({ readiness });
      const target = await shell.invoke('current_target');
      set({ target });
      if (target?.unready) return set({ note: target.unready });
      const discarded = await shell.invoke('discard_session');
      if (discarded?.session) keep(discarded.session);
      if (discarded?.problem) return set({ note: words.t('recording.discardProblem') });
      answered(await shell.invoke('start_session'));
    });
  }

  // The other windows open only once the panel was asked to hide.
  const hideThen = (name, args) =>
    ask('hide_home').then(() => {
      if (!alive) return undefined;
      try {
        return shell.invoke(name, typeof args === 'function' ? args() : args).catch(() => {});
      } catch {
        return undefined;
      }
    });

  function restart() {
    return busy(async () => {
      set({ restartProblem: null });
      try {
        await shell.invoke('restart_app');
      } catch (refusal) {
        const problem =
          refusal === 'recordingUnderWay'
            ? words.t('setup.stopRecordingFirst')
            : words.t('setup.restartFailed', { quit: words.t('setup.quit') });
        set({ restartProblem: problem });
      }
    });
  }

  function press() {
    const held = { ...state };
    switch (faceOf(words, held).face) {
      case 'finish':
        return finish();
      case 'allow':
        return hideThen('open_setup', { section: 'permissions' });
      case 'restart':
        return restart();
      case 'regrant':
        // The trip's phases are not shown here.
        return hideThen('open_privacy_pane', () => ({ grant: 'screenRecording', phases: new shell.Channel(() => {}) }));
      case 'again':
        return recordAgain();
      default:
        return start();
    }
  }

  // ---- Journeys ---------------------------------------------------------------------------

  function loadJourneys() {
    const mine = ++journeysAsked;
    return shell.invoke('library_journeys').then(
      (list) => alive && mine === journeysAsked && set({ journeys: Array.isArray(list) ? list : [] }),
      () => alive && mine === journeysAsked && set({ journeys: [] }),
    );
  }

  function setTab(tab) {
    if (tab === state.tab) return;
    set({ tab });
    if (tab === 'journeys') loadJourneys();
  }

  async function startJourney() {
    const guide = (state.journeys ?? []).find((g) => journeyKey(g) === state.armedJourney);
    if (!guide || state.starting) return;
    set({ starting: true });
    const pressed = words.t('recording.startJourney');
    try {
      const answer = await shell.invoke('run_guide', { library: guide.library, id: guide.id });
      if (answer === 'started') {
        set({ runLine: null, armedJourney: null });
      } else {
        set({ runLine: runLine(words, { answer }, pressed) });
        if (answer === 'accessibility') shell.invoke('open_setup', { section: 'permissions' }).catch(() => {});
      }
    } catch (refusal) {
      set({ runLine: runLine(words, { refusal: typeof refusal === 'string' ? refusal : null }, pressed) });
    } finally {
      set({ starting: false });
    }
  }

  // ---- Events and focus -------------------------------------------------------------------

  function on(event, handler) {
    unlisten.push(shell.listen(event, (payload) => alive && handler(payload)));
  }
  on('session://state', onState);
  on('session://step', onStep);
  on('target://changed', () => ask('current_target').then((target) => target !== undefined && set({ target })));
  on('home://choose-target', (kind) => {
    set({ tab: 'record' });
    chooser.openOn(typeof kind === 'string' ? kind : null);
  });
  on('home://start-answered', answered);
  on('library://changed', () => state.tab === 'journeys' && loadJourneys());
  const loaded = load();

  return {
    loaded,
    get: () => state,
    subscribe(watcher) {
      watchers.add(watcher);
      return () => watchers.delete(watcher);
    },
    chooser,
    face: () => faceOf(words, state),
    setRecordButton(node) {
      recordButton = node;
    },
    press,
    cancel: () => shell.invoke('cancel_attempt').catch(() => {}),
    openReview: () => hideThen('open_review', { index: 0 }),
    openSettings: () => hideThen('open_settings', { section: null }),
    openLibrary: () => shell.invoke('open_library').then(() => ask('hide_home'), () => {}),
    setAppearance: (dark) => shell.invoke('set_app_appearance', { chosen: dark ? 'light' : 'dark' }).catch(() => {}),
    hide: () => ask('hide_home'),
    setTab,
    setSearch: (search) => set({ search }),
    armJourney: (key) => set({ armedJourney: key, runLine: null }),
    disarmJourney: () => set({ armedJourney: null }),
    startJourney,
    // The window came to the front or was shown.
    shown() {
      refresh();
      if (state.tab === 'journeys') loadJourneys();
    },
    // The window lost the focus or was hidden.
    left() {
      chooser.close();
      again.disarm();
    },
    stop() {
      alive = false;
      chooser.stop();
      again.disarm();
      if (ticker !== null) clearInterval(ticker);
      ticker = null;
      for (const u of unlisten) u();
    },
  };
}
