// The permission state that setup and Settings share: both grants with the restart and regrant
// the readiness check reports, the trips to System Settings and what they left behind (a grant
// reported unlisted, a stuck grant, the last restart and reset problems).
import { restartApp } from './restart.js';

export const GRANTS = ['screenRecording', 'accessibility'];
// The longest a trip's button reads "Opening…" before the trip says it asks.
export const OPENING_AT_MOST_MS = 5000;

const ENDS = new Set(['opened', 'ended', 'unlisted']);

export function createPermissionState({ invoke, listen, Channel, timers = globalThis }) {
  let state = {
    status: 'loading', // 'loading' | 'failed' | 'ready'
    granted: { screenRecording: false, accessibility: false },
    restartPending: false,
    regrantPending: false,
    trips: {}, // grant -> { opening, asking }
    unlisted: {}, // grant -> true once a trip reported it unlisted
    stuck: null, // { grant, sign }
    restartProblem: null, // a word key
    resetProblem: null,
  };
  const subscribers = new Set();
  let newest = 0;
  const set = (change) => {
    state = { ...state, ...change };
    for (const fn of subscribers) fn(state);
  };
  const setTrip = (grant, trip) => {
    const trips = { ...state.trips };
    if (trip) trips[grant] = trip;
    else delete trips[grant];
    set({ trips });
  };

  async function load() {
    const asked = ++newest;
    const [permissions, readiness] = await Promise.allSettled([
      invoke('permission_state'),
      invoke('capture_readiness'),
    ]);
    if (asked !== newest) return; // an older answer
    if (permissions.status === 'rejected') {
      set({ status: 'failed' });
      return;
    }
    const ready = readiness.status === 'fulfilled' ? readiness.value : null;
    set({
      status: 'ready',
      granted: {
        screenRecording: permissions.value?.screen_recording === true,
        accessibility: permissions.value?.accessibility === true,
      },
      restartPending: ready?.status === 'needsRestart',
      regrantPending: ready?.status === 'needsRegrant',
    });
  }

  // What a grant's row shows: 'granted', 'needsRestart', 'needsRegrant' or 'off'.
  function grantStatus(grant, s = state) {
    if (grant === 'screenRecording' && s.restartPending) return 'needsRestart';
    if (grant === 'screenRecording' && s.regrantPending) return 'needsRegrant';
    return s.granted[grant] ? 'granted' : 'off';
  }

  function trip(grant, command) {
    if (state.trips[grant]) return; // a second press while it opens
    let timer = null;
    const stopOpening = () => {
      if (timer !== null) timers.clearTimeout(timer);
      timer = null;
      if (state.trips[grant]?.opening) setTrip(grant, { ...state.trips[grant], opening: false });
    };
    const phases = new Channel((phase) => {
      if (phase === 'asking') {
        stopOpening();
        setTrip(grant, { opening: false, asking: true });
      } else if (ENDS.has(phase)) {
        if (timer !== null) timers.clearTimeout(timer);
        timer = null;
        setTrip(grant, null);
        if (phase === 'unlisted') set({ unlisted: { ...state.unlisted, [grant]: true } });
        load();
      }
    });
    setTrip(grant, { opening: true, asking: false });
    timer = timers.setTimeout(stopOpening, OPENING_AT_MOST_MS);
    return invoke(command, { grant, phases }).catch((refusal) => {
      if (timer !== null) timers.clearTimeout(timer);
      timer = null;
      setTrip(grant, null);
      if (command === 'reset_and_retry')
        set({ resetProblem: refusal === 'recordingUnderWay' ? 'setup.stopRecordingFirst' : 'setup.resetFailed' });
      load();
    });
  }

  const listeners = [];
  return {
    get state() {
      return state;
    },
    grantStatus,
    subscribe(fn) {
      subscribers.add(fn);
      return () => subscribers.delete(fn);
    },
    load,
    start() {
      load();
      listeners.push(listen('pane://landed', () => load()));
      listeners.push(listen('pane://stuck', (payload) => set({ stuck: payload ?? null })));
    },
    stop() {
      for (const unlisten of listeners.splice(0)) unlisten();
    },
    openPane(grant) {
      return trip(grant, 'open_privacy_pane');
    },
    resetAndRetry(grant) {
      if (state.trips[grant]) return;
      set({ stuck: null, resetProblem: null });
      return trip(grant, 'reset_and_retry');
    },
    async restart() {
      const problem = await restartApp(invoke);
      if (problem) set({ restartProblem: problem });
    },
  };
}
