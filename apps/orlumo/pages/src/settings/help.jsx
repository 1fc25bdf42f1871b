import { useEffect, useRef, useState } from 'preact/hooks';
import { useWords } from '@travoline/recorder-ui/words-context';
import { Channel, invoke } from '@travoline/recorder-ui/shell';
import { Row, Warning } from './rows.jsx';
import { restartApp } from './restart.js';
import { FeedbackRows } from './feedback.jsx';

export const ARMED_FOR_MS = 3000;
export const SECOND_PRESS_AFTER_MS = 350;


// Reset permissions: a first press arms the button, a second one after 350 ms and within 3 s
// resets; a click anywhere else or the time running out disarms it.
export function ResetPermissions({ timers = globalThis, now = () => Date.now() }) {
  const { t } = useWords();
  const [armedAt, setArmedAt] = useState(null);
  const [line, setLine] = useState(null); // { word, problem }
  const [unlisted, setUnlisted] = useState(false);
  const [restartProblem, setRestartProblem] = useState(null);
  const busy = useRef(false);
  const button = useRef(null);
  const timer = useRef(null);
  const done = useRef(false);

  const disarm = () => {
    timers.clearTimeout(timer.current);
    timer.current = null;
    setArmedAt(null);
  };
  useEffect(() => {
    if (armedAt === null) return undefined;
    const elsewhere = (e) => {
      if (!button.current?.contains(e.target)) disarm();
    };
    document.addEventListener('pointerdown', elsewhere, true);
    return () => document.removeEventListener('pointerdown', elsewhere, true);
  }, [armedAt]);
  useEffect(() => () => timers.clearTimeout(timer.current), []);

  const reset = async () => {
    if (busy.current) return;
    busy.current = true;
    try {
      await invoke('reset_permissions');
      done.current = true;
      setLine({ word: 'settings.resetDone', problem: false });
      const phases = new Channel((phase) => {
        if (phase === 'unlisted') setUnlisted(true);
      });
      invoke('open_privacy_pane', { grant: 'accessibility', phases }).catch(() => {});
    } catch (refusal) {
      if (!done.current)
        setLine({
          word: refusal === 'recordingUnderWay' ? 'settings.resetRecording' : 'settings.resetFailed',
          problem: true,
        });
    } finally {
      busy.current = false;
    }
  };

  const press = () => {
    if (armedAt === null) {
      setArmedAt(now());
      timers.clearTimeout(timer.current);
      timer.current = timers.setTimeout(disarm, ARMED_FOR_MS);
      return;
    }
    if (now() - armedAt < SECOND_PRESS_AFTER_MS) return;
    disarm();
    reset();
  };

  const restart = async () => {
    setRestartProblem(null);
    setRestartProblem(await restartApp(invoke));
  };

  return (
    <Row label={t('settings.resetPermissions')} hint={t('settings.resetPermissionsHint')}>
      {line &&
        (line.problem ? <Warning word={line.word} /> : <span class="settings-done">{t(line.word)}</span>)}
      {unlisted ? (
        <>
          <Warning word={restartProblem} />
          <button type="button" class="primary" onClick={restart}>
            {t('setup.restartApp')}
          </button>
        </>
      ) : (
        <button type="button" ref={button} class={armedAt !== null ? 'danger' : ''} onClick={press}>
          {armedAt !== null ? t('settings.resetArmed') : t('settings.reset')}
        </button>
      )}
    </Row>
  );
}

function Help() {
  const { t } = useWords();
  return (
    <>
      <h2 class="settings-group-title">{t('settings.help')}</h2>
      <div class="settings-group">
        <FeedbackRows />
      </div>
      <h2 class="settings-group-title">{t('settings.troubleshooting')}</h2>
      <div class="settings-group">
        <ResetPermissions />
      </div>
    </>
  );
}

export const help = { name: 'help', title: 'settings.help', icon: '?', Body: Help };
