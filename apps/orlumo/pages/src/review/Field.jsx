import { useLayoutEffect, useRef } from 'preact/hooks';

// The one field every text of the review is edited in. It opens focused with its text
// selected; Enter commits (not while an input method composes), Escape cancels, and leaving
// commits only while the window keeps the focus, so switching apps does not save half a word.
export function Field({ value = '', multiline = false, max, label, placeholder, onCommit, onCancel, class: cls = '' }) {
  const ref = useRef(null);
  const done = useRef(false);

  const grow = () => {
    const el = ref.current;
    if (!multiline || !el) return;
    el.style.height = 'auto';
    el.style.height = `${el.scrollHeight}px`;
  };
  useLayoutEffect(() => {
    const el = ref.current;
    if (!el) return;
    el.focus();
    el.select();
    grow();
  }, []);

  const finish = (commit) => {
    if (done.current) return;
    done.current = true;
    if (commit) onCommit?.(ref.current?.value ?? '');
    else onCancel?.();
  };
  const onKeyDown = (e) => {
    if (e.key === 'Enter' && !e.isComposing && e.keyCode !== 229) {
      e.preventDefault();
      finish(true);
    } else if (e.key === 'Escape') {
      e.preventDefault();
      e.stopPropagation();
      finish(false);
    }
  };
  const onBlur = () => {
    if (done.current) return;
    if (typeof document.hasFocus === 'function' && !document.hasFocus()) return;
    finish(true);
  };

  const props = {
    ref,
    class: `review-field ${cls}`.trim(),
    defaultValue: value,
    maxLength: max,
    placeholder,
    'aria-label': label,
    onKeyDown,
    onBlur,
    onInput: grow,
  };
  return multiline ? <textarea rows={1} {...props} /> : <input type="text" {...props} />;
}
