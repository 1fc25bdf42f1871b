import { useEffect, useState } from 'preact/hooks';
import { useWords } from '@travoline/recorder-ui/words-context';
import { invoke, listen } from '@travoline/recorder-ui/shell';
import { InfoHint, Row, SwitchRow, Warning, useSetting } from './rows.jsx';
import { useAppName } from './app-name.js';
import { restartApp } from './restart.js';
import { isBusy, statusText, useUpdateState } from '../shared/update-state.js';

export const LANGUAGES = [
  ['en', 'English'],
  ['de', 'Deutsch'],
  ['fr', 'Français'],
  ['es', 'Español'],
  ['it', 'Italiano'],
];
const APPEARANCES = [
  ['system', 'settings.appearanceSystem'],
  ['light', 'settings.appearanceLight'],
  ['dark', 'settings.appearanceDark'],
];

// The restart a language or a grant waits for; its refusal in words.
export function RestartBlock({ line }) {
  const { t } = useWords();
  const [problem, setProblem] = useState(null);
  const restart = async () => {
    setProblem(null);
    setProblem(await restartApp(invoke));
  };
  return (
    <div class="settings-block">
      <p>{line}</p>
      <Warning word={problem} />
      <button type="button" class="primary" onClick={restart}>
        {t('setup.restart')}
      </button>
    </div>
  );
}

function Language() {
  const { t, language } = useWords();
  const row = useSetting({
    read: () => invoke('app_language'),
    change: (chosen) => invoke('set_app_language', { chosen }),
    onFocus: false,
  });
  const view = row.value;
  const systemName = LANGUAGES.find(([code]) => code === (view?.system ?? language))?.[1] ?? '';
  return (
    <>
      <Row label={t('settings.language')} warning={row.warning}>
        <select
          aria-label={t('settings.language')}
          disabled={!view}
          value={view?.chosen ?? 'system'}
          onChange={(e) => row.change(e.currentTarget.value)}
        >
          <option value="system">{t('settings.languageSystem', { language: systemName })}</option>
          {LANGUAGES.map(([code, name]) => (
            <option value={code}>{name}</option>
          ))}
        </select>
      </Row>
      {view && view.next !== view.inUse && (
        <RestartBlock line={t('settings.languageRestartPrompt', { restart: t('setup.restart') })} />
      )}
    </>
  );
}

function Appearance() {
  const { t } = useWords();
  const row = useSetting({
    read: () => invoke('app_appearance'),
    change: (chosen) => invoke('set_app_appearance', { chosen }),
  });
  useEffect(() => listen('appearance-changed', (chosen) => row.setValue(chosen)), []);
  return (
    <Row label={t('settings.appearance')} warning={row.warning}>
      <select
        aria-label={t('settings.appearance')}
        disabled={row.value === null}
        value={row.value ?? 'system'}
        onChange={(e) => row.change(e.currentTarget.value)}
      >
        {APPEARANCES.map(([value, word]) => (
          <option value={value}>{t(word)}</option>
        ))}
      </select>
    </Row>
  );
}

// "on", "needsApproval" or "off"; the switch shows on for "on" alone.
function OpenAtLogin() {
  const { t } = useWords();
  const name = useAppName();
  const row = useSetting({
    read: () => invoke('open_at_login_state'),
    fallback: 'off',
    change: async (on) => {
      await invoke(on ? 'plugin:autostart|enable' : 'plugin:autostart|disable');
      try {
        return await invoke('open_at_login_state');
      } catch {
        return on ? 'on' : 'off';
      }
    },
  });
  const info =
    row.value === 'needsApproval' && name ? (
      <InfoHint label={t('settings.openAtLogin')} text={t('settings.openAtLoginApproval', { name })} />
    ) : null;
  return (
    <SwitchRow
      label={t('settings.openAtLogin')}
      info={info}
      setting={{ ...row, value: row.value === null ? null : row.value === 'on' }}
    />
  );
}

function Outline() {
  const { t } = useWords();
  const row = useSetting({
    read: () => invoke('outline_shown'),
    change: async (shown) => {
      await invoke('set_outline_shown', { shown });
      return shown;
    },
    fallback: true,
    onFocus: false,
  });
  return <SwitchRow label={t('settings.outline')} hint={t('settings.outlineHint')} setting={row} />;
}

function CrashReports() {
  const { t } = useWords();
  const row = useSetting({
    read: () => invoke('crash_reports'),
    change: (on) => invoke('set_crash_reports', { on }),
    fallback: true,
  });
  return <SwitchRow label={t('settings.crashReports')} hint={t('settings.crashReportsHint')} setting={row} />;
}

// Automatic updates, and the updater's status with its "Check for updates" button.
export function UpdateRows() {
  const { t } = useWords();
  const automatic = useSetting({
    read: () => invoke('automatic_updates'),
    change: async (on) => {
      await invoke('set_automatic_updates', { on });
      return on;
    },
    fallback: true,
  });
  const state = useUpdateState();
  const checking = state?.phase === 'checking';
  return (
    <>
      <SwitchRow
        label={t('settings.automaticUpdates')}
        hint={t('settings.automaticUpdatesHint')}
        setting={automatic}
      />
      <Row label={t('settings.softwareUpdate')} hint={state ? statusText(state, t) : null}>
        <button
          type="button"
          class="small"
          disabled={!state || !state.updater || isBusy(state)}
          onClick={() => invoke('check_for_updates').catch(() => {})}
        >
          {checking && <span class="spinner" aria-hidden="true" />}
          {t('settings.checkForUpdates')}
        </button>
      </Row>
    </>
  );
}

function General() {
  return (
    <div class="settings-group">
      <Language />
      <Appearance />
      <OpenAtLogin />
      <Outline />
      <CrashReports />
      <UpdateRows />
    </div>
  );
}

export const general = { name: 'general', title: 'settings.general', icon: '⚙', Body: General };
