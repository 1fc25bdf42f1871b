import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { act, cleanup, fireEvent } from '@testing-library/preact';
import { cardKey, collectionPlace, libraryPlace } from '../model.js';
import { card, libraryView } from '../fixtures.js';
import { $, $$, button, escape, menu as menuOf, mountLibrary, press, sent, settle, sheet, title } from './testing.jsx';

let reduced = true;
beforeEach(() => {
  reduced = true;
  globalThis.matchMedia = (query) => ({ matches: reduced && query.includes('reduce'), addEventListener() {}, removeEventListener() {} });
});
afterEach(() => {
  cleanup();
  delete globalThis.matchMedia;
});

let shell;
let library;

async function open({ guides = [card(), card(), card()], libraries = [libraryView('local')], over = {} } = {}) {
  const answers = {
    delete_guide: () => null,
    delete_collection: () => null,
    set_guide_collection: () => null,
    cancel_import: () => null,
    ...over,
  };
  ({ shell, library } = await mountLibrary({ guides, libraries, answers }));
  return guides;
}

// The guides in the grid's order, which the operations over several follow.
const shown = (guides) => library.order().map((key) => guides.find((g) => cardKey(g) === key));
const menu = (c, id) => menuOf(cardKey(c), id);

describe('the sheet', () => {
  it('keeps its content while closing and takes no input', async () => {
    reduced = false;
    const [first] = await open();
    await menu(first, 'delete');
    expect(sheet().getAttribute('aria-modal')).toBe('true');
    expect(sheet().getAttribute('aria-label')).toBe('Delete');
    // The safe answer takes the focus.
    expect(document.activeElement).toBe(button('Keep it'));
    await act(() => library.closeDialog());
    expect(title()).toBe(`Delete "${first.title}"?`);
    expect($('.qx-sheet-layer').hasAttribute('inert')).toBe(true);
    await act(() => new Promise((r) => setTimeout(r, 200)));
    expect(sheet()).toBeNull();
  });

  it('while busy disables its buttons and Escape', async () => {
    let answer;
    const [first] = await open({ over: { delete_guide: () => new Promise((r) => (answer = r)) } });
    await menu(first, 'delete');
    await press('Delete permanently');
    expect($$('.qx-sheet-actions button').map((b) => b.disabled)).toEqual([true, true]);
    await escape();
    expect(sheet()).not.toBeNull();
    answer(null);
    await settle();
    expect(sheet()).toBeNull();
    expect(library.get().busy).toBe(false);
  });
});

describe('deleting', () => {
  it('a card deleted from its own dialog leaves the selection; the others stay', async () => {
    const guides = await open();
    await menu(guides[0], 'delete');
    // The others picked while the dialog is up.
    act(() => library.selectAll());
    expect(library.get().selection.selected).toHaveLength(3);
    await press('Delete permanently');
    expect(sent('delete_guide')).toEqual([{ library: 'local', id: guides[0].id }]);
    expect(sheet()).toBeNull();
    expect([...library.get().selection.selected].sort()).toEqual([cardKey(guides[1]), cardKey(guides[2])].sort());
  });

  it('a refused delete closes the dialog and shows its banner', async () => {
    const [first] = await open({ over: { delete_guide: () => shell.refuse('notWritten') } });
    await menu(first, 'delete');
    await press('Delete permanently');
    expect(sheet()).toBeNull();
    expect(library.get().problem.text).toBe('That guide could not be deleted. Try again.');
  });

  it('an unreadable card is asked about as a guide', async () => {
    const [first] = await open({ guides: [card({ unreadable: true, title: '' })] });
    await menu(first, 'delete');
    expect(title()).toBe('Delete this guide?');
    expect($('.qx-sheet-icon').classList.contains('qx-sheet-danger')).toBe(true);
    expect($('.qx-sheet-line').textContent).toBe('Its screenshots are deleted from this Mac. This cannot be undone.');
  });

  it('three with one refused: the dialog closes, selection mode ends, one banner names it', async () => {
    const guides = await open({ over: { delete_guide: ({ id }) => (id === guides[1].id ? shell.refuse('notWritten') : null) } });
    act(() => library.selectAll());
    await menu(guides[0], 'delete');
    expect(title()).toBe('Delete 3 guides?');
    await press('Delete permanently');
    expect(sent('delete_guide').map((b) => b.id)).toEqual(shown(guides).map((g) => g.id));
    expect(sheet()).toBeNull();
    expect(library.get().selection.selected).toEqual([]);
    expect(library.get().problem.text).toBe(`1 guide could not be deleted: "${guides[1].title}". Try again.`);
  });

  it('a collection that was the place gives way to its library; another place stays', async () => {
    const libraries = [libraryView('local', { collections: ['Invoices', 'Drafts'] })];
    await open({ libraries, guides: [card({ collection: 'Invoices' }), card({ collection: 'Drafts' })] });
    for (const [place, name, after] of [
      [collectionPlace('local', 'Invoices'), 'Invoices', libraryPlace('local')],
      [collectionPlace('local', 'Drafts'), 'Invoices', collectionPlace('local', 'Drafts')],
    ]) {
      act(() => library.choose(place));
      act(() => library.deleteCollection('local', name));
      await settle();
      expect(title()).toBe(`Delete the collection "${name}"?`);
      await press('Delete collection');
      expect(sent('delete_collection').at(-1)).toEqual({ library: 'local', name });
      expect(library.get().place).toEqual(after);
    }
  });
});

describe('a new collection', () => {
  const typeName = async (text) => {
    const field = $('.qx-sheet-field');
    expect(document.activeElement).toBe(field);
    fireEvent.input(field, { target: { value: text } });
    await settle();
  };

  it('moves the guide into the trimmed name, and sends nothing for its own collection', async () => {
    const [first] = await open({ guides: [card({ collection: 'Invoices' })] });
    await menu(first, 'newCollection');
    await typeName('   ');
    expect(button('Create').disabled).toBe(true);
    await typeName('  Month   end  ');
    fireEvent.keyDown($('.qx-sheet-field'), { key: 'Enter' });
    await settle();
    expect(sheet()).toBeNull();
    expect(sent('set_guide_collection')).toEqual([{ library: 'local', id: first.id, collection: 'Month end' }]);
    expect(sent('add_collection')).toEqual([]);

    await menu(first, 'newCollection');
    await typeName(' Invoices ');
    await press('Create');
    expect(sent('set_guide_collection')).toHaveLength(1);
  });

  it('moves several guides one after another', async () => {
    const order = [];
    const guides = await open({
      over: {
        set_guide_collection: ({ id }) => {
          order.push(`start ${id}`);
          return new Promise((r) => setTimeout(() => (order.push(`end ${id}`), r(null)), 5));
        },
      },
    });
    act(() => library.selectAll());
    await menu(guides[0], 'newCollection');
    expect($('.qx-sheet-line').textContent).toBe('The selected guides are moved into it.');
    await typeName('Team');
    await press('Create');
    await act(() => new Promise((r) => setTimeout(r, 50)));
    expect(order).toEqual(shown(guides).flatMap((g) => [`start ${g.id}`, `end ${g.id}`]));
    expect(sent('set_guide_collection').map((b) => b.collection)).toEqual(['Team', 'Team', 'Team']);
  });
});

const importView = (over = {}) => ({
  app: 'Travoline Orlumo',
  version: '2.1',
  system: 'windows',
  guides: [
    { title: 'Send the invoice', steps: 2, collection: 'Invoices', inLibraries: ['local'] },
    { title: '<img src=x onerror=alert(1)>', steps: 1, collection: null, inLibraries: [] },
  ],
  ...over,
});

describe('the import review', () => {
  const libraries = [libraryView('local', { collections: ['Invoices'] }), libraryView('folder', { name: 'Team share' })];

  it('shows the file, its place and rows as text, and sends the choices', async () => {
    await open({ libraries, over: { read_import: () => importView(), confirm_import: () => 1 } });
    await act(() => library.importFile());
    await settle();
    expect(title()).toBe('Import 2 guides');
    expect($('.qx-sheet-line').textContent).toBe('This file was created by Travoline Orlumo 2.1 on Windows.');
    expect($('.qx-hint-button').getAttribute('aria-label')).toBe('About this file');
    expect($$('.qx-place-picker select').map((s) => s.value)).toEqual(['local', '\u0000asInFile']);
    expect(document.activeElement).toBe(button('Cancel'));
    expect($$('.qx-import-title').map((t) => t.textContent)).toEqual(['Send the invoice', '<img src=x onerror=alert(1)>']);
    expect($('.qx-import-row img')).toBeNull();
    expect($('.qx-import-warning').textContent).toBe('Already in this library');
    expect($('.qx-import-line').textContent).toBe('1 step');

    fireEvent.change($('.qx-import-choice select'), { target: { value: 'replace' } });
    await settle();
    await press('Import');
    expect(sent('confirm_import')).toEqual([{ library: 'local', asInFile: true, collection: null, replace: [0], skip: [] }]);
    expect(sheet()).toBeNull();
  });

  it('a changed library clears the collection and As in the file; a held guide shows its steps there', async () => {
    await open({ libraries, over: { read_import: () => importView(), confirm_import: () => 2 } });
    act(() => library.choose(collectionPlace('local', 'Invoices')));
    await act(() => library.importFile());
    await settle();
    expect($$('.qx-place-picker select').map((s) => s.value)).toEqual(['local', '=Invoices']);
    fireEvent.change($('.qx-import-choice select'), { target: { value: 'skip' } });
    fireEvent.change($('.qx-place-picker select'), { target: { value: 'folder' } });
    await settle();
    expect($$('.qx-place-picker select').map((s) => s.value)).toEqual(['folder', '\u0000none']);
    expect($$('.qx-import-line').map((l) => l.textContent)).toEqual(['2 steps', '1 step']);
    await press('Import');
    expect(sent('confirm_import')).toEqual([{ library: 'folder', asInFile: false, collection: null, replace: [], skip: [] }]);
  });

  it('a new collection typed in the picker is sent', async () => {
    await open({ libraries, over: { read_import: () => importView(), confirm_import: () => 2 } });
    await act(() => library.importFile());
    await settle();
    fireEvent.change($$('.qx-place-picker select')[1], { target: { value: '\u0000new' } });
    await settle();
    const field = $('.qx-place-name');
    expect(document.activeElement).toBe(field);
    field.value = '  Month  end ';
    fireEvent.keyDown(field, { key: 'Enter' });
    await settle();
    expect($$('.qx-place-picker select')[1].value).toBe('=Month end');
    await press('Import');
    expect(sent('confirm_import')[0]).toMatchObject({ asInFile: false, collection: 'Month end' });
  });

  it('every held guide skipped disables Import', async () => {
    const both = importView({ guides: importView().guides.map((g) => ({ ...g, inLibraries: ['local'] })) });
    await open({ libraries, over: { read_import: () => both } });
    await act(() => library.importFile());
    await settle();
    for (const select of $$('.qx-import-choice select')) fireEvent.change(select, { target: { value: 'skip' } });
    await settle();
    expect(button('Import').disabled).toBe(true);
    fireEvent.change($$('.qx-import-choice select')[0], { target: { value: 'keepBoth' } });
    await settle();
    expect(button('Import').disabled).toBe(false);
  });

  it('busy shows Importing… and disables Cancel; Cancel otherwise sends cancel_import', async () => {
    let answer;
    await open({ libraries, over: { read_import: () => importView(), confirm_import: () => new Promise((r) => (answer = r)) } });
    await act(() => library.importFile());
    await settle();
    await press('Import');
    expect(button('Importing…').disabled).toBe(true);
    expect(button('Cancel').disabled).toBe(true);
    expect($('.qx-btn-primary .qx-spinner')).not.toBeNull();
    answer(2);
    await settle();
    expect(sheet()).toBeNull();

    await act(() => library.importFile());
    await settle();
    await press('Cancel');
    expect(sent('cancel_import')).toHaveLength(1);
    expect(sheet()).toBeNull();
  });

  it('Escape closes an open menu first, then the review', async () => {
    const [first] = await open({ libraries, over: { read_import: () => importView() } });
    await act(() => library.importFile());
    await settle();
    act(() => library.openMenu(cardKey(first)));
    await escape();
    expect(library.get().menu).toBeNull();
    expect(sheet()).not.toBeNull();
    expect(sent('cancel_import')).toHaveLength(0);
    await escape();
    await settle();
    expect(sheet()).toBeNull();
    expect(sent('cancel_import')).toHaveLength(1);
  });

  it.each([
    ['unreadable', 'That file could not be opened.'],
    ['newer', 'That file was created by a newer version. Update Travoline Orlumo to open it.'],
    ['notAGuideFile', 'That file is not a guide file, or it is damaged.'],
    ['noGuides', 'That file holds no guides with screenshots.'],
    ['nothingWaiting', 'That file could not be imported. Try again.'],
    ['notFiled', 'Some guides could not be imported. Try again.'],
    ['failed', 'That file could not be imported. Try again.'],
    ['somethingNew', 'That file could not be imported. Try again.'],
  ])('a refused import %s closes the review and shows its words', async (code, text) => {
    await open({ libraries, over: { read_import: () => importView(), confirm_import: () => shell.refuse(code) } });
    await act(() => library.importFile());
    await settle();
    await press('Import');
    expect(sheet()).toBeNull();
    expect(library.get().problem.text).toBe(text);
  });
});

describe('translating', () => {
  const target = (over = {}) => () => ({ provider: 'anthropic', baseUrl: null, setUp: true, ...over });

  it('not set up: Translate is off and Open Settings asks for the AI section', async () => {
    const [first] = await open({ over: { translation_target: target({ provider: null, setUp: false }), open_settings: () => null } });
    await menu(first, 'translate');
    expect(title()).toBe(`Translate "${first.title}"`);
    expect($('select').value).toBe('German');
    expect($$('select option')).toHaveLength(32);
    expect($$('select option').map((o) => o.textContent).slice(0, 3)).toEqual(['English', 'German (Deutsch)', 'French (Français)']);
    fireEvent.change($('select'), { target: { value: 'French' } });
    await settle();
    expect(button('Translate').disabled).toBe(true);
    expect($('.qx-sheet-offer .qx-sheet-note').textContent).toBe('Choose an AI provider in Settings to translate guides.');
    await press('Open Settings');
    expect(sent('open_settings')).toEqual([{ section: 'ai' }]);
  });

  it.each([
    ['openAi', null, 'OpenAI'],
    ['anthropic', null, 'Anthropic'],
    ['gemini', null, 'Google Gemini'],
    ['groq', null, 'Groq'],
    ['local', 'http://localhost:11434/v1', 'http://localhost:11434/v1'],
    ['custom', 'https://models.example.net/v1', 'https://models.example.net/v1'],
    ['local', null, 'Self hosted'],
    ['custom', '', 'OpenAI-compatible service'],
  ])('names %s (%s) as %s', async (provider, baseUrl, to) => {
    const [first] = await open({ over: { translation_target: target({ provider, baseUrl }) } });
    await menu(first, 'translate');
    expect($('.qx-sheet-note').textContent).toBe(`This guide's text is sent to ${to}. Screenshots are never sent.`);
  });

  it('one guide: progress, no Escape while translating, then the copy is selected', async () => {
    let answer;
    const [first] = await open({ over: { translation_target: target(), translate_guide: () => new Promise((r) => (answer = r)) } });
    await menu(first, 'translate');
    fireEvent.click($('input[type=checkbox]'));
    await press('Translate');
    expect(sent('translate_guide')).toEqual([{ library: 'local', id: first.id, language: 'German', keepNames: false }]);
    expect(title()).toBe(`Translating "${first.title}"`);
    expect($('.qx-sheet-line').textContent).toBe('German…');
    expect($('[role=progressbar]').getAttribute('aria-valuenow')).toBe('4');
    act(() => shell.emit('library://translate', { done: 3, total: 4 }));
    await settle();
    expect($('.qx-sheet-line').textContent).toBe('3 of 4 texts');
    expect($('[role=progressbar]').getAttribute('aria-valuenow')).toBe('75');
    await escape();
    expect(sheet()).not.toBeNull();
    answer('f'.repeat(32));
    await settle();
    expect(sheet()).toBeNull();
    expect(library.get().selection.selected).toEqual([`local:${'f'.repeat(32)}`]);
  });

  it('one guide refused: back to the normal view with its words', async () => {
    const [first] = await open({ over: { translation_target: target(), translate_guide: () => shell.refuse('rateLimited') } });
    await menu(first, 'translate');
    await press('Translate');
    expect(title()).toBe(`Translate "${first.title}"`);
    expect($('.qx-notice').textContent).toBe('The provider is limiting requests. Try again in a minute.');
    await escape();
    await settle();
    expect(sheet()).toBeNull();
  });

  it('three guides, the second refused with timeout: the first copy stays, the banner names the second', async () => {
    const guides = await open({
      over: {
        translation_target: target(),
        translate_guide: ({ id }) => (id === second.id ? shell.refuse('timeout') : `${id.slice(0, 31)}9`),
      },
    });
    const [first, second] = shown(guides);
    act(() => library.selectAll());
    await menu(guides[0], 'translate');
    expect(title()).toBe('Translate 3 guides');
    expect($('.qx-sheet-note').textContent).toBe('The text of these guides is sent to Anthropic. Screenshots are never sent.');
    await press('Translate');
    expect(sent('translate_guide').map((b) => b.id)).toEqual([first.id, second.id]);
    expect(sheet()).toBeNull();
    expect(library.get().selection.selected).toEqual([]);
    expect(library.get().problem.text).toBe(`The translation stopped at "${second.title}". The provider took too long to answer. Try again.`);
  });

  it('several: the title counts the guide under way and the bar runs over all of them', async () => {
    const answers = [];
    const guides = await open({ over: { translation_target: target(), translate_guide: () => new Promise((r) => answers.push(r)) } });
    act(() => library.selectAll());
    await menu(guides[0], 'translate');
    await press('Translate');
    answers[0]('a'.repeat(32));
    await settle();
    act(() => shell.emit('library://translate', { done: 1, total: 2 }));
    await settle();
    expect(title()).toBe('Translating 2 of 3 guides');
    expect($('[role=progressbar]').getAttribute('aria-valuenow')).toBe('50');
  });
});
