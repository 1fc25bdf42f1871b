// The update state as the pages see it: the last answer of "update_state", asked again on
// every "update://state" and whenever the window gains focus, and the words it shows in the
// update window and in Settings. Nothing here decides what the native side has not.
import { useEffect, useState } from 'preact/hooks';
import { invoke, listen } from '@travoline/recorder-ui/shell';

const BUSY = new Set(['checking', 'downloading', 'installing']);

// Checking, downloading or installing: nothing else starts.
export function isBusy(state) {
  return !!state && BUSY.has(state.phase);
}

const REASONS = {
  recording: 'update.reasonRecording',
  review: 'update.reasonReview',
  upload: 'update.reasonUpload',
  run: 'update.reasonRun',
  network: 'update.reasonNetwork',
  unverified: 'update.reasonUnverified',
  notReplaced: 'update.reasonNotReplaced',
};

// The word key of a failed attempt's reason; none without one.
export function reasonWord(reason) {
  return REASONS[reason] ?? null;
}

// "moving" without a total above 0; else downloaded ÷ total held to 0..1.
export function downloadFraction(state) {
  const { total, downloaded } = state ?? {};
  if (typeof total !== 'number' || !(total > 0)) return 'moving';
  return Math.min(1, Math.max(0, (Number(downloaded) || 0) / total));
}

function trimmedOrNone(text) {
  if (typeof text !== 'string') return null;
  const trimmed = text.trim();
  return trimmed || null;
}

const later = (t) => ({ label: t('update.later'), action: 'dismiss', variant: 'secondary' });

// The update window's view of a state: heading, line, notes, progress (none, "moving" or a
// fraction) and buttons, each {label, action: "dismiss" | "install", variant}.
export function windowView(state, t) {
  const version = state.version ?? '';
  const plain = { line: null, notes: null, progress: null, buttons: [] };
  switch (state.phase) {
    case 'available':
      return {
        ...plain,
        heading: t('update.availableHeading'),
        line: t('update.availableBody', { version, current: state.current }),
        notes: trimmedOrNone(state.notes),
        buttons: [later(t), { label: t('update.install'), action: 'install', variant: 'primary' }],
      };
    case 'downloading':
      return { ...plain, heading: t('update.downloading', { version }), progress: downloadFraction(state) };
    case 'installing':
      return { ...plain, heading: t('update.installing'), progress: 'moving' };
    case 'failed': {
      const reason = reasonWord(state.reason);
      return {
        ...plain,
        heading: t('update.installFailed'),
        line: reason ? t(reason) : null,
        buttons: [later(t), { label: t('common.tryAgain'), action: 'install', variant: 'primary' }],
      };
    }
    case 'upToDate':
      return {
        ...plain,
        heading: t('update.newest', { version: state.current }),
        buttons: [{ label: t('update.ok'), action: 'dismiss', variant: 'primary' }],
      };
    case 'checkFailed':
      return {
        ...plain,
        heading: t('update.checkFailed'),
        buttons: [{ label: t('update.ok'), action: 'dismiss', variant: 'primary' }],
      };
    default:
      return { ...plain, heading: t('update.checking'), progress: 'moving' };
  }
}

// The Settings status line of a state.
export function statusText(state, t) {
  const running = `${t('{product}')} ${state.current}`;
  if (!state.updater) return t('update.noUpdater');
  switch (state.phase) {
    case 'checking':
      return t('update.checking');
    case 'checkFailed':
      return t('update.checkFailed');
    case 'upToDate':
      return t('update.newest', { version: state.current });
    case 'available':
    case 'downloading':
    case 'installing':
    case 'failed':
      return state.version ? t('update.available', { version: state.version }) : running;
    default:
      return running;
  }
}

// The last state answered, or null before the first; failed answers keep the last one, and
// answers that come after the view has gone are dropped.
export function useUpdateState() {
  const [state, setState] = useState(null);
  useEffect(() => {
    let alive = true;
    const ask = () =>
      invoke('update_state').then(
        (answer) => alive && setState(answer),
        () => {},
      );
    const unlisten = listen('update://state', () => ask());
    ask();
    window.addEventListener('focus', ask);
    return () => {
      alive = false;
      unlisten();
      window.removeEventListener('focus', ask);
    };
  }, []);
  return state;
}
