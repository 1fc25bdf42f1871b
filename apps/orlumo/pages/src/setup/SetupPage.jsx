import './setup.css';
import { useEffect, useMemo, useState } from 'preact/hooks';
import { useWords } from '@travoline/recorder-ui/words-context';
import * as realShell from '@travoline/recorder-ui/shell';
import { createPermissionState } from '../settings/permission-state.js';
import { useWindowFocus } from '../settings/rows.jsx';
import { useStore } from '../settings/store.js';
import { AppIcon } from '../shared/app-icon.jsx';
import { stepsOf } from './model.js';

// The app's name as the shell answers it; none until it came (or when it did not).
function useName(shell) {
  const [name, setName] = useState(null);
  useEffect(() => {
    let alive = true;
    shell.invoke('plugin:app|name').then(
      (n) => alive && setName(typeof n === 'string' ? n : null),
      () => {},
    );
    return () => {
      alive = false;
    };
  }, [shell]);
  return name;
}

function Step({ step, number, onAction }) {
  const { t } = useWords();
  const quit = t('setup.quit');
  return (
    <li class={`setup-step setup-step--${step.kind}`} data-step={step.id}>
      <span class="setup-disc" aria-hidden="true">
        {step.kind === 'done' ? '✓' : number}
      </span>
      <div class="setup-step-body">
        <span class="setup-step-title">{t(step.title)}</span>
        {step.line && (
          <p class={step.line.problem ? 'setup-line setup-line--problem' : 'setup-line'} role={step.line.problem ? 'alert' : undefined}>
            {t(step.line.word, { quit, ...step.line.values })}
          </p>
        )}
        {step.buttons.length > 0 && (
          <div class="setup-buttons">
            {step.buttons.map((b) => (
              <button key={b.action} type="button" class={b.primary ? 'primary' : ''} data-action={b.action} onClick={() => onAction(b.action, step.id)}>
                {t(b.word)}
              </button>
            ))}
          </div>
        )}
      </div>
    </li>
  );
}

// First-run setup: the two grants one after the other, then finishing in the menu bar.
export function SetupPage({ shell = realShell }) {
  const { t } = useWords();
  const permissions = useMemo(
    () => createPermissionState({ invoke: shell.invoke, listen: shell.listen, Channel: shell.Channel }),
    [shell],
  );
  const state = useStore(permissions);
  const name = useName(shell);
  const [finish, setFinish] = useState({ refusedRestart: false, failed: false, busy: false });
  useEffect(() => {
    permissions.start();
    return () => permissions.stop();
  }, [permissions]);
  useWindowFocus(() => permissions.load());

  const finishSetup = async () => {
    if (finish.busy) return;
    setFinish((f) => ({ ...f, busy: true, failed: false }));
    try {
      await shell.invoke('finish_setup');
      setFinish((f) => ({ ...f, busy: false }));
    } catch (refusal) {
      setFinish((f) => ({ ...f, busy: false, refusedRestart: f.refusedRestart || refusal === 'needsRestart', failed: refusal !== 'needsRestart' }));
      if (refusal !== 'needsRestart') permissions.load();
    }
  };
  const onAction = (action, grant) => {
    if (action === 'open') permissions.openPane(grant);
    else if (action === 'reset') permissions.resetAndRetry(grant);
    else if (action === 'restart') permissions.restart();
    else if (action === 'finish') finishSetup();
  };

  let body;
  if (state.status === 'failed') {
    body = (
      <div class="setup-problem" role="alert">
        <p>{t('setup.checkFailed')}</p>
        <button type="button" onClick={() => permissions.load()}>
          {t('common.tryAgain')}
        </button>
      </div>
    );
  } else if (state.status === 'loading') {
    body = <p class="setup-note">{t('setup.checking')}</p>;
  } else {
    const steps = stepsOf(state, permissions.grantStatus, { finish, appName: name });
    body = (
      <ol class="setup-steps">
        {steps.map((step, i) => (
          <Step key={step.id} step={step} number={i + 1} onAction={onAction} />
        ))}
      </ol>
    );
  }
  return (
    <div class="setup">
      <header class="setup-titlebar" data-drag-region />
      <div class="setup-head">
        <AppIcon size={64} class="setup-icon" />
        <h1>{t('orlumoHome.setupTitle')}</h1>
        <p>{t('orlumoHome.setupLine')}</p>
      </div>
      {body}
    </div>
  );
}
