// Where a guide is filed: a library and a collection, shared by Review's save panel and the
// library's import review.
//
//   <PlacePicker places={views} place={{ library, collection, asInFile? }} asInFile={offered}
//                disabled={busy} onChange={(place) => …} />
//
// `places` are the library views offered (each "library", "name", "collections"). The "Library"
// select shows only when two or more are offered; choosing one clears the collection and "As in
// the file". The "Collection" select holds "As in the file" (only when offered: the import's),
// "No collection", the library's collections (the current one added when it is not among them)
// and "New collection…", which becomes a field; left empty or cancelled, the place stays. Every
// change is reported as a new place; a place without "asInFile" (the save panel's) stays
// without it. Without a place nothing is drawn.
import { useRef, useState } from 'preact/hooks';
import { useWords } from '@travoline/recorder-ui/words-context';
import { COLLECTION_NAME_MAX, cleanName, libraryName } from './library-names.js';
import { InlineField } from './inline-field.jsx';
import { Select } from './form.jsx';

// The libraries a guide can be saved to: those on and not away, in the order listed.
export const offeredPlaces = (views) => (Array.isArray(views) ? views.filter((v) => v && v.on === true && v.away !== true) : []);

// The place kept after the libraries changed: the same while its library is offered, else the
// first library with no collection, else none.
export function keptPlace(place, offered) {
  if (place && offered.some((v) => v.library === place.library)) return place;
  return offered.length > 0 ? { library: offered[0].library, collection: null } : null;
}

// The select's values: the sentinels cannot be a collection's "=name".
const AS_IN_FILE = '\u0000asInFile';
const NONE = '\u0000none';
const NEW = '\u0000new';
const named = (name) => `=${name}`;

// The collection select's rows for a place: [{ value, label }].
export function collectionRows({ t }, { place, view, asInFile }) {
  const names = (view?.collections ?? []).filter((n) => typeof n === 'string' && n !== '');
  if (place.collection && !names.includes(place.collection)) names.push(place.collection);
  return [
    ...(asInFile ? [{ value: AS_IN_FILE, label: t('orlumoReview.asInFile') }] : []),
    { value: NONE, label: t('orlumoLibrary.noCollection') },
    ...names.map((name) => ({ value: named(name), label: name })),
    { value: NEW, label: t('orlumoReview.newCollection') },
  ];
}

const withFlag = (place, next) => ('asInFile' in place ? { ...next, asInFile: false } : next);

// The place a choice in the collection select makes; null for "New collection…".
export function chosenPlace(place, value) {
  if (value === NEW) return null;
  if (value === AS_IN_FILE) return { ...place, collection: null, asInFile: true };
  return withFlag(place, { library: place.library, collection: value === NONE ? null : value.slice(1) });
}

export function PlacePicker({ places, place, asInFile = false, disabled = false, onChange }) {
  const words = useWords();
  const { t } = words;
  const [naming, setNaming] = useState(false);
  const ended = useRef(false);
  if (!place) return null;
  const view = places.find((p) => p.library === place.library) ?? null;
  const chosen = place.asInFile === true && asInFile ? AS_IN_FILE : place.collection ? named(place.collection) : NONE;

  const endNaming = (text) => {
    if (ended.current) return;
    ended.current = true;
    setNaming(false);
    const name = cleanName(text);
    if (name) onChange(withFlag(place, { library: place.library, collection: name }));
  };

  return (
    <div class="qx-place-picker">
      {places.length >= 2 && (
        <Select
          label={t('orlumoReview.library')}
          value={place.library}
          disabled={disabled}
          options={places.map((p) => ({ value: p.library, label: libraryName(words, p) }))}
          onChange={(library) => library !== place.library && onChange(withFlag(place, { library, collection: null }))}
        />
      )}
      {naming && !disabled ? (
        <div class="qx-select">
          <span class="qx-select-head">
            <span class="qx-select-label">{t('orlumoReview.collection')}</span>
          </span>
          <InlineField
            class="qx-text-field qx-place-name"
            label={t('orlumoReview.collectionName')}
            placeholder={t('orlumoReview.collectionName')}
            maxLength={COLLECTION_NAME_MAX}
            onCommit={endNaming}
            onCancel={() => endNaming('')}
          />
        </div>
      ) : (
        <Select
          label={t('orlumoReview.collection')}
          value={chosen}
          disabled={disabled}
          options={collectionRows(words, { place, view, asInFile })}
          onChange={(value) => {
            const next = chosenPlace(place, value);
            if (next) return onChange(next);
            ended.current = false;
            setNaming(true);
          }}
        />
      )}
    </div>
  );
}
