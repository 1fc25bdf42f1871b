import { useEffect } from 'preact/hooks';
import { useWords } from '@travoline/recorder-ui/words-context';
import { Channel, invoke, listen } from '@travoline/recorder-ui/shell';
import { GRANTS, createPermissionState } from './permission-state.js';
import { Warning, useWindowFocus } from './rows.jsx';
import { useAppName } from './app-name.js';
import { useStore } from './store.js';

const TITLES = { screenRecording: 'setup.screenRecording', accessibility: 'setup.accessibility' };
const ICONS = { screenRecording: '▣', accessibility: '♿' };

let pageState = null;
export function permissions() {
  pageState ??= createPermissionState({ invoke, listen, Channel });
  return pageState;
}
export function resetPermissionsForTests() {
  pageState?.stop();
  pageState = null;
}

function OpenButton({ grant, trip, primary = false }) {
  const { t } = useWords();
  return (
    <button type="button" class={primary ? 'primary' : ''} onClick={() => permissions().openPane(grant)}>
      {trip?.opening ? t('setup.opening') : t('setup.openSystemSettings')}
    </button>
  );
}

function GrantRow({ grant, state }) {
  const { t } = useWords();
  const p = permissions();
  const status = p.grantStatus(grant, state);
  const trip = state.trips[grant];
  let end;
  if (trip?.asking) {
    end = <span class="settings-row-hint">{t('setup.choose', { label: t('setup.openSystemSettings') })}</span>;
  } else if (state.unlisted[grant] && !trip && status === 'off') {
    end = (
      <>
        <Warning word={state.restartProblem} />
        <button type="button" class="primary" onClick={() => p.restart()}>
          {t('setup.restartApp')}
        </button>
      </>
    );
  } else if (status === 'granted') {
    end = <span class="settings-done">✓ {t('setup.allowed')}</span>;
  } else if (status === 'needsRestart') {
    end = <span class="settings-value">{t('setup.restartNeeded')}</span>;
  } else if (status === 'needsRegrant') {
    end = <span class="settings-value">{t('setup.turnOffAndOn')}</span>;
  } else {
    end = <OpenButton grant={grant} trip={trip} />;
  }
  return (
    <div class="settings-row">
      <div class="settings-row-text">
        <span class="settings-row-label">
          <span class="settings-icon" aria-hidden="true">
            {ICONS[grant]}
          </span>
          {t(TITLES[grant])}
        </span>
      </div>
      <div class="settings-row-control">{end}</div>
    </div>
  );
}

function Permissions() {
  const { t } = useWords();
  const name = useAppName();
  const p = permissions();
  const state = useStore(p);
  useEffect(() => {
    p.start();
    return () => p.stop();
  }, []);
  useWindowFocus(() => p.load());
  if (state.status === 'loading') return <div class="settings-group settings-note">{t('setup.checking')}</div>;
  if (state.status === 'failed')
    return (
      <div class="settings-group settings-problem">
        <p>{t('setup.checkFailed')}</p>
        <button type="button" onClick={() => p.load()}>
          {t('common.tryAgain')}
        </button>
      </div>
    );
  const screen = p.grantStatus('screenRecording', state);
  return (
    <>
      <div class="settings-group">
        {GRANTS.map((grant) => (
          <GrantRow key={grant} grant={grant} state={state} />
        ))}
      </div>
      {screen === 'needsRestart' && (
        <div class="settings-block">
          {state.restartProblem ? (
            <Warning word={state.restartProblem} />
          ) : (
            <p>{t('setup.restartPrompt', { restart: t('setup.restart') })}</p>
          )}
          <button type="button" class="primary" onClick={() => p.restart()}>
            {t('setup.restart')}
          </button>
        </div>
      )}
      {screen === 'needsRegrant' && (
        <div class="settings-block">
          {name && <p>{t('setup.regrant', { name })}</p>}
          <OpenButton grant="screenRecording" trip={state.trips.screenRecording} primary />
        </div>
      )}
    </>
  );
}

export const permissionsSection = {
  name: 'permissions',
  title: 'setup.permissions',
  icon: '✔',
  apart: true,
  hint: { label: 'setup.aboutPermissions', text: 'setup.permissionsHint' },
  Body: Permissions,
};
