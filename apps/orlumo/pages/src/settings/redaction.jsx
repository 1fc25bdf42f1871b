import { useEffect } from 'preact/hooks';
import { useWords } from '@travoline/recorder-ui/words-context';
import { invoke, listen } from '@travoline/recorder-ui/shell';
import blurSwitches from '../../../../../contracts/blur-switches.json';
import { Row, SwitchRow, useSetting, useWindowFocus } from './rows.jsx';
import { useFrame } from './frame.jsx';
import { createStore, useStore } from './store.js';

export const KINDS = blurSwitches.switches.map((s) => s.kind);
const WORDS = { email: 'Email', phone: 'Phone', card: 'Card', iban: 'Iban', address: 'Address' };
const ICONS = { email: '@', phone: '☎', card: '▭', iban: '¤', address: '⌂' };

// The kinds left unblurred, one change per kind at a time; the count and the sub-page share it.
export function createRedaction() {
  const store = createStore({ unblurred: null, warnings: {}, busy: {}, recording: false });
  const setWarning = (key, word) => store.set({ warnings: { ...store.state.warnings, [key]: word } });
  const load = async () => {
    if (Object.values(store.state.busy).some(Boolean)) return;
    try {
      const unblurred = await invoke('unblurred_kinds');
      store.set({ unblurred });
      if (store.state.warnings.list === 'settings.unread') setWarning('list', null);
    } catch {
      // Before any answer every kind reads as blurred.
      if (store.state.unblurred === null) store.set({ unblurred: [] });
      setWarning('list', 'settings.unread');
    }
  };
  const setBlurred = async (kind, blurred) => {
    if (store.state.busy[kind]) return;
    store.set({ busy: { ...store.state.busy, [kind]: true } });
    setWarning(kind, null);
    try {
      const unblurred = await invoke('set_kind_blurred', { kind, blurred });
      // An answer that still lists the kind the old way did not take.
      if (unblurred.includes(kind) === blurred) throw new Error('unchanged');
      store.set({ unblurred });
    } catch {
      setWarning(kind, 'settings.didNotChange');
    } finally {
      store.set({ busy: { ...store.state.busy, [kind]: false } });
    }
  };
  return { store, load, setBlurred };
}

let pageRedaction = null;
export function redaction() {
  pageRedaction ??= createRedaction();
  return pageRedaction;
}
export function resetRedactionForTests() {
  pageRedaction = null;
}

function NextRecording() {
  const { t } = useWords();
  const { recording } = useStore(redaction().store);
  return recording ? <p class="settings-note">{t('settings.nextRecording')}</p> : null;
}

function DataMasking() {
  const { t } = useWords();
  const row = useSettingMasking();
  return <SwitchRow label={t('settings.dataMasking')} hint={t('settings.dataMaskingHint')} setting={row} />;
}

function useSettingMasking() {
  return useSetting({
    read: () => invoke('data_masking'),
    change: async (on) => {
      const answer = await invoke('set_data_masking', { on });
      if (answer !== on) throw new Error('unchanged');
      return answer;
    },
    fallback: false,
  });
}

function Redaction() {
  const { t } = useWords();
  const frame = useFrame();
  const r = redaction();
  const { unblurred, warnings } = useStore(r.store);
  const shown = frame.current === 'redaction';
  useEffect(() => {
    if (shown) r.load();
  }, [shown]);
  useWindowFocus(() => {
    if (frame.current === 'redaction') r.load();
  });
  useEffect(
    () =>
      listen('session://state', (snapshot) => r.store.set({ recording: snapshot?.state?.phase === 'recording' })),
    [],
  );
  const label = t('settings.blurred');
  const blurredCount = unblurred === null ? null : KINDS.filter((k) => !unblurred.includes(k)).length;
  return (
    <div class="settings-group">
      <Row label={label} warning={warnings.list}>
        <span class="settings-value">
          {blurredCount === null
            ? ''
            : blurredCount === KINDS.length
              ? t('settings.blurredAll')
              : t('settings.blurredSome', { count: String(blurredCount), total: String(KINDS.length) })}
        </span>
        <button
          type="button"
          aria-label={t('settings.manageNamed', { name: label })}
          onClick={() => frame.openPage('redaction', 'redaction')}
        >
          {t('settings.manage')}
        </button>
      </Row>
      <DataMasking />
      <NextRecording />
    </div>
  );
}

export function RedactionPage() {
  const { t } = useWords();
  const r = redaction();
  const { unblurred, warnings } = useStore(r.store);
  return (
    <div class="settings-subpage">
      <h2>{t('settings.redaction')}</h2>
      <p class="settings-row-hint">{t('settings.redactionHint')}</p>
      <div class="settings-group">
        {KINDS.map((kind) => {
          const label = t(`settings.blur${WORDS[kind]}`);
          return (
            <Row
              key={kind}
              label={
                <>
                  <span class="settings-icon" aria-hidden="true">
                    {ICONS[kind]}
                  </span>
                  {label}
                </>
              }
              hint={t(`settings.blur${WORDS[kind]}Sub`)}
              warning={warnings[kind]}
            >
              <input
                type="checkbox"
                role="switch"
                class="switch"
                aria-label={label}
                data-kind={kind}
                checked={unblurred !== null && !unblurred.includes(kind)}
                disabled={unblurred === null}
                onChange={(e) => r.setBlurred(kind, e.currentTarget.checked)}
              />
            </Row>
          );
        })}
      </div>
      <NextRecording />
    </div>
  );
}

export const redactionSection = {
  name: 'redaction',
  title: 'settings.redaction',
  short: 'settings.redactionShort',
  icon: '◐',
  hint: { label: 'settings.redaction', text: 'settings.redactionHint' },
  Body: Redaction,
  pages: { redaction: RedactionPage },
};
