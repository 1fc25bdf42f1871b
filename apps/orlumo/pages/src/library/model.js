// What the library page shows, from its state: pure functions, words passed in.
import { COLLECTION_NAME_MAX, cleanName, libraryName } from '../shared/library-names.js';
import { dateAtTime, dayTime } from '../shared/dates.js';

export const ALL = Object.freeze({ kind: 'all' });
export const libraryPlace = (library) => ({ kind: 'library', library });
export const collectionPlace = (library, name) => ({ kind: 'collection', library, name });

export const cardKey = (card) => `${card.library}:${card.id}`;

export const SORTS = ['collection', 'updated', 'title', 'language'];

const collators = new Map();
// The locale's string comparison for the UI language.
export function compareIn(language) {
  if (!collators.has(language)) collators.set(language, new Intl.Collator(language).compare);
  return collators.get(language);
}

export const samePlace = (a, b) =>
  a?.kind === b?.kind && (a?.kind === 'all' || a.library === b.library) && (a?.kind !== 'collection' || a.name === b.name);

// The libraries on show: switched on, in the order the native side lists them.
export const onShow = (libraries) => (libraries ?? []).filter((l) => l?.on === true);

export const viewOf = (libraries, library) => onShow(libraries).find((l) => l.library === library) ?? null;

// The place's library, none for All guides.
export const placeLibrary = (place) => (place?.kind === 'all' ? null : place?.library ?? null);

// The chosen library is away (never for All guides).
export function placeAway(place, libraries) {
  const library = placeLibrary(place);
  return library !== null && viewOf(libraries, library)?.away === true;
}

const cardsOf = (guides, library) => (guides ?? []).filter((c) => c.library === library);

// A library's collections: its made names and its cards' collections, each once, in the
// locale's order.
export function collectionsOf(library, libraries, guides, language) {
  const names = new Set();
  for (const name of viewOf(libraries, library)?.made ?? []) if (typeof name === 'string' && name) names.add(name);
  for (const card of cardsOf(guides, library)) if (typeof card.collection === 'string' && card.collection) names.add(card.collection);
  return [...names].sort(compareIn(language));
}

// The place after a load: a library no longer on show gives All guides, a collection no longer
// among its library's gives that library.
export function correctPlace(place, libraries, guides, language) {
  if (!place || place.kind === 'all') return ALL;
  if (!viewOf(libraries, place.library)) return ALL;
  if (place.kind === 'collection' && !collectionsOf(place.library, libraries, guides, language).includes(place.name))
    return libraryPlace(place.library);
  return place;
}

export function cardsOfPlace(place, guides) {
  const all = guides ?? [];
  if (!place || place.kind === 'all') return all;
  if (place.kind === 'library') return cardsOf(all, place.library);
  return cardsOf(all, place.library).filter((c) => c.collection === place.name);
}

// The place's cards, and while searching only those with a hit.
export function shownCards(place, guides, hits) {
  const cards = cardsOfPlace(place, guides);
  return hits ? cards.filter((c) => Object.hasOwn(hits, cardKey(c))) : cards;
}

const translationState = (card) => (typeof card?.translation?.language === 'string' ? card.translation.language : null);

// "Language" is offered when the guides carry two translation states or more (none counts as one).
export function languageOffered(guides) {
  return new Set((guides ?? []).map(translationState)).size >= 2;
}

export const effectiveSort = (sort, guides) =>
  !SORTS.includes(sort) || (sort === 'language' && !languageOffered(guides)) ? 'collection' : sort;

const newestFirst = (cards) => [...cards].sort((a, b) => (Number(b.savedAt) || 0) - (Number(a.savedAt) || 0));

// The groups of one section's cards: [{ id, name, cards }], a name of null for no heading.
function groupsOf(cards, { sort, searching, inCollection, words }) {
  const compare = compareIn(words.language);
  if (sort === 'language' && !searching) {
    const groups = [];
    const plain = cards.filter((c) => translationState(c) === null);
    if (plain.length) groups.push({ id: 'original', name: words.t('orlumoLibrary.notTranslated'), cards: newestFirst(plain) });
    const languages = [...new Set(cards.map(translationState).filter((l) => l !== null))].sort(compare);
    for (const language of languages)
      groups.push({ id: `language:${language}`, name: language, cards: newestFirst(cards.filter((c) => translationState(c) === language)) });
    return groups;
  }
  if (sort === 'collection' && !searching && !inCollection) {
    const named = [...new Set(cards.map((c) => c.collection).filter((n) => typeof n === 'string' && n))].sort(compare);
    if (named.length === 0) return [{ id: 'all', name: null, cards: newestFirst(cards) }];
    const groups = named.map((name) => ({ id: `collection:${name}`, name, cards: newestFirst(cards.filter((c) => c.collection === name)) }));
    const loose = cards.filter((c) => !(typeof c.collection === 'string' && c.collection));
    if (loose.length) groups.push({ id: 'loose', name: words.t('orlumoLibrary.noCollection'), cards: newestFirst(loose) });
    return groups;
  }
  if (sort === 'title') {
    const ordered = newestFirst(cards).sort((a, b) => compare(String(a.title ?? ''), String(b.title ?? '')));
    return [{ id: 'all', name: null, cards: ordered }];
  }
  return [{ id: 'all', name: null, cards: newestFirst(cards) }];
}

// Sections of the grid: with All guides one per library on show that has shown cards, else one
// without a library. [{ id, library, count, groups }].
export function sections({ place, guides, libraries, hits, sort, words }) {
  const shown = shownCards(place, guides, hits);
  const how = {
    sort: effectiveSort(sort, guides),
    searching: !!hits,
    inCollection: place?.kind === 'collection',
    words,
  };
  if (!place || place.kind === 'all') {
    return onShow(libraries)
      .map((view) => ({ view, cards: shown.filter((c) => c.library === view.library) }))
      .filter(({ cards }) => cards.length > 0)
      .map(({ view, cards }) => ({ id: view.library, library: view.library, count: cards.length, groups: groupsOf(cards, how) }));
  }
  if (shown.length === 0) return [];
  return [{ id: 'place', library: null, count: shown.length, groups: groupsOf(shown, how) }];
}

// The cards in grid order.
export const gridOrder = (sectionList) => sectionList.flatMap((s) => s.groups.flatMap((g) => g.cards));

export const sectionFlipKey = (section) => `library:${section.id}`;
export const groupFlipKey = (section, group) => `group:${section.id}:${group.id}`;

// ---- Cards ------------------------------------------------------------------------------

export function stepsWords({ t, tn }, steps) {
  const n = Number(steps) || 0;
  return n === 0 ? t('recording.noStepsYet') : tn('common.steps', n);
}

export const cardTitle = ({ t }, card) => (card.unreadable ? t('orlumoLibrary.unreadableCard') : card.title);

// The guide as it is named in lists of refused guides and menu labels.
export const cardName = ({ t }, card) =>
  card.unreadable ? t('orlumoLibrary.unreadableName') : t('orlumoLibrary.quoted', { title: card.title });

// The meta line of a readable card: its search hit's step, else its steps and when it was saved.
export function metaLine(words, card, hit, now) {
  if (hit?.step && typeof hit.step === 'object')
    return words.t('orlumoLibrary.stepHit', { number: hit.step.number, title: hit.step.title });
  return `${stepsWords(words, card.steps)} · ${dayTime(words, Number(card.savedAt) || 0, now)}`;
}

// A translated card's badge: the language, with "translated from" as its tooltip.
export function translationBadge({ t }, card) {
  const language = translationState(card);
  if (language === null) return null;
  return { label: language, tooltip: t('orlumoTranslate.translated', { language, from: String(card.translation.from ?? '') }) };
}

// A server card's standing: waiting to publish, or kept only on this computer.
export function standingOf(card, server) {
  if (card.library !== 'server' || !server) return null;
  if (Array.isArray(server.waiting) && server.waiting.includes(card.id)) return 'waiting';
  if (Array.isArray(server.keptHere) && server.keptHere.includes(card.id)) return 'keptHere';
  return null;
}

export const STANDING_WORDS = { waiting: 'orlumoLibrary.waiting', keptHere: 'orlumoLibrary.keptHere' };

// ---- The page around the grid -----------------------------------------------------------

// The heading: the place's title (none for All guides), then for a library the reach line of a
// known server view, or for a collection its library's name.
export function heading(words, { place, libraries, server }) {
  if (!place || place.kind === 'all') return { title: null, after: null };
  const view = viewOf(libraries, place.library);
  if (place.kind === 'library') {
    return { title: libraryName(words, view ?? place.library), after: place.library === 'server' && server ? { reach: server.reach } : null };
  }
  return { title: place.name, after: { text: libraryName(words, view ?? place.library) } };
}

// The count line while searching.
export function countLine({ tn }, shownCount, query) {
  return tn('orlumoLibrary.guidesMatch', shownCount, { query });
}

// Which empty state shows instead of the grid, in this order; null for the grid.
export function emptyState(words, { place, guides, libraries, librariesLoaded, hits }) {
  const { t } = words;
  if (!librariesLoaded) return { kind: 'loading' };
  if (onShow(libraries).length === 0)
    return { kind: 'noLibraries', title: t('orlumoLibrary.noLibrariesTitle'), hint: t('orlumoLibrary.noLibrariesHint') };
  if (placeAway(place, libraries)) return { kind: 'away', title: t('orlumoLibrary.awayTitle'), hint: t('orlumoLibrary.awayHint') };
  if (guides === null) return { kind: 'loading' };
  if (cardsOfPlace(place, guides).length === 0) {
    if (place?.kind === 'collection')
      return {
        kind: 'emptyCollection',
        title: t('orlumoLibrary.emptyCollectionTitle'),
        hint: t('orlumoLibrary.emptyCollectionHint', { move: t('orlumoLibrary.moveToCollection') }),
      };
    return { kind: 'empty', title: t('orlumoLibrary.emptyTitle'), hint: t('orlumoLibrary.emptyHint', { start: t('recording.start') }) };
  }
  if (hits && shownCards(place, guides, hits).length === 0)
    return { kind: 'noMatch', title: t('orlumoLibrary.noMatchTitle'), hint: t('orlumoLibrary.noMatchHint') };
  return null;
}

// What the bar and heading offer.
export function offers({ place, guides, libraries, selecting, shownCount }) {
  const none = onShow(libraries).length === 0;
  const away = placeAway(place, libraries);
  const loadedEmpty = guides !== null && guides.length === 0;
  return {
    search: !none && !loadedEmpty,
    select: !none && !away && (shownCount > 0 || selecting),
    import: !none && !away,
    sort: !none && !away && cardsOfPlace(place, guides).length > 0,
    footer: !none && !away,
  };
}

// The details footer: the count and steps of several, or one guide's title and dates.
export function footer(words, selectedCards, server, now) {
  const { t, tn } = words;
  if (selectedCards.length >= 2) {
    const steps = selectedCards.reduce((sum, c) => sum + (Number(c.steps) || 0), 0);
    return { title: tn('orlumoLibrary.selectedGuides', selectedCards.length), lines: [tn('common.steps', steps)], standing: null };
  }
  if (selectedCards.length === 1) {
    const card = selectedCards[0];
    if (card.unreadable) return { title: t('orlumoLibrary.unreadableCard'), lines: [], standing: null };
    return {
      title: card.title,
      lines: [
        stepsWords(words, card.steps),
        `${t('orlumoLibrary.recorded')} ${dateAtTime(words, Number(card.startedAt) || 0, now)}`,
        `${t('orlumoLibrary.updated')} ${dateAtTime(words, Number(card.savedAt) || 0, now)}`,
      ],
      standing: standingOf(card, server),
    };
  }
  return null;
}

// Where the sidebar's new collection goes: the chosen library, else the first library on show
// that is not away, else the own library.
export function newCollectionLibrary(place, libraries) {
  const chosen = placeLibrary(place);
  if (chosen !== null) return chosen;
  return onShow(libraries).find((l) => !l.away)?.library ?? 'local';
}

export { cleanName };

export const SIDEBAR_FIELD_MAX = COLLECTION_NAME_MAX;
