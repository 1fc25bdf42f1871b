import { useState } from 'preact/hooks';
import { Field } from './Field.jsx';

// A text shown as a button that opens the field in its place; once closed, the focus goes back
// to the button.
export function Editable({ shown, value, empty, label, placeholder, multiline, max, editable, onCommit, class: cls = '' }) {
  const [open, setOpen] = useState(false);
  const [back, setBack] = useState(null);
  if (!editable) return shown ? <span class={cls}>{shown}</span> : null;
  if (open) {
    const close = (commit, text) => {
      setOpen(false);
      setBack(Date.now());
      if (commit) onCommit(text);
    };
    return (
      <Field
        value={value ?? ''}
        multiline={multiline}
        max={max}
        label={label}
        placeholder={placeholder}
        class={cls}
        onCommit={(text) => close(true, text)}
        onCancel={() => close(false)}
      />
    );
  }
  return (
    <button
      type="button"
      class={`review-editable ${cls} ${shown ? '' : 'review-empty'}`.trim()}
      aria-label={label}
      ref={(el) => {
        if (el && back !== null && document.activeElement === document.body) el.focus();
      }}
      onClick={() => setOpen(true)}
    >
      {shown || empty}
    </button>
  );
}
