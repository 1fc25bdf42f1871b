import { useEffect, useRef, useState } from 'preact/hooks';
import { useWords } from '@travoline/recorder-ui/words-context';

// The round "Add a step here" button and its small menu: closed by a choice, by Escape, or by
// a press anywhere outside it.
export function InsertMenu({ onText, onRecord }) {
  const { t } = useWords();
  const [open, setOpen] = useState(false);
  const box = useRef(null);
  const button = useRef(null);
  const first = useRef(null);

  useEffect(() => {
    if (!open) return undefined;
    first.current?.focus();
    const outside = (e) => {
      if (!box.current?.contains(e.target)) setOpen(false);
    };
    document.addEventListener('pointerdown', outside, true);
    return () => document.removeEventListener('pointerdown', outside, true);
  }, [open]);

  const choose = (act) => {
    setOpen(false);
    button.current?.focus();
    act();
  };
  const onKeyDown = (e) => {
    if (e.key === 'Escape' && open) {
      e.stopPropagation();
      setOpen(false);
      button.current?.focus();
    }
  };
  return (
    <div class="review-insert" ref={box} onKeyDown={onKeyDown}>
      <button
        type="button"
        ref={button}
        class="review-insert-button"
        aria-label={t('review.addHere')}
        title={t('review.addHere')}
        aria-haspopup="menu"
        aria-expanded={open}
        onClick={() => setOpen(!open)}
      >
        +
      </button>
      {open && (
        <div class="review-insert-menu" role="menu">
          {onText && (
            <button type="button" role="menuitem" ref={first} onClick={() => choose(onText)}>
              {t('review.textStep')}
            </button>
          )}
          <button type="button" role="menuitem" ref={onText ? null : first} onClick={() => choose(onRecord)}>
            {t('review.recordHere')}
          </button>
        </div>
      )}
    </div>
  );
}
