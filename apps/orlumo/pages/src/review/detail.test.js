import { describe, expect, it } from 'vitest';
import {
  collapse,
  describeArgs,
  insertion,
  linkFrom,
  noteKeys,
  notesAfter,
  recaptureBars,
  renameArgs,
  textDescriptionArgs,
  textLinkArgs,
  textTitleArgs,
} from './detail.js';
import { step, textStep } from './fixtures.js';

describe('committing fields', () => {
  it.each([
    ['runs of white space', '  a \n\t b  ', 'a b'],
    ['no-break and ideographic spaces', '\u00a0a\u3000b\u2028', 'a b'],
    ['nothing', '   ', ''],
  ])('collapses %s', (_, text, want) => expect(collapse(text)).toBe(want));

  it.each([
    ['the same name sends nothing', step(0), ' Click  Button 0 ', null],
    ['empty without an override sends nothing', step(0), '  ', null],
    ['empty with an override removes it', step(0, { nameOverride: 'Mine' }), '', { index: 4, name: '' }],
    ['a new name is collapsed', step(0), '  Save \n the draft ', { index: 4, name: 'Save the draft' }],
    ['a long name is cut to 120', step(0), 'x'.repeat(130), { index: 4, name: 'x'.repeat(120) }],
  ])('rename: %s', (_, s, typed, want) => expect(renameArgs(s, 4, typed)).toEqual(want));

  it.each([
    ['unchanged', step(0, { description: 'Saves it.' }), 'Saves it. ', null],
    ['an override is what is shown', step(0, { description: 'Saves it.', descriptionOverride: 'Mine.' }), 'Mine.', null],
    ['emptied', step(0, { description: 'Saves it.' }), '', { index: 1, text: '' }],
    ['added where none was', step(0), 'New', { index: 1, text: 'New' }],
    ['left empty where none was', step(0), ' ', null],
  ])('describe: %s', (_, s, typed, want) => expect(describeArgs(s, 1, typed)).toEqual(want));

  const notes = [
    { kind: 'tip', text: 'One' },
    { kind: 'warning', text: 'Two' },
  ];
  it.each([
    ['a new tip is appended', { kind: 'tip', text: ' Three ' }, [...notes, { kind: 'tip', text: 'Three' }]],
    ['an empty new note adds nothing', { kind: 'warning', text: '  ' }, null],
    ['a note edited to white space is removed', { at: 0, text: ' \n ' }, [notes[1]]],
    ['a changed note is replaced in place', { at: 1, text: 'Zwei' }, [notes[0], { kind: 'warning', text: 'Zwei' }]],
    ['an unchanged note sends nothing', { at: 1, text: 'Two ' }, null],
  ])('notes: %s', (_, change, want) => expect(notesAfter(notes, change)).toEqual(want));

  it('keys notes by kind and text', () => {
    const keys = noteKeys([...notes, { kind: 'tip', text: 'One' }]);
    expect(new Set(keys).size).toBe(3);
    expect(noteKeys(notes.slice(1))[0]).toBe(keys[1]);
  });
});

describe('text steps', () => {
  const ts = textStep(7, 'Open the report', { description: 'It opens.', link: { label: 'Docs', url: 'https://x.example' } });
  const whole = (over) => ({ seq: 7, step: { title: 'Open the report', description: 'It opens.', link: { label: 'Docs', url: 'https://x.example' }, notes: [], ...over } });

  it.each([
    ['a new title', () => textTitleArgs(ts, ' Read  it '), whole({ title: 'Read it' })],
    ['an empty title sends nothing', () => textTitleArgs(ts, '  '), null],
    ['an unchanged title sends nothing', () => textTitleArgs(ts, 'Open the report'), null],
    ['an emptied description stores null', () => textDescriptionArgs(ts, ' '), whole({ description: null })],
    ['an unchanged description sends nothing', () => textDescriptionArgs(ts, 'It opens.'), null],
    ['an address of white space stores no link', () => textLinkArgs(ts, linkFrom('Docs', '  ')), whole({ link: null })],
    ['a link is collapsed and trimmed', () => textLinkArgs(ts, linkFrom(' The  docs ', ' https://y.example ')), whole({ link: { label: 'The docs', url: 'https://y.example' } })],
    ['the same link sends nothing', () => textLinkArgs(ts, linkFrom('Docs', 'https://x.example')), null],
  ])('%s', (_, made, want) => expect(made()).toEqual(want));
});

describe('insertion menus', () => {
  const blank = { title: 'New step', description: null, link: null, notes: [] };
  it.each([
    ['before the first step', { index: null }, { record: { after: null, at: 0 }, text: null }],
    ['after step 0', { index: 0 }, { record: { after: 0, at: 0 }, text: { index: 0, at: 0, step: blank } }],
    ['after the second text step of step 0', { index: 0, k: 1 }, { record: { after: 0, at: 2 }, text: { index: 0, at: 2, step: blank } }],
  ])('%s', (_, where, want) => expect(insertion(where)).toEqual(want));
});

describe('the bars after a recapture', () => {
  it.each([
    ['nothing recaptured', [step(0)], null, null],
    ['a step the page does not hold', [step(0)], 9, null],
    ['no override: no rename question', [step(0), step(1)], 1, { index: 1, number: 2, rename: null }],
    ['an override equal to the new title', [step(0, { nameOverride: 'Click Button 0' })], 0, { index: 0, number: 1, rename: null }],
    [
      'an override and a named element',
      [step(0, { nameOverride: 'Old' })],
      0,
      { index: 0, number: 1, rename: { key: 'review.clickedName', values: { name: 'Button 0' } } },
    ],
    [
      'an override and no element name',
      [step(0, { nameOverride: 'Old', element: null, title: 'Click near the top' })],
      0,
      { index: 0, number: 1, rename: { key: 'review.stepIs', values: { title: 'Click near the top' } } },
    ],
  ])('%s', (_, steps, recaptured, want) => expect(recaptureBars(steps, recaptured)).toEqual(want));
});
