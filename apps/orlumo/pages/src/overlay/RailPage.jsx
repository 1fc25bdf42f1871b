import './rail.css';
import { useEffect, useRef, useState } from 'preact/hooks';
import { useWords } from '@travoline/recorder-ui/words-context';
import { twoPress } from '@travoline/recorder-ui/arming';
import * as realShell from '@travoline/recorder-ui/shell';
import { NO_TALLY, attemptUnderWay, secondsLeft, status, stepTallied, tallied } from './model.js';

const ICONS = {
  finish: <path d="M5 12.5l4.5 4.5L19 7.5" fill="none" stroke="currentColor" stroke-width="2.2" stroke-linecap="round" stroke-linejoin="round" />,
  pause: <path d="M9 6v12M15 6v12" stroke="currentColor" stroke-width="2.4" stroke-linecap="round" />,
  resume: <path d="M8 5.5v13l11-6.5z" fill="currentColor" />,
  steps: (
    <path
      d="M12 4l8 4-8 4-8-4zM4 12l8 4 8-4M4 16l8 4 8-4"
      fill="none"
      stroke="currentColor"
      stroke-width="1.7"
      stroke-linejoin="round"
    />
  ),
  discard: (
    <path
      d="M5 7h14M10 7V4.5h4V7M7 7l.8 12h8.4L17 7"
      fill="none"
      stroke="currentColor"
      stroke-width="1.8"
      stroke-linecap="round"
      stroke-linejoin="round"
    />
  ),
  waiting: (
    <path
      d="M8 4h8M8 20h8M9 4c0 5 6 5 6 8s-6 3-6 8M15 4c0 5-6 5-6 8"
      fill="none"
      stroke="currentColor"
      stroke-width="1.6"
      stroke-linecap="round"
    />
  ),
};

function Icon({ name, size = 16 }) {
  return (
    <svg viewBox="0 0 24 24" width={size} height={size} aria-hidden="true">
      {ICONS[name]}
    </svg>
  );
}

function RailButton({ name, label, tone = '', disabled, pressed, onClick, buttonRef }) {
  return (
    <button
      ref={buttonRef}
      type="button"
      class={`rail-button ${tone}`.trim()}
      data-button={name}
      aria-label={label}
      title={label}
      aria-pressed={pressed === undefined ? undefined : String(pressed)}
      disabled={disabled}
      onClick={onClick}
    >
      <Icon name={name} />
    </button>
  );
}

export function RailPage({ shell = realShell }) {
  const words = useWords();
  const { t } = words;
  const [snapshot, setSnapshot] = useState(null);
  const [tally, setTally] = useState(NO_TALLY);
  const [open, setOpen] = useState(false);
  const [endsAt, setEndsAt] = useState(null);
  const [now, setNow] = useState(() => Date.now());
  const [armed, setArmed] = useState(false);
  const busy = useRef(false);
  const snap = useRef(null);
  const discardRef = useRef(null);
  const arming = useRef(null);

  const apply = (next) => {
    if (!next) return;
    snap.current = next;
    setSnapshot(next);
    setTally((old) => tallied(old, next));
    if (next.state?.phase !== 'recording') arming.current?.disarm();
  };

  useEffect(() => {
    arming.current = twoPress({ within: discardRef.current, onChange: setArmed });
    const stops = [
      shell.listen('session://state', apply),
      shell.listen('session://step', (payload) => {
        if (!attemptUnderWay(snap.current)) setTally((old) => stepTallied(old, payload?.step));
      }),
      shell.listen('session://countdown', (payload) => {
        arming.current?.disarm();
        const at = Date.now();
        setNow(at);
        setEndsAt(at + (Number(payload?.ms) || 0));
      }),
      shell.listen('panel://steps', (payload) => setOpen(payload?.open === true)),
    ];
    shell.invoke('steps_open').then((v) => setOpen(v === true), () => {});
    shell.invoke('session_state').then(apply, () => {});
    return () => {
      for (const stop of stops) stop();
      arming.current?.disarm();
    };
  }, [shell]);

  useEffect(() => {
    if (endsAt === null) return undefined;
    const tick = setInterval(() => {
      const at = Date.now();
      setNow(at);
      if (at >= endsAt) setEndsAt(null);
    }, 100);
    return () => clearInterval(tick);
  }, [endsAt]);

  const countingIn = endsAt !== null && now < endsAt;
  const attempt = attemptUnderWay(snapshot);
  const recording = snapshot?.state?.phase === 'recording';
  const paused = recording && snapshot.state.paused === true;
  const shown = status(words, { snapshot, tally });

  // One of Finish, Pause or Resume, and Discard at a time; failures only free the guard.
  const run = (command, take) => {
    if (busy.current) return;
    busy.current = true;
    shell
      .invoke(command)
      .then(take, () => {})
      .finally(() => {
        busy.current = false;
      });
  };
  const discard = () => {
    if (busy.current) return;
    if (arming.current.press() !== 'go') return;
    run('discard_session', (answer) => apply(answer?.session));
  };
  const toggleSteps = () => {
    shell.invoke('set_steps_open', { open: !open }).then((v) => setOpen(v === true), () => {});
  };

  const quiet = countingIn || !recording || attempt;
  return (
    <div class="rail">
      <div class="rail-status" aria-live="polite">
        {countingIn ? (
          <span class="rail-digits" aria-label={t('panels.startsIn', { seconds: secondsLeft(endsAt, now) })}>
            {secondsLeft(endsAt, now)}
          </span>
        ) : (
          <span class={`rail-state${shown.live ? ' rail-live' : ''}`} aria-label={shown.label} title={shown.label}>
            {shown.waiting ? <Icon name="waiting" size={12} /> : <span class="rail-dot" />}
            <span class="rail-count">{shown.count}</span>
          </span>
        )}
      </div>
      <RailButton
        name="finish"
        label={t('tray.finish')}
        tone="rail-primary"
        disabled={countingIn}
        onClick={() => run('stop_session', apply)}
      />
      <hr class="rail-rule" />
      <RailButton
        name={paused ? 'resume' : 'pause'}
        label={paused ? t('tray.resume') : t('tray.pause')}
        disabled={quiet}
        onClick={() => run(paused ? 'resume_session' : 'pause_session', apply)}
      />
      <RailButton
        name="steps"
        label={open ? t('tray.hideSteps') : t('tray.showSteps')}
        pressed={open}
        disabled={quiet}
        onClick={toggleSteps}
      />
      <hr class="rail-rule" />
      <RailButton
        name="discard"
        buttonRef={discardRef}
        label={armed ? t('recording.discardArmed') : t('tray.discard')}
        tone={armed ? 'rail-danger' : 'rail-quiet'}
        disabled={countingIn || attempt}
        onClick={discard}
      />
    </div>
  );
}
