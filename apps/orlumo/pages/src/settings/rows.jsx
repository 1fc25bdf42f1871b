import { useCallback, useEffect, useRef, useState } from 'preact/hooks';
import { useWords } from '@travoline/recorder-ui/words-context';

export const UNREAD = 'settings.unread';
export const DID_NOT_CHANGE = 'settings.didNotChange';

// Calls `fn` whenever the window gains focus.
export function useWindowFocus(fn) {
  const latest = useRef(fn);
  latest.current = fn;
  useEffect(() => {
    const focused = () => latest.current();
    window.addEventListener('focus', focused);
    return () => window.removeEventListener('focus', focused);
  }, []);
}

// One setting row's state: read on start and on window focus (never while its change is under
// way), one change at a time. `change(next)` answers the value to show, or throws for a change
// that did not take.
export function useSetting({ read, change, fallback = null, onFocus = true }) {
  const [value, setValueState] = useState(null);
  const [warning, setWarning] = useState(null);
  const [changing, setChanging] = useState(false);
  const busy = useRef(false);
  const current = useRef(null);
  const alive = useRef(true);
  const setValue = useCallback((v) => {
    current.current = v;
    setValueState(v);
  }, []);

  const load = useCallback(async () => {
    if (busy.current) return;
    try {
      const v = await read();
      if (!alive.current || busy.current) return;
      setValue(v);
      setWarning((w) => (w === UNREAD ? null : w));
    } catch {
      if (!alive.current || busy.current) return;
      if (current.current === null) setValue(fallback);
      setWarning(UNREAD);
    }
  }, []);

  useEffect(() => {
    alive.current = true;
    load();
    return () => {
      alive.current = false;
    };
  }, []);
  useWindowFocus(() => {
    if (onFocus) load();
  });

  const apply = useCallback(async (next) => {
    if (busy.current) return;
    busy.current = true;
    setChanging(true);
    setWarning(null);
    try {
      const v = await change(next);
      if (alive.current) setValue(v);
    } catch {
      if (alive.current) setWarning(DID_NOT_CHANGE);
    } finally {
      busy.current = false;
      if (alive.current) setChanging(false);
    }
  }, []);

  return { value, warning, changing, change: apply, load, setValue, setWarning };
}

export function Warning({ word }) {
  const { t } = useWords();
  if (!word) return null;
  return (
    <p class="settings-warning" role="alert">
      {t(word, { quit: t('setup.quit') })}
    </p>
  );
}

// An info button whose popover holds a text.
export function InfoHint({ label, text }) {
  const [open, setOpen] = useState(false);
  return (
    <span class="info-hint">
      <button
        type="button"
        class="info-button"
        aria-label={label}
        aria-expanded={open ? 'true' : 'false'}
        onClick={() => setOpen((o) => !o)}
        onBlur={() => setOpen(false)}
      >
        i
      </button>
      {open && (
        <span class="info-popover" role="tooltip">
          {text}
        </span>
      )}
    </span>
  );
}

// A row: its label with a hint line, what follows the label, and the warning under the label.
export function Row({ label, hint, info, warning, children, id }) {
  return (
    <div class="settings-row" id={id}>
      <div class="settings-row-text">
        <span class="settings-row-label">
          {label}
          {info}
        </span>
        {hint && <span class="settings-row-hint">{hint}</span>}
        <Warning word={warning} />
      </div>
      <div class="settings-row-control">{children}</div>
    </div>
  );
}

export function Switch({ label, on, disabled, onChange }) {
  return (
    <input
      type="checkbox"
      role="switch"
      class="switch"
      aria-label={label}
      checked={on}
      disabled={disabled}
      onChange={(e) => onChange(e.currentTarget.checked)}
    />
  );
}

// The shared switch row over one setting.
export function SwitchRow({ label, hint, info, setting, extra }) {
  return (
    <Row label={label} hint={hint} info={info} warning={setting.warning}>
      {extra}
      <Switch
        label={label}
        on={setting.value === true}
        disabled={setting.value === null}
        onChange={(on) => setting.change(on)}
      />
    </Row>
  );
}

// Copies its text and reads "Copied" for 2 s.
export function CopyButton({ text, label, timers = globalThis }) {
  const { t } = useWords();
  const [copied, setCopied] = useState(false);
  const timer = useRef(null);
  useEffect(() => () => timers.clearTimeout(timer.current), []);
  const copy = async () => {
    try {
      await navigator.clipboard.writeText(text);
    } catch {
      return;
    }
    setCopied(true);
    timers.clearTimeout(timer.current);
    timer.current = timers.setTimeout(() => setCopied(false), 2000);
  };
  return (
    <button type="button" aria-label={label} disabled={!text} onClick={copy}>
      {copied ? t('settings.copied') : t('settings.copy')}
    </button>
  );
}
