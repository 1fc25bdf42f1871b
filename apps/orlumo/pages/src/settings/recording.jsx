import { useEffect, useLayoutEffect, useRef, useState } from 'preact/hooks';
import { useWords } from '@travoline/recorder-ui/words-context';
import { invoke } from '@travoline/recorder-ui/shell';
import { classify, glyphOf, heldCaps, keyCaps } from '@travoline/recorder-ui/shortcut-keys';
import { InfoHint, Row, SwitchRow, Warning, useSetting, useWindowFocus } from './rows.jsx';
import { useAppName } from './app-name.js';
import { useFrame } from './frame.jsx';
import { createStore, useStore } from './store.js';

const SHORTCUT_ROWS = [
  ['record', 'settings.recordShortcut'],
  ['pause', 'settings.pauseShortcut'],
];
const REFUSALS = {
  notAShortcut: 'settings.refusedNotAShortcut',
  needsAModifier: 'settings.refusedModifier',
  theOtherOne: 'settings.refusedOther',
  taken: 'settings.refusedTaken',
};

function Caps({ caps }) {
  return (
    <span class="key-caps">
      {caps.map((cap, i) => (
        <kbd key={i}>{cap}</kbd>
      ))}
    </span>
  );
}

// The record and pause shortcuts: their keys as the native side holds them, and a new chord
// recorded from the keyboard, one row at a time.
export function ShortcutRows() {
  const words = useWords();
  const { t } = words;
  const frame = useFrame();
  const [shortcuts, setShortcuts] = useState(null);
  const [capturing, setCapturing] = useState(null); // the row recording keys
  const [held, setHeld] = useState([]);
  const [sending, setSending] = useState(null); // { which, caps }
  const [problems, setProblems] = useState({});
  const shown = frame.current === 'recording';

  const read = async () => {
    try {
      const answer = await invoke('shortcuts');
      if (answer?.record && answer?.pause) setShortcuts(answer);
    } catch {
      // The rows stay as they were.
    }
  };
  useEffect(() => {
    read();
  }, []);
  useWindowFocus(read);

  const problem = (which, word) => setProblems((p) => ({ ...p, [which]: word }));
  const send = async (which, keys) => {
    setSending({ which, caps: keyCaps(keys, words) });
    try {
      const answer = await invoke('set_shortcut', { which, keys });
      if (answer?.record && answer?.pause) setShortcuts(answer);
    } catch (refusal) {
      problem(which, REFUSALS[refusal] ?? REFUSALS.notAShortcut);
    } finally {
      setSending(null);
    }
  };

  // Listening from the render that shows "Press keys", so a chord pressed at once is not lost.
  useLayoutEffect(() => {
    if (capturing === null) return undefined;
    if (!shown) {
      setCapturing(null);
      return undefined;
    }
    const which = capturing;
    const stop = () => setCapturing(null);
    const down = (e) => {
      e.preventDefault();
      if (e.key === 'Escape') return stop();
      setHeld(heldCaps(e, words));
      const chord = classify(e);
      if (chord.kind === 'held') return undefined;
      if (chord.kind !== 'keys') return problem(which, REFUSALS.needsAModifier);
      stop();
      send(which, chord.keys);
      return undefined;
    };
    const up = (e) => setHeld(heldCaps(e, words));
    invoke('capturing_shortcut', { on: true }).catch(() => {});
    window.addEventListener('keydown', down, true);
    window.addEventListener('keyup', up, true);
    window.addEventListener('blur', stop);
    return () => {
      window.removeEventListener('keydown', down, true);
      window.removeEventListener('keyup', up, true);
      window.removeEventListener('blur', stop);
      setHeld([]);
      invoke('capturing_shortcut', { on: false }).catch(() => {});
    };
  }, [capturing, shown]);

  const modifiers = { cmd: glyphOf('Cmd', words), ctrl: glyphOf('Ctrl', words), alt: glyphOf('Alt', words) };
  return SHORTCUT_ROWS.map(([which, labelWord]) => {
    const label = t(labelWord);
    const keys = shortcuts?.[which];
    const isSending = sending?.which === which;
    const isCapturing = capturing === which;
    let box;
    if (isSending) box = <Caps caps={sending.caps} />;
    else if (isCapturing && held.length > 0) box = <Caps caps={held} />;
    else if (isCapturing) box = <span class="qx-setting__placeholder">{t('settings.pressKeys')}</span>;
    else box = keys ? <Caps caps={keyCaps(keys.keys, words)} /> : null;
    const word = problems[which];
    const line = word ? t(word, modifiers) : keys && !keys.registered ? t('settings.shortcutTaken') : null;
    const toggle = () => {
      problem(which, null);
      setCapturing((c) => (c === which ? null : which));
    };
    return (
      <div class="settings-row" key={which} data-shortcut={which}>
        <div class="settings-row-text">
          <span class="settings-row-label">{label}</span>
          {line && (
            <span class={word ? 'settings-warning' : 'settings-row-hint'} role={word ? 'alert' : undefined}>
              {line}
            </span>
          )}
        </div>
        <div class="settings-row-control">
          <span class={`qx-setting__keys${isCapturing || isSending ? ' qx-setting__keys--waiting' : ''}`}>{box}</span>
          <button
            type="button"
            aria-label={t(isCapturing ? 'settings.cancelNamed' : 'settings.changeNamed', { name: label })}
            disabled={!shortcuts || isSending}
            onClick={toggle}
          >
            {isCapturing ? t('common.cancel') : t('settings.change')}
          </button>
        </div>
      </div>
    );
  });
}

function Rail() {
  const { t } = useWords();
  const row = useSetting({
    read: () => invoke('rail_shown'),
    change: async (shown) => {
      await invoke('set_rail_shown', { shown });
      return shown;
    },
    fallback: true,
  });
  return <SwitchRow label={t('settings.rail')} hint={t('settings.railHint')} setting={row} />;
}

function ShortcutSteps() {
  const words = useWords();
  const { t, osWord } = words;
  const name = useAppName();
  const row = useSetting({
    read: () => invoke('shortcut_steps'),
    change: (on) => invoke('set_shortcut_steps', { on }),
  });
  const example = <Caps caps={keyCaps(osWord('exampleShortcut') ?? '', words)} />;
  const [before, after] = t('settings.chordsHint', { example: '\u0000' }).split('\u0000');
  const v = row.value;
  return (
    <>
      <SwitchRow
        label={t('settings.chords')}
        hint={
          <>
            {before}
            {example}
            {after}
          </>
        }
        setting={{ ...row, value: v === null ? null : v.on === true }}
      />
      {v?.on && !v.granted && (
        <div class="settings-block">
          {name && <p>{t('settings.chordsNeedsGrant', { name })}</p>}
          <button type="button" onClick={() => invoke('open_shortcut_steps_pane').catch(() => {})}>
            {t('settings.chordsOpen')}
          </button>
        </div>
      )}
    </>
  );
}

function Quality() {
  const { t } = useWords();
  const row = useSetting({
    read: () => invoke('full_resolution'),
    change: (on) => invoke('set_full_resolution', { on }),
    fallback: false,
  });
  const label = t('orlumoSettings.quality');
  return (
    <Row label={label} info={<InfoHint label={label} text={t('orlumoSettings.qualityHint')} />} warning={row.warning}>
      <select
        aria-label={label}
        disabled={row.value === null}
        value={row.value ? 'high' : 'standard'}
        onChange={(e) => row.change(e.currentTarget.value === 'high')}
      >
        <option value="standard">{t('orlumoSettings.qualityStandard')}</option>
        <option value="high">{t('orlumoSettings.qualityHigh')}</option>
      </select>
    </Row>
  );
}

// The never-recorded apps, shared by the row and its sub-page; only the newest read counts.
export function createNeverList() {
  const store = createStore({ apps: null, warning: null });
  let busy = false;
  let newest = 0;
  const load = async () => {
    if (busy) return;
    const asked = ++newest;
    try {
      const answer = await invoke('never_recorded_apps');
      if (asked === newest && !busy) store.set({ apps: answer.apps ?? [] });
    } catch {
      if (asked === newest) store.set({ warning: 'settings.unread' });
    }
  };
  const change = async (command, args) => {
    if (busy) return null;
    busy = true;
    newest++;
    store.set({ warning: null });
    try {
      const answer = await invoke(command, args);
      store.set({ apps: answer.apps ?? [] });
      return answer.apps ?? [];
    } catch (refusal) {
      store.set({ warning: refusal === 'unread' ? 'settings.unread' : 'settings.didNotChange' });
      return null;
    } finally {
      busy = false;
    }
  };
  return { store, load, change };
}

let pageList = null;
export function neverList() {
  pageList ??= createNeverList();
  return pageList;
}
export function resetNeverListForTests() {
  pageList = null;
}

function Never() {
  const { t, tn } = useWords();
  const frame = useFrame();
  const list = neverList();
  const { apps } = useStore(list.store);
  useEffect(() => {
    list.load();
  }, []);
  useWindowFocus(list.load);
  const label = t('settings.never');
  const count = apps?.length ?? 0;
  return (
    <Row label={label} info={<InfoHint label={label} text={t('settings.neverHint')} />}>
      <span class="settings-value">{count === 0 ? t('settings.neverNone') : tn('settings.apps', count)}</span>
      <button
        type="button"
        aria-label={t('settings.manageNamed', { name: label })}
        onClick={() => frame.openPage('recording', 'never')}
      >
        {t('settings.manage')}
      </button>
    </Row>
  );
}

function AppIcon({ src }) {
  const [failed, setFailed] = useState(false);
  if (!src || failed) return <span class="app-tile" aria-hidden="true" />;
  return <img class="app-icon" src={src} alt="" onError={() => setFailed(true)} />;
}

export function NeverPage() {
  const { t } = useWords();
  const list = neverList();
  const { apps, warning } = useStore(list.store);
  const addButton = useRef(null);
  const removeButtons = useRef({});
  const remove = async (index) => {
    const next = await list.change('record_app_again', { bundle: apps[index].bundle });
    if (!next) return;
    // The app that followed, else the one before, else "Add an app".
    const target = next[index] ?? next[index - 1];
    setTimeout(() => (target ? removeButtons.current[target.bundle] : addButton.current)?.focus(), 0);
  };
  return (
    <div class="settings-subpage">
      <h2>{t('settings.never')}</h2>
      <p class="settings-row-hint">{t('settings.neverHint')}</p>
      {apps && apps.length === 0 && (
        <div class="settings-empty">
          <p>{t('settings.neverNone')}</p>
          <p class="settings-row-hint">{t('settings.neverNoneHint', { add: t('settings.neverAdd') })}</p>
        </div>
      )}
      {apps && apps.length > 0 && (
        <ul class="never-list">
          {apps.map((app, i) => (
            <li key={app.bundle}>
              <AppIcon src={app.icon} />
              <span class="never-name">{app.name}</span>
              <button
                type="button"
                ref={(b) => (removeButtons.current[app.bundle] = b)}
                aria-label={t('settings.removeNamed', { name: app.name })}
                onClick={() => remove(i)}
              >
                {t('common.remove')}
              </button>
            </li>
          ))}
        </ul>
      )}
      <Warning word={warning} />
      <button
        type="button"
        ref={addButton}
        disabled={!apps}
        onClick={() => list.change('choose_never_recorded_apps')}
      >
        {t('settings.neverAdd')}
      </button>
    </div>
  );
}

function Recording() {
  return (
    <div class="settings-group">
      <ShortcutRows />
      <Rail />
      <ShortcutSteps />
      <Quality />
      <Never />
    </div>
  );
}

export const recording = {
  name: 'recording',
  title: 'settings.recording',
  icon: '●',
  Body: Recording,
  pages: { never: NeverPage },
};
