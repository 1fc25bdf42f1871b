import { describe, expect, it } from 'vitest';
import { wordsIn } from '../shared/words.js';
import { dayTime, shortDate } from '../shared/dates.js';
import {
  ALL,
  cardKey,
  collectionPlace,
  collectionsOf,
  correctPlace,
  countLine,
  effectiveSort,
  emptyState,
  footer,
  gridOrder,
  heading,
  languageOffered,
  libraryPlace,
  metaLine,
  newCollectionLibrary,
  offers,
  sections,
  translationBadge,
} from './model.js';
import { card, libraryView, unreadable } from './fixtures.js';

const en = wordsIn('en');
const de = wordsIn('de');

// Each group as [heading, titles in order].
const grouped = (over) =>
  sections({ place: ALL, libraries: [libraryView('local')], hits: null, sort: 'collection', words: en, ...over }).map((s) => [
    s.library,
    s.count,
    s.groups.map((g) => [g.name, g.cards.map((c) => c.title)]),
  ]);

describe('sections and groups', () => {
  const fr = (title, savedAt) => card({ title, savedAt, translation: { language: 'French', from: 'English' } });
  const ge = (title, savedAt) => card({ title, savedAt, translation: { language: 'German', from: 'English' } });
  const plain = (title, savedAt, collection = null) => card({ title, savedAt, collection });

  it.each([
    [
      'by language: untranslated, then each language by name, each newest first',
      { guides: [ge('g old', 1), plain('p old', 2), fr('f new', 9), fr('f old', 3), plain('p new', 8), ge('g new', 7)], sort: 'language' },
      [['local', 6, [['Not translated', ['p new', 'p old']], ['French', ['f new', 'f old']], ['German', ['g new', 'g old']]]]],
    ],
    [
      'by language with every guide translated: no untranslated group',
      { guides: [ge('g', 1), fr('f', 2)], sort: 'language' },
      [['local', 2, [['French', ['f']], ['German', ['g']]]]],
    ],
    [
      'a stored language sort with one translation state shows collections',
      { guides: [plain('a', 1, 'Team'), plain('b', 2)], sort: 'language' },
      [['local', 2, [['Team', ['a']], ['No collection', ['b']]]]],
    ],
    [
      'by collection: names in the locale\u2019s order, then the guides without one',
      { guides: [plain('z1', 1, 'zebra'), plain('loose', 5), plain('a1', 2, 'Apple'), plain('a2', 6, 'Apple'), plain('b1', 3, 'banana')] },
      [['local', 5, [['Apple', ['a2', 'a1']], ['banana', ['b1']], ['zebra', ['z1']], ['No collection', ['loose']]]]],
    ],
    [
      'by collection with none held: one group without a heading, newest first',
      { guides: [plain('old', 1), plain('new', 2)] },
      [['local', 2, [[null, ['new', 'old']]]]],
    ],
    [
      'by name in the locale\u2019s order, not by code point',
      { guides: [plain('Zoo', 1), plain('\u00e9clair', 2), plain('banana', 3), plain('Apple', 4)], sort: 'title' },
      [['local', 4, [[null, ['Apple', 'banana', '\u00e9clair', 'Zoo']]]]],
    ],
    [
      'by last update: newest first',
      { guides: [plain('b', 2, 'Team'), plain('c', 3), plain('a', 1)], sort: 'updated' },
      [['local', 3, [[null, ['c', 'b', 'a']]]]],
    ],
  ])('%s', (_meaning, over, want) => {
    expect(grouped(over)).toEqual(want);
  });

  it('searching gives one group of the hits, newest first, whatever the sort', () => {
    const a = plain('a', 1, 'Team');
    const b = plain('b', 5);
    const c = fr('c', 3);
    const hits = { [cardKey(a)]: { library: 'local', id: a.id, step: null }, [cardKey(c)]: { library: 'local', id: c.id, step: null } };
    for (const sort of ['collection', 'language', 'updated'])
      expect(grouped({ guides: [a, b, c], hits, sort })).toEqual([['local', 2, [[null, ['c', 'a']]]]]);
  });

  it('with All guides has one section per library on show with cards, in library order', () => {
    const libraries = [libraryView('local'), libraryView('folder'), libraryView('server', { on: false })];
    const guides = [card({ library: 'folder', title: 'f' }), card({ library: 'server', title: 's' }), card({ title: 'l' })];
    expect(grouped({ guides, libraries })).toEqual([
      ['local', 1, [[null, ['l']]]],
      ['folder', 1, [[null, ['f']]]],
    ]);
    expect(grouped({ guides: guides.slice(0, 1), libraries })).toEqual([['folder', 1, [[null, ['f']]]]]);
  });

  it('with a library or a collection has one section without a library; a collection is not grouped', () => {
    const libraries = [libraryView('local'), libraryView('folder')];
    const guides = [card({ title: 'a', collection: 'Team', savedAt: 1 }), card({ title: 'b', collection: 'Team', savedAt: 2 }), card({ title: 'c' }), card({ library: 'folder', title: 'f', collection: 'Team' })];
    expect(grouped({ guides, libraries, place: libraryPlace('local') })).toEqual([[null, 3, [['Team', ['b', 'a']], ['No collection', ['c']]]]]);
    expect(grouped({ guides, libraries, place: collectionPlace('local', 'Team') })).toEqual([[null, 2, [[null, ['b', 'a']]]]]);
  });

  it('offers Language only for two translation states or more', () => {
    expect(languageOffered([card(), card()])).toBe(false);
    expect(languageOffered([fr('a', 1), fr('b', 2)])).toBe(false);
    expect(languageOffered([fr('a', 1), card()])).toBe(true);
    expect(languageOffered([fr('a', 1), ge('b', 2)])).toBe(true);
    expect(effectiveSort('language', [card()])).toBe('collection');
    expect(effectiveSort('language', [fr('a', 1), card()])).toBe('language');
    expect(effectiveSort('nonsense', [card()])).toBe('collection');
  });

  it('orders the grid section by section, group by group', () => {
    const libraries = [libraryView('local'), libraryView('folder')];
    const guides = [card({ library: 'folder', title: 'f' }), card({ title: 'b', collection: 'B' }), card({ title: 'a', collection: 'A' })];
    const list = sections({ place: ALL, guides, libraries, hits: null, sort: 'collection', words: en });
    expect(gridOrder(list).map((c) => c.title)).toEqual(['a', 'b', 'f']);
  });
});

describe('the place after a load', () => {
  const libraries = [libraryView('local', { made: ['Made'] }), libraryView('folder'), libraryView('server', { on: false })];
  const guides = [card({ collection: 'Held' })];
  it.each([
    ['All guides stays', ALL, ALL],
    ['a library on show stays', libraryPlace('folder'), libraryPlace('folder')],
    ['a library switched off gives All guides', libraryPlace('server'), ALL],
    ['a library gone from the view gives All guides', collectionPlace('elsewhere', 'x'), ALL],
    ['a collection a guide holds stays', collectionPlace('local', 'Held'), collectionPlace('local', 'Held')],
    ['a made collection stays', collectionPlace('local', 'Made'), collectionPlace('local', 'Made')],
    ['a collection deleted elsewhere gives its library', collectionPlace('local', 'Gone'), libraryPlace('local')],
    ['a collection of another library gives that library', collectionPlace('folder', 'Held'), libraryPlace('folder')],
  ])('%s', (_meaning, place, want) => {
    expect(correctPlace(place, libraries, guides, 'en')).toEqual(want);
  });

  it('lists a library\u2019s collections once each, made and held, in the locale\u2019s order', () => {
    const views = [libraryView('local', { made: ['b', 'Team'] })];
    expect(collectionsOf('local', views, [card({ collection: 'Team' }), card({ collection: 'a' }), card({ library: 'folder', collection: 'x' })], 'en')).toEqual(['a', 'b', 'Team']);
  });

  it.each([
    ['the chosen library', libraryPlace('folder'), [libraryView('local'), libraryView('folder')], 'folder'],
    ['a chosen collection\u2019s library', collectionPlace('folder', 'x'), [libraryView('local'), libraryView('folder')], 'folder'],
    ['with All guides the first library not away', ALL, [libraryView('local', { on: false }), libraryView('folder', { away: true }), libraryView('server')], 'server'],
    ['with every library away the own one', ALL, [libraryView('folder', { away: true })], 'local'],
  ])('a new collection goes into %s', (_meaning, place, libraries, want) => {
    expect(newCollectionLibrary(place, libraries)).toBe(want);
  });
});

describe('card words and dates', () => {
  const now = new Date(2025, 2, 20, 15, 30).getTime();
  it.each([
    ['today', new Date(2025, 2, 20, 9, 7), en, 'Today, 09:07'],
    ['later today', new Date(2025, 2, 20, 23, 59), en, 'Today, 23:59'],
    ['yesterday', new Date(2025, 2, 19, 0, 0), en, 'Yesterday, 00:00'],
    ['the day before yesterday', new Date(2025, 2, 18, 23, 59), en, '18 Mar, 23:59'],
    ['this year', new Date(2025, 2, 5, 9, 7), en, '5 Mar, 09:07'],
    ['another year', new Date(2023, 2, 5, 9, 7), en, '5 Mar 2023, 09:07'],
    ['German this year', new Date(2025, 2, 5, 9, 7), de, '5. M\u00e4rz, 09:07'],
    ['German another year', new Date(2023, 11, 24, 18, 0), de, '24. Dez. 2023, 18:00'],
    ['German yesterday', new Date(2025, 2, 19, 12, 0), de, 'Gestern, 12:00'],
  ])('%s', (_meaning, at, words, want) => {
    expect(dayTime(words, at.getTime(), now)).toBe(want);
  });

  it('writes every English month by hand', () => {
    const months = Array.from({ length: 12 }, (_, m) => shortDate('en', new Date(2025, m, 1).getTime(), now));
    expect(months).toEqual(['1 Jan', '1 Feb', '1 Mar', '1 Apr', '1 May', '1 Jun', '1 Jul', '1 Aug', '1 Sep', '1 Oct', '1 Nov', '1 Dec']);
  });

  it.each([
    ['a step hit', card(), { step: { number: 3, title: 'Click Save' } }, 'Step 3 \u00b7 Click Save'],
    ['steps and when', card({ steps: 5, savedAt: new Date(2025, 2, 20, 8, 5).getTime() }), null, '5 steps \u00b7 Today, 08:05'],
    ['one step', card({ steps: 1, savedAt: new Date(2025, 2, 5, 8, 5).getTime() }), { step: null }, '1 step \u00b7 5 Mar, 08:05'],
    ['no steps', card({ steps: 0, savedAt: new Date(2025, 2, 5, 8, 5).getTime() }), null, 'No steps yet \u00b7 5 Mar, 08:05'],
  ])('the meta line: %s', (_meaning, c, hit, want) => {
    expect(metaLine(en, c, hit, now)).toBe(want);
  });

  it.each([
    [en, 2, 'invoice', '2 guides match "invoice"'],
    [en, 1, 'invoice', '1 guide matches "invoice"'],
    [de, 2, 'Rechnung', '2 Anleitungen passen zu \u201eRechnung\u201c'],
  ])('the count line: %#', (words, n, query, want) => {
    expect(countLine(words, n, query)).toBe(want);
  });

  it('badges a translated card with its language and where it came from', () => {
    expect(translationBadge(en, card({ translation: { language: 'French', from: 'English' } }))).toEqual({
      label: 'French',
      tooltip: 'French, translated from "English"',
    });
    expect(translationBadge(en, card())).toBe(null);
  });
});

describe('the page around the grid', () => {
  const local = [libraryView('local')];
  const base = { place: ALL, guides: [card()], libraries: local, librariesLoaded: true, hits: null };
  it.each([
    ['libraries not loaded yet', { librariesLoaded: false }, 'loading'],
    ['no library on show', { libraries: [libraryView('local', { on: false })] }, 'noLibraries'],
    ['the chosen library away', { libraries: [libraryView('folder', { away: true })], place: libraryPlace('folder') }, 'away'],
    ['away outranks not loaded', { libraries: [libraryView('folder', { away: true })], place: libraryPlace('folder'), guides: null }, 'away'],
    ['guides not loaded', { guides: null }, 'loading'],
    ['a place without guides', { guides: [] }, 'empty'],
    ['an empty collection', { libraries: [libraryView('local', { made: ['Team'] })], place: collectionPlace('local', 'Team') }, 'emptyCollection'],
    ['a search without hits', { hits: {} }, 'noMatch'],
    ['the grid', {}, null],
  ])('the empty state: %s', (_meaning, over, want) => {
    expect(emptyState(en, { ...base, ...over })?.kind ?? null).toBe(want);
  });

  it('words the empty states with the menu word and the start word', () => {
    expect(emptyState(en, { ...base, guides: [] }).hint).toBe('Choose "Start recording" from the Travoline Orlumo icon in the menu bar.');
    const collection = { ...base, libraries: [libraryView('local', { made: ['Team'] })], place: collectionPlace('local', 'Team') };
    expect(emptyState(en, collection).hint).toBe('Choose "Move to collection" on a guide to add it here.');
  });

  it.each([
    ['guides on show', {}, { search: true, select: true, import: true, sort: true, footer: true }],
    ['no library on show', { libraries: [] }, { search: false, select: false, import: false, sort: false, footer: false }],
    ['the chosen library away', { libraries: [libraryView('folder', { away: true })], place: libraryPlace('folder') }, { search: true, select: false, import: false, sort: false, footer: false }],
    ['no guides at all', { guides: [], shownCount: 0 }, { search: false, select: false, import: true, sort: false, footer: true }],
    ['nothing shown but selecting', { shownCount: 0, selecting: true }, { search: true, select: true, import: true, sort: true, footer: true }],
  ])('what the bar offers: %s', (_meaning, over, want) => {
    expect(offers({ place: ALL, guides: [card()], libraries: local, selecting: false, shownCount: 1, ...over })).toEqual(want);
  });

  it.each([
    ['All guides', { place: ALL }, { title: null, after: null }],
    ['the own library', { place: libraryPlace('local') }, { title: 'On this Mac', after: null }],
    ['a named folder', { place: libraryPlace('folder') }, { title: 'Team share', after: null }],
    ['the server without a view', { place: libraryPlace('server') }, { title: 'Travoline Library', after: null }],
    ['the server with a view', { place: libraryPlace('server'), server: { reach: 'inStep' } }, { title: 'Travoline Library', after: { reach: 'inStep' } }],
    ['a collection', { place: collectionPlace('folder', 'Invoices') }, { title: 'Invoices', after: { text: 'Team share' } }],
  ])('the heading: %s', (_meaning, over, want) => {
    const libraries = [libraryView('local'), libraryView('folder', { name: 'Team share' }), libraryView('server')];
    expect(heading(en, { libraries, server: null, ...over })).toEqual(want);
  });

  it('sums the steps of several selected guides and dates one', () => {
    const now = new Date(2025, 2, 20, 12, 0).getTime();
    expect(footer(en, [card({ steps: 2 }), card({ steps: 5 })], null, now)).toEqual({ title: '2 guides selected', lines: ['7 steps'], standing: null });
    const one = card({ title: 'Pay', steps: 1, startedAt: new Date(2025, 2, 5, 9, 7).getTime(), savedAt: new Date(2024, 0, 2, 10, 0).getTime() });
    expect(footer(en, [one], null, now)).toEqual({ title: 'Pay', lines: ['1 step', 'Recorded 5 Mar at 09:07', 'Updated 2 Jan 2024 at 10:00'], standing: null });
    expect(footer(en, [unreadable()], null, now)).toEqual({ title: 'This guide could not be read.', lines: [], standing: null });
    const kept = card({ library: 'server' });
    expect(footer(en, [kept], { keptHere: [kept.id] }, now).standing).toBe('keptHere');
    expect(footer(en, [], null, now)).toBe(null);
  });
});
