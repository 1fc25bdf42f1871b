import { useEffect, useRef, useState } from 'preact/hooks';
import { useWords } from '@travoline/recorder-ui/words-context';
import { invoke } from '@travoline/recorder-ui/shell';
import { InfoHint, Row, SwitchRow, Warning, useSetting, useWindowFocus } from './rows.jsx';
import { useAppName } from './app-name.js';
import { useFrame } from './frame.jsx';
import { createStore, useStore } from './store.js';

// Filled by the shortcut rows when they land.
export function ShortcutRows() {
  return null;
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
  const { t, osWord } = useWords();
  const name = useAppName();
  const row = useSetting({
    read: () => invoke('shortcut_steps'),
    change: (on) => invoke('set_shortcut_steps', { on }),
  });
  const keys = osWord('keys');
  const example = (
    <span class="key-caps">
      <kbd>{keys?.Cmd ?? '⌘'}</kbd>
      <kbd>S</kbd>
    </span>
  );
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
