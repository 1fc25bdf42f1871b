import { useEffect, useRef } from 'preact/hooks';

// A text field in place of a name: focused with its text selected; Enter or leaving it commits,
// Escape cancels (the key goes no further); keys of an input-method composition are ignored.
export function InlineField({ value = '', label, placeholder, maxLength, class: className = '', onCommit, onCancel }) {
  const input = useRef(null);
  useEffect(() => {
    input.current?.focus();
    input.current?.select();
  }, []);
  const keys = (event) => {
    if (event.isComposing || event.keyCode === 229) return;
    if (event.key === 'Enter') {
      event.preventDefault();
      onCommit(event.currentTarget.value);
    } else if (event.key === 'Escape') {
      event.preventDefault();
      event.stopPropagation();
      onCancel();
    }
  };
  const stop = (event) => event.stopPropagation();
  return (
    <input
      ref={input}
      type="text"
      class={`qx-field ${className}`}
      defaultValue={value}
      aria-label={label}
      placeholder={placeholder}
      maxLength={maxLength}
      spellcheck={false}
      onKeyDown={keys}
      onBlur={(event) => onCommit(event.currentTarget.value)}
      onClick={stop}
      onDblClick={stop}
      onContextMenu={stop}
    />
  );
}
