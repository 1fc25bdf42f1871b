import { useWords } from '@travoline/recorder-ui/words-context';
import { Editable } from './Editable.jsx';
import { Field } from './Field.jsx';
import { TEXT_MAX, noteKeys, notesAfter, notesWithout } from './detail.js';

const WORD = { tip: 'review.tip', warning: 'review.warning' };
const WRITE = { tip: 'review.writeTip', warning: 'review.writeWarning' };
const REMOVE = { tip: 'review.removeTip', warning: 'review.removeWarning' };

// A step's notes; `adding` is the kind of the new empty field the actions opened, if any. Every
// change hands the whole new list to `onChange`.
export function Notes({ notes = [], editable, adding, onAdded, onChange }) {
  const { t } = useWords();
  const keys = noteKeys(notes);
  const change = (next) => next && onChange(next);
  return (
    <ul class="review-notes">
      {notes.map((note, at) => (
        <li key={keys[at]} class={`review-note review-note-${note.kind}`}>
          <strong>{t(WORD[note.kind] ?? 'review.tip')}</strong>{' '}
          <Editable
            shown={note.text}
            value={note.text}
            label={t(WORD[note.kind] ?? 'review.tip')}
            placeholder={t(WRITE[note.kind] ?? 'review.writeTip')}
            multiline
            max={TEXT_MAX}
            editable={editable}
            onCommit={(text) => change(notesAfter(notes, { at, text }))}
          />
          {editable && (
            <button
              type="button"
              class="review-icon review-note-remove"
              aria-label={t(REMOVE[note.kind] ?? 'review.removeTip')}
              title={t(REMOVE[note.kind] ?? 'review.removeTip')}
              onClick={() => onChange(notesWithout(notes, at))}
            >
              ×
            </button>
          )}
        </li>
      ))}
      {editable && adding && (
        <li key={`new-${adding}`} class={`review-note review-note-${adding}`}>
          <strong>{t(WORD[adding])}</strong>{' '}
          <Field
            multiline
            max={TEXT_MAX}
            label={t(WORD[adding])}
            placeholder={t(WRITE[adding])}
            onCommit={(text) => {
              onAdded();
              change(notesAfter(notes, { kind: adding, text }));
            }}
            onCancel={onAdded}
          />
        </li>
      )}
    </ul>
  );
}
