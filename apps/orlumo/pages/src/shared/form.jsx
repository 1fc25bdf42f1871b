// The pages' form parts for sheets: a warning notice, buttons, a check box, a select and the
// hint beside an option's label (its quoted words in bold, by the label rule).
import './sheet.css';
import { useId, useState } from 'preact/hooks';
import { Label } from '@travoline/recorder-ui/label';

const WARNING = 'M10 3.5 17 16H3zM10 8.5v3.5M10 14h.01';

function Mark({ d }) {
  return (
    <svg class="qx-form-icon" viewBox="0 0 20 20" width="16" height="16" aria-hidden="true" focusable="false">
      <path d={d} fill="none" stroke="currentColor" stroke-width="1.5" stroke-linecap="round" stroke-linejoin="round" />
    </svg>
  );
}

export function Notice({ children }) {
  return (
    <div class="qx-notice" role="alert">
      <Mark d={WARNING} />
      <p class="qx-notice-text">{children}</p>
    </div>
  );
}

// `kind`: "primary", "secondary" or "danger"; `busy` shows a spinner before the words.
export function Button({ kind = 'secondary', small = false, busy = false, class: className = '', children, ...rest }) {
  return (
    <button type="button" class={`qx-btn qx-btn-${kind} ${small ? 'qx-btn-small' : ''} ${className}`} aria-busy={busy ? 'true' : undefined} {...rest}>
      {busy && <span class="qx-spinner" aria-hidden="true" />}
      {children}
    </button>
  );
}

const HINT_WIDTH = 260;
const HINT_GAP = 6;

// Where the open text goes: under the button, kept inside the window (it floats over any
// scrolling box it sits in).
function hintPlace(button) {
  const r = button.getBoundingClientRect();
  const width = Math.min(HINT_WIDTH, innerWidth - 2 * HINT_GAP);
  const left = Math.max(HINT_GAP, Math.min(r.left + r.width / 2 - width / 2, innerWidth - width - HINT_GAP));
  return { left: `${Math.round(left)}px`, top: `${Math.round(r.bottom + HINT_GAP)}px`, maxWidth: `${width}px` };
}

// A small "i" that shows `text` while pointed at, focused or pressed.
export function Hint({ label, text }) {
  const [place, setPlace] = useState(null);
  const [pinned, setPinned] = useState(false);
  const id = useId();
  const show = (event) => setPlace(hintPlace(event.currentTarget));
  const hide = () => {
    setPinned(false);
    setPlace(null);
  };
  return (
    <span class={`qx-hint ${place ? 'qx-hint-open' : ''}`}>
      <button
        type="button"
        class="qx-hint-button"
        aria-label={label}
        aria-describedby={id}
        aria-expanded={place ? 'true' : 'false'}
        onMouseEnter={show}
        onMouseLeave={() => !pinned && setPlace(null)}
        onFocus={show}
        onClick={(event) => {
          event.preventDefault();
          event.stopPropagation();
          if (pinned) return hide();
          setPinned(true);
          show(event);
        }}
        onBlur={hide}
      >
        i
      </button>
      <span id={id} role="tooltip" class="qx-hint-text" style={place ?? undefined} hidden={!place}>
        <Label text={text} />
      </span>
    </span>
  );
}

export function Check({ checked, onChange, label, line, hint, disabled = false }) {
  return (
    <div class={`qx-check ${disabled ? 'qx-check-disabled' : ''}`}>
      <label class="qx-check-main">
        <input type="checkbox" checked={!!checked} disabled={disabled} onChange={(event) => onChange(event.currentTarget.checked)} />
        <span class="qx-check-text">
          <span class="qx-check-label">{label}</span>
          {line && <span class="qx-check-line">{line}</span>}
        </span>
      </label>
      {hint && <Hint label={label} text={hint} />}
    </div>
  );
}

// `options`: [{ value, label }]; values are strings.
export function Select({ label, value, options, onChange, hint, disabled = false, class: className = '', ...rest }) {
  const id = useId();
  return (
    <div class={`qx-select ${className}`}>
      <span class="qx-select-head">
        <label for={id} class="qx-select-label">
          {label}
        </label>
        {hint && <Hint label={label} text={hint} />}
      </span>
      <select id={id} value={value} disabled={disabled} onChange={(event) => onChange(event.currentTarget.value)} {...rest}>
        {options.map((o) => (
          <option key={o.value} value={o.value}>
            {o.label}
          </option>
        ))}
      </select>
    </div>
  );
}
