import { describe, expect, it } from 'vitest';
import { wordsIn } from '../../shared/words.js';
import { ALL, collectionPlace, libraryPlace } from '../model.js';
import { libraryView } from '../fixtures.js';
import { choose, importBlocked, importPayload, importPlaces, importRows, madeByLine, openingPlace } from './import-review.js';

const en = wordsIn('en');
const guide = (over = {}) => ({ title: 'Guide', steps: 2, collection: null, inLibraries: [], ...over });
const view = (guides, over = {}) => ({ app: 'Travoline Orlumo', version: '1.4', system: 'macos', guides, ...over });

describe('where the review starts', () => {
  const libraries = [libraryView('local', { away: true }), libraryView('folder'), libraryView('server', { on: false })];
  const file = view([guide({ collection: 'Invoices' }), guide()]);

  it.each([
    ['a collection place gives its library and name, As in the file off', collectionPlace('folder', 'Team'), { library: 'folder', collection: 'Team', asInFile: false }],
    ['All guides gives the first library on and not away, As in the file on', ALL, { library: 'folder', collection: null, asInFile: true }],
    ['a library place gives that library', libraryPlace('folder'), { library: 'folder', collection: null, asInFile: true }],
  ])('%s', (_, place, want) => {
    expect(openingPlace(place, libraries, file)).toEqual(want);
  });

  it('does not offer As in the file when no guide has a collection', () => {
    expect(openingPlace(ALL, libraries, view([guide()])).asInFile).toBe(false);
  });

  it('offers the libraries on show that are not away', () => {
    expect(importPlaces(libraries).map((l) => l.library)).toEqual(['folder']);
  });
});

describe('the rows', () => {
  const file = view([guide({ title: 'Send invoice', collection: 'Invoices' }), guide({ title: 'Held', steps: 0, inLibraries: ['local'] }), guide({ title: 'None', steps: 1 })]);

  it('reads steps and, As in the file, the collection; a held guide its choice', () => {
    expect(importRows(en, file, { library: 'local', collection: null, asInFile: true }, { 1: 'skip' })).toEqual([
      { title: 'Send invoice', held: false, line: '2 steps · Invoices' },
      { title: 'Held', held: true, choice: 'skip' },
      { title: 'None', held: false, line: '1 step' },
    ]);
  });

  it('a skipped guide moved to a library that does not hold it shows its steps and is filed', () => {
    const place = { library: 'folder', collection: null, asInFile: false };
    expect(importRows(en, file, place, { 1: 'skip' })[1]).toEqual({ title: 'Held', held: false, line: 'No steps yet' });
    expect(importPayload(file, place, { 1: 'skip' })).toEqual({ library: 'folder', asInFile: false, collection: null, replace: [], skip: [] });
  });
});

describe('the choices and what is sent', () => {
  const file = view([guide({ inLibraries: ['local'] }), guide({ inLibraries: ['local', 'folder'] }), guide()]);
  const places = [libraryView('local'), libraryView('folder')];

  it('Keep both removes the entry; the others set it', () => {
    expect(choose(choose({}, 0, 'replace'), 1, 'skip')).toEqual({ 0: 'replace', 1: 'skip' });
    expect(choose({ 0: 'replace' }, 0, 'keepBoth')).toEqual({});
  });

  it.each([
    ['held positions only', { library: 'folder', collection: 'Team', asInFile: false }, { 0: 'replace', 1: 'replace', 2: 'skip' }, { library: 'folder', asInFile: false, collection: 'Team', replace: [1], skip: [] }],
    ['As in the file is true and sends no collection', { library: 'local', collection: null, asInFile: true }, { 0: 'skip', 1: 'replace' }, { library: 'local', asInFile: true, collection: null, replace: [1], skip: [0] }],
    ['a flag that is not exactly true is false', { library: 'local', collection: null, asInFile: 'yes' }, {}, { library: 'local', asInFile: false, collection: null, replace: [], skip: [] }],
  ])('%s', (_, place, choices, want) => {
    expect(importPayload(file, place, choices)).toEqual(want);
  });

  it.each([
    ['every held guide skipped', view([guide({ inLibraries: ['local'] }), guide({ inLibraries: ['local'] })]), { 0: 'skip', 1: 'skip' }, 'local', false, true],
    ['one set back to Keep both', view([guide({ inLibraries: ['local'] }), guide({ inLibraries: ['local'] })]), { 0: 'skip' }, 'local', false, false],
    ['busy', file, {}, 'local', true, true],
    ['a library not offered', file, {}, 'server', false, true],
    ['skips the library does not hold', view([guide({ inLibraries: ['folder'] })]), { 0: 'skip' }, 'local', false, false],
  ])('Import with %s: blocked %s', (_, v, choices, library, busy, blocked) => {
    expect(importBlocked({ view: v, place: { library, collection: null, asInFile: false }, choices, places, busy })).toBe(blocked);
  });
});

describe('madeByLine', () => {
  it.each([
    ['macos', 'This file was created by Travoline Orlumo 1.4 on a Mac.'],
    ['windows', 'This file was created by Travoline Orlumo 1.4 on Windows.'],
    ['linux', 'This file was created by Travoline Orlumo 1.4 on Linux.'],
    ['<b>BeOS</b>', 'This file was created by Travoline Orlumo 1.4 on <b>BeOS</b>.'],
  ])('%s', (system, line) => {
    expect(madeByLine(en, view([], { system }))).toBe(line);
  });
});
