// The import review's choices, apart from its sheet: where the file's guides go, what each row
// says, and what "confirm_import" is sent. Pure: words are passed in.
import { newCollectionLibrary, onShow, stepsWords } from '../model.js';

// The libraries a file can go into: on show and not away.
export const importPlaces = (libraries) => onShow(libraries).filter((l) => !l.away);

const collectionOf = (guide) => (typeof guide?.collection === 'string' && guide.collection !== '' ? guide.collection : null);

// "As in the file" is offered when a guide of the file has a collection.
export const fileHasCollections = (view) => (view?.guides ?? []).some((g) => collectionOf(g) !== null);

// Where the review starts, from the page's place: its library (with All guides the first one on
// show that is not away, else the own library), its collection, and "As in the file" when the
// place is no collection and the file has collections.
export function openingPlace(place, libraries, view) {
  const inCollection = place?.kind === 'collection';
  return {
    library: newCollectionLibrary(place, libraries),
    collection: inCollection ? place.name : null,
    asInFile: !inCollection && fileHasCollections(view),
  };
}

const holds = (guide, library) => Array.isArray(guide?.inLibraries) && guide.inLibraries.includes(library);

// The choices after a guide's select: "keepBoth" removes its entry.
export function choose(choices, index, value) {
  const next = { ...choices };
  if (value === 'replace' || value === 'skip') next[index] = value;
  else delete next[index];
  return next;
}

// One row a guide: { title, held, choice } for a guide the chosen library holds, else
// { title, held: false, line }.
export function importRows(words, view, place, choices) {
  return (view?.guides ?? []).map((guide, i) => {
    const title = String(guide?.title ?? '');
    if (holds(guide, place.library)) return { title, held: true, choice: choices[i] ?? 'keepBoth' };
    const steps = stepsWords(words, guide?.steps);
    const collection = place.asInFile === true ? collectionOf(guide) : null;
    return { title, held: false, line: collection ? `${steps} \u00b7 ${collection}` : steps };
  });
}

// The positions chosen so that the chosen library holds, in order.
const chosenAs = (view, place, choices, value) =>
  (view?.guides ?? []).flatMap((guide, i) => (choices[i] === value && holds(guide, place.library) ? [i] : []));

export function importPayload(view, place, choices) {
  return {
    library: place.library,
    asInFile: place.asInFile === true,
    collection: place.asInFile === true ? null : place.collection ?? null,
    replace: chosenAs(view, place, choices, 'replace'),
    skip: chosenAs(view, place, choices, 'skip'),
  };
}

// Import is off while busy, for a library not offered, and when every guide is skipped.
export function importBlocked({ view, place, choices, places, busy }) {
  if (busy || !places.some((p) => p.library === place.library)) return true;
  const guides = view?.guides ?? [];
  return chosenAs(view, place, choices, 'skip').length === guides.length;
}

const SYSTEMS = { windows: 'Windows', linux: 'Linux' };

// "This file was created by {app} {version} on {system}."
export function madeByLine({ t }, view) {
  const system = String(view?.system ?? '');
  const named = system === 'macos' ? t('orlumoLibrary.aMac') : SYSTEMS[system] ?? system;
  return t('orlumoLibrary.madeBy', { app: String(view?.app ?? ''), version: String(view?.version ?? ''), system: named });
}
