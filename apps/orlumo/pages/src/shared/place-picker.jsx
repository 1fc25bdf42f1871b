// Where a guide is filed: a library of those offered and one of its collections, a new
// collection typed in, or (for an import) the collections the file names. Every change is
// reported as a whole new place { library, collection, asInFile }.
import { useEffect, useRef, useState } from 'preact/hooks';
import { useWords } from '@travoline/recorder-ui/words-context';
import { compareCodePoints } from '@travoline/recorder-ui/words';
import { libraryName } from './library-names.js';

export const COLLECTION_MAX = 64;

// The libraries a guide can go to: those on and not away, in the order listed.
export const offeredPlaces = (views) => (Array.isArray(views) ? views.filter((v) => v && v.on === true && v.away !== true) : []);

// The place kept after the libraries changed: the same while its library is offered, else the
// first library with no collection, else none.
export function keptPlace(place, offered) {
  if (place && offered.some((v) => v.library === place.library)) return place;
  return offered.length > 0 ? { library: offered[0].library, collection: null, asInFile: false } : null;
}

// The collections to choose from: the library's, and the chosen one when it is not among them.
export function collectionChoices(view, chosen) {
  const names = Array.isArray(view?.collections) ? view.collections.filter((c) => typeof c === 'string') : [];
  if (chosen != null && !names.includes(chosen)) return [...names, chosen].sort(compareCodePoints);
  return names;
}

// A typed collection name as it is taken: runs of white space made one, trimmed, at most 64
// characters; null when nothing is left.
export function typedCollection(text) {
  const name = Array.from(String(text ?? '').replace(/\p{White_Space}+/gu, ' ').trim())
    .slice(0, COLLECTION_MAX)
    .join('')
    .trim();
  return name === '' ? null : name;
}

// The select's values: the collections go by their place in the list, so no name can be
// taken for one of the other choices.
const NONE = 'none';
const NEW = 'new';
const AS_IN_FILE = 'file';

function NewCollection({ disabled, onDone }) {
  const { t } = useWords();
  const field = useRef(null);
  const finished = useRef(false);
  useEffect(() => field.current?.focus(), []);
  const end = (name) => {
    if (finished.current) return;
    finished.current = true;
    onDone(name);
  };
  return (
    <input
      ref={field}
      class="place-field"
      type="text"
      aria-label={t('review.collectionName')}
      placeholder={t('review.collectionName')}
      maxLength={COLLECTION_MAX}
      disabled={disabled}
      onKeyDown={(e) => {
        if (e.key === 'Enter' && !e.isComposing) {
          e.preventDefault();
          end(typedCollection(e.currentTarget.value));
        } else if (e.key === 'Escape') {
          e.preventDefault();
          e.stopPropagation();
          end(null);
        }
      }}
      onBlur={(e) => end(typedCollection(e.currentTarget.value))}
    />
  );
}

export function PlacePicker({ places, place, onChange, asInFileOffered = false, disabled = false }) {
  const { t } = useWords();
  const [typing, setTyping] = useState(false);
  if (!place) return null;
  const view = places.find((v) => v.library === place.library);
  const collections = collectionChoices(view, place.collection);
  const at = collections.indexOf(place.collection);
  const value = place.asInFile && asInFileOffered ? AS_IN_FILE : at >= 0 ? `c${at}` : NONE;
  const choose = (chosen) => {
    if (chosen === NEW) setTyping(true);
    else if (chosen === AS_IN_FILE) onChange({ ...place, collection: null, asInFile: true });
    else if (chosen === NONE) onChange({ ...place, collection: null, asInFile: false });
    else onChange({ ...place, collection: collections[Number(chosen.slice(1))] ?? null, asInFile: false });
  };
  return (
    <div class="place-picker">
      {places.length > 1 && (
        <label class="place-row">
          <span>{t('review.library')}</span>
          <select
            value={place.library}
            disabled={disabled}
            onChange={(e) => onChange({ library: e.currentTarget.value, collection: null, asInFile: false })}
          >
            {places.map((v) => (
              <option key={v.library} value={v.library}>
                {libraryName({ t }, v)}
              </option>
            ))}
          </select>
        </label>
      )}
      <label class="place-row">
        <span>{t('review.collection')}</span>
        {typing ? (
          <NewCollection
            disabled={disabled}
            onDone={(name) => {
              setTyping(false);
              if (name !== null) onChange({ ...place, collection: name, asInFile: false });
            }}
          />
        ) : (
          <select value={value} disabled={disabled} onChange={(e) => choose(e.currentTarget.value)}>
            {asInFileOffered && <option value={AS_IN_FILE}>{t('orlumoReview.asInFile')}</option>}
            <option value={NONE}>{t('review.noCollection')}</option>
            {collections.map((c, i) => (
              <option key={c} value={`c${i}`}>
                {c}
              </option>
            ))}
            <option value={NEW}>{t('review.newCollection')}</option>
          </select>
        )}
      </label>
    </div>
  );
}
