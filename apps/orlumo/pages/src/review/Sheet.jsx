import { useEffect, useRef } from 'preact/hooks';
import { useWords } from '@travoline/recorder-ui/words-context';
import { Label } from '@travoline/recorder-ui/label';

// The modal confirmation before a delete or a merge. Escape or "Cancel" closes it.
export function Sheet({ title, body, action, danger, onConfirm, onCancel }) {
  const { t } = useWords();
  const cancel = useRef(null);
  const sheet = useRef(null);
  useEffect(() => {
    const kept = document.activeElement;
    cancel.current?.focus();
    return () => kept?.isConnected && kept.focus?.();
  }, []);
  const onKeyDown = (e) => {
    if (e.key === 'Escape') {
      e.preventDefault();
      e.stopPropagation();
      onCancel();
    } else if (e.key === 'Tab') {
      // The focus stays inside while the sheet is up.
      const buttons = [...sheet.current.querySelectorAll('button')];
      const at = buttons.indexOf(document.activeElement);
      const next = (at + (e.shiftKey ? -1 : 1) + buttons.length) % buttons.length;
      e.preventDefault();
      buttons[next]?.focus();
    }
  };
  return (
    <div class="review-sheet-backdrop" onKeyDown={onKeyDown}>
      <div class="review-sheet" role="alertdialog" aria-modal="true" aria-labelledby="review-sheet-title" ref={sheet}>
        <h2 id="review-sheet-title">
          <Label text={title} />
        </h2>
        <p>{body}</p>
        <div class="review-sheet-buttons">
          <button type="button" ref={cancel} onClick={onCancel}>
            {t('common.cancel')}
          </button>
          <button type="button" class={danger ? 'review-danger' : 'review-primary'} onClick={onConfirm}>
            {action}
          </button>
        </div>
      </div>
    </div>
  );
}
