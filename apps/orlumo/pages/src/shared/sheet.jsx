// The pages' modal sheet: a dimmed page under a box with a head (icon, title, an optional
// information button, a line), an optional body and an optional row of actions. It comes and
// goes over 120 ms (at once with reduced motion); while it goes it shows its last content and
// takes no input.
import { useEffect, useRef } from 'preact/hooks';
import { useClosing } from './presence.js';
import { Hint } from './form.jsx';

export const SHEET_MS = 120;

// A dialog's data, kept drawn while its sheet closes: [data, closing].
export const useSheet = (value) => useClosing(value, SHEET_MS);

const FOCUSABLE_PARTS = ['button:not(:disabled)', 'input:not(:disabled)', 'select:not(:disabled)', 'textarea:not(:disabled)', '[tabindex]:not([tabindex="-1"])'];
const FOCUSABLE = FOCUSABLE_PARTS.join(', ');
const IN_ACTIONS = FOCUSABLE_PARTS.map((part) => `.qx-sheet-actions ${part}`).join(', ');

// `label` names the dialog; `info` is { label, text } for the button after the title; `icon`
// is drawn in the danger style when `danger`.
export function Sheet({ label, icon, danger = false, title, info, line, actions, wide = false, closing = false, class: className = '', children }) {
  const box = useRef(null);
  useEffect(() => {
    const kept = document.activeElement;
    const first = box.current?.querySelector('[data-autofocus]') ?? box.current?.querySelector(IN_ACTIONS) ?? box.current;
    first?.focus({ preventScroll: true });
    return () => kept?.isConnected && kept.focus?.({ preventScroll: true });
  }, []);
  // The focus stays inside while the sheet is up.
  const keys = (event) => {
    if (event.key !== 'Tab') return;
    const inside = [...box.current.querySelectorAll(FOCUSABLE)];
    if (inside.length === 0) return;
    const at = inside.indexOf(document.activeElement);
    const next = (at + (event.shiftKey ? -1 : 1) + inside.length) % inside.length;
    event.preventDefault();
    inside[next].focus();
  };
  return (
    <div class={`qx-sheet-layer ${closing ? 'qx-sheet-closing' : ''}`} inert={closing || undefined} aria-hidden={closing ? 'true' : undefined}>
      <div class="qx-sheet-dim" />
      <div ref={box} class={`qx-sheet ${wide ? 'qx-sheet-wide' : ''} ${className}`} role="dialog" aria-modal="true" aria-label={label} tabIndex={-1} onKeyDown={keys}>
        <div class="qx-sheet-head">
          {icon && <span class={`qx-sheet-icon ${danger ? 'qx-sheet-danger' : ''}`}>{icon}</span>}
          <div class="qx-sheet-heading">
            <h2 class="qx-sheet-title">
              <span class="qx-sheet-title-text">{title}</span>
              {info && <Hint label={info.label} text={info.text} />}
            </h2>
            {line && <p class="qx-sheet-line">{line}</p>}
          </div>
        </div>
        {children && <div class="qx-sheet-body">{children}</div>}
        {actions && <div class="qx-sheet-actions">{actions}</div>}
      </div>
    </div>
  );
}

// A bar of 0 to 100.
export function Progress({ value, label }) {
  const shown = Math.max(0, Math.min(100, Number(value) || 0));
  return (
    <div class="qx-progress" role="progressbar" aria-label={label} aria-valuemin="0" aria-valuemax="100" aria-valuenow={Math.round(shown)}>
      <div class="qx-progress-fill" style={{ width: `${shown}%` }} />
    </div>
  );
}
